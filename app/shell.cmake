# The application shell: the application object and the main window, in a library that
# the program and the end-to-end tests link.
include_guard(GLOBAL)
add_library(quindral_shell STATIC
  ${CMAKE_CURRENT_LIST_DIR}/QuindralApp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QuindralWindow.cpp)
target_link_libraries(quindral_shell PUBLIC views core kit_interface kit_app kit_storage
  kit_kernel kit_support)
kit_export_headers(quindral_shell app)

# The main window on the headless display, with real jobs.
quindral_add_test(QuindralWindowTest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/QuindralWindowTest.cpp
  LIBS quindral_shell views_testing)

# The program's options.
quindral_add_test(ProgramOptionsTest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ProgramOptionsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ProgramOptions.cpp
  LIBS kit_storage kit_app)
if(TARGET ProgramOptionsTest)
  kit_private_headers(ProgramOptionsTest app)
endif()

# The main window in every shipped language and a right-to-left one, on the headless
# display: the catalogues of the build tree.
quindral_add_test(TranslatedLayoutTest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TranslatedLayoutTest.cpp
  LIBS quindral_shell views_testing)
if(TARGET TranslatedLayoutTest)
  add_dependencies(TranslatedLayoutTest quindral_catalogues)
endif()
