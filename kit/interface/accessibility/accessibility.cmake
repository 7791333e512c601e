# Accessibility: the kit's side, built into kit_interface (a cheap check of the desktop's
# status, the windows' pictures), and the module it loads only when accessibility is on,
# which serves those pictures on the accessibility bus through ATK and its bridge.
target_sources(kit_interface PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Accessibility.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AccessibilityStatus.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TreeSnapshot.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ViewDescriptions.cpp)
target_link_libraries(kit_interface PUBLIC ${CMAKE_DL_LIBS})
# libdbus's declarations only: the check loads the library itself, for the one call.
pkg_check_modules(KIT_DBUS REQUIRED dbus-1)
set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/AccessibilityStatus.cpp APPEND PROPERTY
  INCLUDE_DIRECTORIES ${KIT_DBUS_INCLUDE_DIRS})

# Where the installed module lies (set by the project from its install layout).
kit_module_folder(${CMAKE_CURRENT_LIST_DIR}/Accessibility.cpp KIT_ACCESSIBILITY_MODULE_DIR
  "${KIT_ACCESSIBILITY_MODULE_INSTALL_DIR}")

if(NOT KIT_FUZZ)
  pkg_check_modules(ATK_BRIDGE REQUIRED IMPORTED_TARGET atk atk-bridge-2.0)
  # Beside the programs of the build tree, where the kit looks first.
  add_library(kit_accessibility_module MODULE
    ${CMAKE_CURRENT_LIST_DIR}/bridge/AtkBridge.cpp
    ${CMAKE_CURRENT_LIST_DIR}/bridge/AtkNodeObject.cpp
    ${CMAKE_CURRENT_LIST_DIR}/bridge/AtkToolkit.cpp)
  target_link_libraries(kit_accessibility_module PRIVATE PkgConfig::ATK_BRIDGE)
  # The bridge's declarations, shared with the kit that loads the module: its headers, not
  # its code, which is the loading program's.
  target_include_directories(kit_accessibility_module PRIVATE
    $<TARGET_PROPERTY:kit_interface,INTERFACE_INCLUDE_DIRECTORIES>)
  set_target_properties(kit_accessibility_module PROPERTIES PREFIX "" OUTPUT_NAME kit-accessibility
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR} CXX_VISIBILITY_PRESET hidden)
  target_link_options(kit_accessibility_module PRIVATE -Wl,--no-undefined)
  # The kit finds the module at run time; whatever runs the kit should find it built.
  add_dependencies(kit_interface kit_accessibility_module)
endif()

kit_add_test(TreeSnapshotTest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TreeSnapshotTest.cpp
  LIBS kit_interface kit_interface_testing)
