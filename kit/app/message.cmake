# BMessage: sources, tests and fuzzer
target_sources(kit_app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Message.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MessageFormat.cpp)
