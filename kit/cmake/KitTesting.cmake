# How the kit registers its tests and fuzz targets.
include_guard(GLOBAL)

# kit_add_test(NAME SOURCES ... LIBS ... [LABELS ...])
# Label "thread" marks tests that also run under ThreadSanitizer; "x11" tests need the X
# server that the test command starts, and take turns on it with every other test
# labelled so: pointer, keyboard focus and screen are shared. Tests find the kit's sources
# and the build tree in KIT_SOURCE_DIR and KIT_BINARY_DIR.
function(kit_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT KIT_TESTS OR KIT_FUZZ)
    return()
  endif()
  if(KIT_SANITIZE STREQUAL "thread" AND NOT "thread" IN_LIST T_LABELS)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  # Every test has the tests' own library (kit/support/testing) at hand.
  target_link_libraries(${name} PRIVATE ${T_LIBS} kit_testing GTest::gtest GTest::gmock
    GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  kit_test_environment(${name} "${T_LABELS}")
endfunction()

# kit_add_script_test(NAME COMMAND ... [LABELS ...]): a test that is a script, in the same
# environment as the others.
function(kit_add_script_test name)
  cmake_parse_arguments(T "" "" "COMMAND;LABELS" ${ARGN})
  if(NOT KIT_TESTS OR KIT_FUZZ)
    return()
  endif()
  if(KIT_SANITIZE STREQUAL "thread" AND NOT "thread" IN_LIST T_LABELS)
    return()
  endif()
  add_test(NAME ${name} COMMAND ${T_COMMAND})
  kit_test_environment(${name} "${T_LABELS}")
endfunction()

function(kit_test_environment name labels)
  set_tests_properties(${name} PROPERTIES LABELS "${labels}" TIMEOUT 600
    ENVIRONMENT "KIT_SOURCE_DIR=${KIT_SOURCE_DIR};KIT_BINARY_DIR=${CMAKE_BINARY_DIR};LSAN_OPTIONS=suppressions=${KIT_SOURCE_DIR}/support/testing/lsan.supp")
  if("x11" IN_LIST labels)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK x-server)
  endif()
endfunction()

# kit_add_fuzzer(NAME SOURCES ... LIBS ... CORPUS dir)
# A libFuzzer target, built only with KIT_FUZZ (clang). The corpus is a folder of the
# sources, named relative to the current one; the test command runs the target for a
# bounded time over it, read from fuzzers.txt at the top of the build tree.
function(kit_add_fuzzer name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  if(NOT KIT_FUZZ)
    return()
  endif()
  add_executable(${name} ${F_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  file(RELATIVE_PATH corpus ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/${F_CORPUS})
  file(APPEND ${CMAKE_BINARY_DIR}/fuzzers.txt "${name} ${corpus}\n")
endfunction()
