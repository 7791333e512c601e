# Include roots of one folder each. Sources name headers from the top of the tree
# ("kit/app/Message.h"), but no target sees the whole tree: each library exports a root of
# its own in which only its folder appears, so a header of a layer is found only by the
# targets that link that layer, and an include that reaches further fails to build.
include_guard(GLOBAL)

# kit_header_root(OUT DIR NAME): sets OUT to a folder of the build tree in which the source
# folder DIR appears as NAME (for example "kit/app"), and nothing else.
function(kit_header_root out dir name)
  string(REPLACE "/" "_" key "${name}")
  set(root "${CMAKE_BINARY_DIR}/include/${key}")
  get_filename_component(parent "${root}/${name}" DIRECTORY)
  file(MAKE_DIRECTORY "${parent}")
  # A link rather than copies: the headers stay the ones being edited.
  file(CREATE_LINK "${dir}" "${root}/${name}" SYMBOLIC)
  set(${out} "${root}" PARENT_SCOPE)
endfunction()

# kit_export_headers(TARGET NAME [DIR]): the headers of DIR (the current source folder when
# left out) become reachable as NAME/... to TARGET and to every target that links it.
function(kit_export_headers target name)
  set(dir "${CMAKE_CURRENT_SOURCE_DIR}")
  if(ARGC GREATER 2)
    set(dir "${ARGV2}")
  endif()
  kit_header_root(root "${dir}" "${name}")
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE "${root}")
  else()
    target_include_directories(${target} PUBLIC "${root}")
  endif()
endfunction()

# kit_private_headers(TARGET NAME [DIR]): the headers of DIR (the current source folder when
# left out) become reachable as NAME/... to TARGET alone: for programs and tests that keep
# their own headers beside them, and for a module that shares a layer's declarations
# without linking it.
function(kit_private_headers target name)
  set(dir "${CMAKE_CURRENT_SOURCE_DIR}")
  if(ARGC GREATER 2)
    set(dir "${ARGV2}")
  endif()
  kit_header_root(root "${dir}" "${name}")
  target_include_directories(${target} PRIVATE "${root}")
endfunction()
