# The controls, alerts and MIME type icons: sources and tests, built into kit_interface.
target_sources(kit_interface PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AlertIcons.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IconTheme.cpp
)
target_link_libraries(kit_interface PUBLIC PkgConfig::GIO)

quindral_add_test(IconThemeTest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/IconThemeTest.cpp
  LIBS kit_interface)
