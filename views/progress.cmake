# The progress view: sources and tests
target_sources(views PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ACompressView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ACompressViewProgress.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProgressText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StopAlert.cpp
)

# On the headless display, with the real zip and real files.
foreach(test AViewTest ACompressViewTest)
  quindral_add_test(${test}
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/${test}.cpp
    LIBS views_testing)
endforeach()

# On the X server that the test command starts.
quindral_add_test(ACompressViewX11Test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ACompressViewX11Test.cpp
  LIBS views_testing
  LABELS x11)

quindral_add_test(ProgressTextTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/ProgressTextTest.cpp LIBS views)
