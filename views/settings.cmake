# The settings panel and the disclosure switch: sources and tests
target_sources(views PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ASettingsView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ASettingsSwitch.cpp
)
