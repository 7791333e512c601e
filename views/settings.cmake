# The settings panel and the disclosure switch: sources and tests
target_sources(views PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ASettingsView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ASettingsSwitch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ARuleList.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TextFit.cpp
)

# On the headless display, in a window that holds them as the main window does, with real
# rules and settings files.
foreach(test ASettingsViewTest ASettingsSwitchTest)
  quindral_add_test(${test}
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/${test}.cpp
    LIBS views_testing)
endforeach()
