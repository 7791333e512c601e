# Handlers, loopers, messengers, the application object and the roster
target_sources(kit_app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Application.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AppRegistry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Handler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HandlerTable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Invoker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LaunchClaim.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LaunchHandOver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LaunchMessage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LaunchLock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LaunchPaths.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LaunchServer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LaunchSocket.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Looper.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LooperLock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MessageQueue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Messenger.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Roster.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WindowRegistry.cpp)

kit_add_test(LooperTest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LooperTest.cpp
  LIBS kit_app
  LABELS thread)

if(KIT_TESTS AND NOT KIT_FUZZ)
  # Separate processes for the roster: an instance that logs what reaches it, and a
  # launcher.
  add_executable(kit_launch_probe ${CMAKE_CURRENT_LIST_DIR}/testing/LaunchProbe.cpp)
  target_link_libraries(kit_launch_probe PRIVATE kit_app)
  add_executable(kit_launch_client ${CMAKE_CURRENT_LIST_DIR}/testing/LaunchClient.cpp)
  target_link_libraries(kit_launch_client PRIVATE kit_app)
endif()

kit_add_test(ApplicationTest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ApplicationTest.cpp
  LIBS kit_app
  LABELS thread)
kit_add_test(LaunchMessageTest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LaunchMessageTest.cpp
  LIBS kit_app)
kit_add_test(RosterTest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RosterTest.cpp
  LIBS kit_app
  LABELS thread)
if(TARGET RosterTest)
  add_dependencies(RosterTest kit_launch_probe kit_launch_client)
  target_compile_definitions(RosterTest PRIVATE
    KIT_LAUNCH_PROBE="$<TARGET_FILE:kit_launch_probe>"
    KIT_LAUNCH_CLIENT="$<TARGET_FILE:kit_launch_client>")
endif()
