# The controls, alerts and MIME type icons: sources and tests, built into kit_interface.
target_sources(kit_interface PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Alert.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AlertIcons.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Box.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Button.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CheckBox.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Control.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IconTheme.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IconThemeCache.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MimeTypeIcon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RadioButton.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StatusBar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ScrollBar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StringView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SvgPicture.cpp
)
target_link_libraries(kit_interface PUBLIC PkgConfig::GIO)

kit_add_test(IconThemeTest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/IconThemeTest.cpp
  LIBS kit_interface)

# The desktop's theme through its XSETTINGS manager, on an X server of the test's own.
kit_add_test(DesktopIconThemeTest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DesktopIconThemeTest.cpp
  LIBS kit_interface kit_display_testing)

kit_add_test(MimeTypeIconTest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MimeTypeIconTest.cpp
  LIBS kit_interface)

# On the headless display.
foreach(test ButtonTest CheckBoxTest StringViewTest StatusBarTest BoxTest AlertTest KeyboardNavigationTest)
  # An alert blocks the asking thread while its own thread answers.
  set(labels "")
  if(test STREQUAL "AlertTest")
    set(labels thread)
  endif()
  kit_add_test(${test}
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/${test}.cpp
    LIBS kit_interface kit_interface_testing LABELS ${labels})
endforeach()

# Pictures of real windows on the X server, for a person to look at.
kit_add_test(ControlsScreenshotTest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ControlsScreenshotTest.cpp
  LIBS kit_interface kit_interface_testing
  LABELS x11)

kit_add_fuzzer(icon_theme_cache_fuzzer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/IconThemeCacheFuzzer.cpp
  LIBS kit_interface CORPUS fuzz/icon-theme-cache-corpus)
