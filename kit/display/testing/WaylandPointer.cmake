# A virtual pointer and drag source for the tests on a Wayland compositor.
set(_pointer_dir ${CMAKE_CURRENT_BINARY_DIR}/wayland-pointer-protocols)
set(_pointer_sources)
foreach(xml ${CMAKE_CURRENT_LIST_DIR}/wlr-virtual-pointer-unstable-v1.xml
    ${WAYLAND_PROTOCOLS_DIR}/stable/xdg-shell/xdg-shell.xml)
  get_filename_component(base ${xml} NAME_WE)
  add_custom_command(OUTPUT ${_pointer_dir}/${base}-client-protocol.h
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_pointer_dir}
    COMMAND ${WAYLAND_SCANNER} client-header ${xml} ${_pointer_dir}/${base}-client-protocol.h
    DEPENDS ${xml} VERBATIM)
  add_custom_command(OUTPUT ${_pointer_dir}/${base}-protocol.c
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_pointer_dir}
    COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${_pointer_dir}/${base}-protocol.c
    DEPENDS ${xml} VERBATIM)
  list(APPEND _pointer_sources ${_pointer_dir}/${base}-client-protocol.h
    ${_pointer_dir}/${base}-protocol.c)
endforeach()
add_executable(wayland-pointer ${CMAKE_CURRENT_LIST_DIR}/WaylandPointer.cpp ${_pointer_sources})
target_include_directories(wayland-pointer PRIVATE ${_pointer_dir})
target_link_libraries(wayland-pointer PRIVATE PkgConfig::WAYLAND)
