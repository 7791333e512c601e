# The application shell: the application object and the main window, in a library that
# the program and the end-to-end tests link.
include_guard(GLOBAL)
add_library(quindral_shell STATIC
  ${CMAKE_CURRENT_LIST_DIR}/QuindralApp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QuindralWindow.cpp)
target_link_libraries(quindral_shell PUBLIC views core kit_interface kit_app kit_storage
  kit_kernel kit_support)
