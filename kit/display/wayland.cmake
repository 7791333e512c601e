# The Wayland backend: a module of its own (WaylandModule.h), which the display loads from
# the program's folder, or from the folder named below relative to it once installed, only
# when a process chooses Wayland. It links its own copy of the display pieces it uses.
pkg_get_variable(WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)
find_program(WAYLAND_SCANNER wayland-scanner REQUIRED)

# Where the installed module lies (set by the project from its install layout).
kit_module_folder(${CMAKE_CURRENT_LIST_DIR}/Display.cpp KIT_DISPLAY_MODULE_DIR
  "${KIT_DISPLAY_MODULE_INSTALL_DIR}")

if(KIT_FUZZ)
  return()
endif()
# Beside the programs of the build tree, where the display looks first.
add_library(kit_wayland_module MODULE
  ${CMAKE_CURRENT_LIST_DIR}/WaylandCursor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WaylandDisplay.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WaylandDisplayDrop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WaylandDisplayFramed.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WaylandDisplayInput.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WaylandDisplayWindows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WaylandModule.cpp)
target_link_libraries(kit_wayland_module PRIVATE kit_display kit_storage PkgConfig::WAYLAND)
set_target_properties(kit_wayland_module PROPERTIES PREFIX "" OUTPUT_NAME kit-wayland
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR} CXX_VISIBILITY_PRESET hidden
  LINK_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/WaylandModule.map)
# Its entry point alone is seen from outside; the X libraries the display's pieces name are
# not loaded for it.
target_link_options(kit_wayland_module PRIVATE -Wl,--no-undefined -Wl,--as-needed
  -Wl,--version-script=${CMAKE_CURRENT_LIST_DIR}/WaylandModule.map)

# The Wayland protocols beyond the core one, as client code made from their descriptions.
set(wayland_protocols
  stable/xdg-shell/xdg-shell.xml
  stable/viewporter/viewporter.xml
  staging/fractional-scale/fractional-scale-v1.xml
  staging/xdg-activation/xdg-activation-v1.xml
  unstable/xdg-decoration/xdg-decoration-unstable-v1.xml)
foreach(protocol IN LISTS wayland_protocols)
  get_filename_component(base ${protocol} NAME_WE)
  set(xml ${WAYLAND_PROTOCOLS_DIR}/${protocol})
  set(header ${CMAKE_CURRENT_BINARY_DIR}/${base}-client-protocol.h)
  set(code ${CMAKE_CURRENT_BINARY_DIR}/${base}-protocol.c)
  add_custom_command(OUTPUT ${header} COMMAND ${WAYLAND_SCANNER} client-header ${xml} ${header}
    DEPENDS ${xml} VERBATIM)
  add_custom_command(OUTPUT ${code} COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${code}
    DEPENDS ${xml} VERBATIM)
  target_sources(kit_wayland_module PRIVATE ${header} ${code})
endforeach()
target_include_directories(kit_wayland_module PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
