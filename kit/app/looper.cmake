# Handlers, loopers, messengers, the application object and the roster
target_sources(kit_app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Handler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HandlerTable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Invoker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Looper.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LooperLock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MessageQueue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Messenger.cpp)

quindral_add_test(LooperTest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LooperTest.cpp
  LIBS kit_app
  LABELS thread)
