# How a project on the kit compiles, whether the kit is built alone or added by a program:
# C++20, position-independent code, warnings on, and the sanitizers or fuzzing that
# KIT_SANITIZE and KIT_FUZZ ask for. The top-level project includes it once KIT_SANITIZE,
# KIT_FUZZ and KIT_TESTS are set, before any target.
include_guard(GLOBAL)

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE RelWithDebInfo)
endif()

add_compile_options(-Wall -Wextra -Wpedantic -Wno-unused-parameter
  -Wno-missing-field-initializers)
if(KIT_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(KIT_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
if(KIT_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined)
  add_link_options(-fsanitize=address,undefined)
  # The fuzz targets that kit_add_fuzzer lists, for the test command.
  file(WRITE ${CMAKE_BINARY_DIR}/fuzzers.txt "")
endif()
if(KIT_TESTS AND NOT KIT_FUZZ)
  enable_testing()
endif()
