# mivo_library(NAME DIR [EXCLUDE file...] [DEPS lib...]): one static library per
# source folder. Sources are every .cpp under the folder, so a new class pair
# needs no edit here. The engine's libraries call one another in both
# directions (the core and the renderer reach back into the application
# object), so programs link them all as one group: see mivo_link_engine.
function(mivo_library name dir)
  cmake_parse_arguments(ARG "" "" "EXCLUDE;DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  foreach(excluded ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources ${dir}/${excluded})
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
  set_property(GLOBAL APPEND PROPERTY MIVO_ENGINE_LIBS ${name})
endfunction()

# Links a program with every engine library, resolving calls in any direction.
function(mivo_link_engine target)
  get_property(libs GLOBAL PROPERTY MIVO_ENGINE_LIBS)
  string(REPLACE ";" "," grouped "${libs}")
  target_link_libraries(${target} PRIVATE "$<LINK_GROUP:RESCAN,${grouped}>")
endfunction()

# mivo_test(NAME DIR [DEPS ...]): one GoogleTest program per test folder, with
# the main of tests/support (every test in a fresh temporary working folder).
# Each program runs whole, its tests split into MIVO_TEST_SHARDS processes
# (GoogleTest's sharding), so tests must leave process-wide state as they
# found it. `ctest -R test_core` runs one program; a single test runs as
# `build-test/tests/test_core --gtest_filter=Suite.Name`.
set(MIVO_TEST_SHARDS 2 CACHE STRING "Processes each test program is split into")
function(mivo_test name dir)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE mivo_test_support GTest::gtest ${ARGN})
  mivo_link_engine(${name})
  target_compile_options(${name} PRIVATE -O0)
  math(EXPR last "${MIVO_TEST_SHARDS} - 1")
  foreach(shard RANGE ${last})
    set(environment GTEST_TOTAL_SHARDS=${MIVO_TEST_SHARDS} GTEST_SHARD_INDEX=${shard} ${MIVO_TEST_ENVIRONMENT})
    add_test(NAME ${name}/${shard} COMMAND ${name})
    set_tests_properties(${name}/${shard} PROPERTIES TIMEOUT 1200 ENVIRONMENT "${environment}")
  endforeach()
endfunction()
