# How the kit registers its tests and fuzz targets.
include_guard(GLOBAL)

# kit_add_test(NAME SOURCES ... LIBS ... [LABELS ...] [ENVIRONMENT VAR=value ...])
# Label "thread" marks tests that also run under ThreadSanitizer; "x11" tests need the X
# server that the test command starts, and take turns on it with every other test
# labelled so: pointer, keyboard focus and screen are shared. Tests find the kit's sources
# and the build tree in KIT_SOURCE_DIR and KIT_BINARY_DIR, and what ENVIRONMENT adds.
function(kit_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  _kit_test_wanted(wanted "${T_LABELS}")
  if(NOT wanted)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  # Every test has the tests' own library (kit/support/testing) at hand.
  target_link_libraries(${name} PRIVATE ${T_LIBS} kit_testing GTest::gtest GTest::gmock
    GTest::gtest_main)
  kit_add_script_test(${name} COMMAND ${name} LABELS ${T_LABELS} ENVIRONMENT ${T_ENVIRONMENT})
endfunction()

# kit_add_script_test(NAME COMMAND ... [LABELS ...] [ENVIRONMENT VAR=value ...]): a test
# that runs a command (a script, say), in the same environment as the others.
function(kit_add_script_test name)
  cmake_parse_arguments(T "" "" "COMMAND;LABELS;ENVIRONMENT" ${ARGN})
  _kit_test_wanted(wanted "${T_LABELS}")
  if(NOT wanted)
    return()
  endif()
  add_test(NAME ${name} COMMAND ${T_COMMAND})
  # The kit's sources from this file's place: the program that adds the kit calls these
  # from its own folders, where KIT_SOURCE_DIR is not set.
  cmake_path(GET CMAKE_CURRENT_FUNCTION_LIST_DIR PARENT_PATH kit)
  # The leak checker of the AddressSanitizer build, in the test and every program it
  # starts, has the suppressions of the libraries' lifelong caches, and keeps no record of
  # dynamic thread-local blocks. This compiler's runtime guesses a block's extent from a
  # header that only old C libraries put before it, whenever the block starts 16 bytes
  # into a page; a block from malloc does so for one chunk in 64 of its size class, and
  # the "header" is then the allocator's own chunk header, whose nonsense range the checker
  # scans and crashes on at the program's end. With this C library the record holds
  # nothing else (every other block gets an empty range), and the blocks' contents are
  # still scanned, as allocations of the dynamic linker.
  set(environment KIT_SOURCE_DIR=${kit} KIT_BINARY_DIR=${CMAKE_BINARY_DIR}
    LSAN_OPTIONS=suppressions=${kit}/support/testing/lsan.supp:intercept_tls_get_addr=0
    ${T_ENVIRONMENT})
  set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}" TIMEOUT 600
    ENVIRONMENT "${environment}")
  if("x11" IN_LIST T_LABELS)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK x-server)
  endif()
endfunction()

# Whether this build has a test labelled so: none with the tests off or in a fuzzing
# build, and under ThreadSanitizer only those labelled "thread".
function(_kit_test_wanted result labels)
  if(NOT KIT_TESTS OR KIT_FUZZ OR (KIT_SANITIZE STREQUAL "thread" AND NOT "thread" IN_LIST labels))
    set(${result} FALSE PARENT_SCOPE)
  else()
    set(${result} TRUE PARENT_SCOPE)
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
