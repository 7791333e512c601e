# BMessage: sources, tests and fuzzer
target_sources(kit_app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Message.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MessageFormat.cpp)

kit_add_test(MessageTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/MessageTest.cpp LIBS kit_app)
kit_add_fuzzer(message_fuzzer SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/MessageFuzzer.cpp
  LIBS kit_app CORPUS fuzz/corpus)
