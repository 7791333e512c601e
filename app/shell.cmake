# The application shell: the application object and the main window, in a library that
# the program and the end-to-end tests link.
include_guard(GLOBAL)
add_library(quindral_shell STATIC
  ${CMAKE_CURRENT_LIST_DIR}/QuindralApp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QuindralWindow.cpp)
target_link_libraries(quindral_shell PUBLIC views core kit_interface kit_app kit_storage
  kit_kernel kit_support)

# The built program as a real process on the X server of the test command.
quindral_add_test(ShellX11Test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ShellX11Test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/X11Probe.cpp ${CMAKE_CURRENT_LIST_DIR}/tests/Program.cpp
  LIBS views PkgConfig::XCB
  LABELS x11)
if(TARGET ShellX11Test)
  add_dependencies(ShellX11Test quindral xdnd-source)
endif()

# The built program on a HiDPI desktop (Xft.dpi, GDK_SCALE), on the test command's X server.
quindral_add_test(ScaleX11Test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ScaleX11Test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/X11Probe.cpp ${CMAKE_CURRENT_LIST_DIR}/tests/Program.cpp
  LIBS kit_display PkgConfig::XCB PkgConfig::CAIRO
  LABELS x11)
if(TARGET ScaleX11Test)
  add_dependencies(ScaleX11Test quindral)
endif()

# The main window of the built program as a user works it, on the test command's X server.
quindral_add_test(WindowUseX11Test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/WindowUseX11Test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/X11Probe.cpp ${CMAKE_CURRENT_LIST_DIR}/tests/Program.cpp
  LIBS views PkgConfig::XCB
  LABELS x11)
if(TARGET WindowUseX11Test)
  add_dependencies(WindowUseX11Test quindral)
endif()

# The built program under a real window manager on an X server of the test's own.
quindral_add_test(WindowManagerX11Test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/WindowManagerX11Test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/PrivateDesktop.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/X11Probe.cpp ${CMAKE_CURRENT_LIST_DIR}/tests/Program.cpp
  LIBS kit_display PkgConfig::XCB)
if(TARGET WindowManagerX11Test)
  add_dependencies(WindowManagerX11Test quindral)
endif()

# The main window on the headless display, with real jobs.
quindral_add_test(QuindralWindowTest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/QuindralWindowTest.cpp
    ${PROJECT_SOURCE_DIR}/views/tests/SettingsTestSupport.cpp
    ${PROJECT_SOURCE_DIR}/core/tests/TestFolder.cpp
  LIBS quindral_shell kit_interface_testing)

# The application object in this process, handing a late request to a new instance of the
# built program on the X server.
quindral_add_test(QuindralAppTest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/QuindralAppTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/X11Probe.cpp ${CMAKE_CURRENT_LIST_DIR}/tests/Program.cpp
    ${PROJECT_SOURCE_DIR}/views/tests/SettingsTestSupport.cpp
    ${PROJECT_SOURCE_DIR}/core/tests/TestFolder.cpp
  LIBS quindral_shell kit_interface_testing PkgConfig::XCB
  LABELS x11)
if(TARGET QuindralAppTest)
  add_dependencies(QuindralAppTest quindral)
endif()

# The program's options, and the program as a desktop and a terminal meet it.
quindral_add_test(ProgramOptionsTest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ProgramOptionsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ProgramOptions.cpp
  LIBS kit_storage kit_app)
quindral_add_test(DesktopX11Test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/DesktopX11Test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/X11Probe.cpp ${CMAKE_CURRENT_LIST_DIR}/tests/Program.cpp
  LIBS core kit_display PkgConfig::XCB
  LABELS x11)
if(TARGET DesktopX11Test)
  add_dependencies(DesktopX11Test quindral)
endif()

# The built program read and driven through the accessibility bus, as a screen reader does,
# on a desktop of the test's own (X server, session and accessibility buses).
quindral_add_script_test(AccessibilityTest
  COMMAND /usr/bin/python3 -W ignore::DeprecationWarning ${CMAKE_CURRENT_LIST_DIR}/tests/AccessibilityTest.py
  LABELS accessibility)

# The built program on a real Wayland compositor: sway headless, run as a user other than
# root, driven by wtype and swaymsg.
quindral_add_script_test(WaylandSwayTest
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/tests/WaylandSwayTest.py
  LABELS wayland)

# The main window in every shipped language and a right-to-left one, on the headless
# display: the catalogues of the build tree.
quindral_add_test(TranslatedLayoutTest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/TranslatedLayoutTest.cpp
    ${PROJECT_SOURCE_DIR}/views/tests/SettingsTestSupport.cpp
    ${PROJECT_SOURCE_DIR}/core/tests/TestFolder.cpp
  LIBS quindral_shell kit_interface_testing)
if(TARGET TranslatedLayoutTest)
  add_dependencies(TranslatedLayoutTest quindral_catalogues)
endif()

# The progress of real jobs in the program's window on the X server, held against a
# compressor of the tests that reads at a known rate.
quindral_add_test(ProgressX11Test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ProgressX11Test.cpp
    ${PROJECT_SOURCE_DIR}/views/tests/SettingsTestSupport.cpp
    ${PROJECT_SOURCE_DIR}/core/tests/TestFolder.cpp
  LIBS quindral_shell kit_interface_testing
  LABELS x11)
if(TARGET ProgressX11Test)
  add_executable(rate-compressor ${CMAKE_CURRENT_LIST_DIR}/tests/RateCompressor.cpp)
  add_dependencies(ProgressX11Test rate-compressor)
  target_compile_definitions(ProgressX11Test PRIVATE
    RATE_COMPRESSOR="$<TARGET_FILE:rate-compressor>"
    XZ_AT_RATE="${CMAKE_CURRENT_LIST_DIR}/tests/xz-at-rate.sh")
endif()

# The built program under a German locale on the X server of the test command.
quindral_add_test(TranslatedProgramX11Test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/TranslatedProgramX11Test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/X11Probe.cpp ${CMAKE_CURRENT_LIST_DIR}/tests/Program.cpp
  LIBS views PkgConfig::XCB
  LABELS x11)
if(TARGET TranslatedProgramX11Test)
  add_dependencies(TranslatedProgramX11Test quindral quindral_catalogues)
endif()
