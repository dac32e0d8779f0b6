# Source files share most of what they include (the engine headers, the
# support fixtures), so compiling them in batches parses it once per batch
# instead of once per file: ./test builds its engine libraries, scene builder
# and test programs so, which saves a quarter of its compile time (the normal
# build in build/ compiles file by file). A file keeps its file-local helpers' names
# unique in its library or program: an anonymous namespace does not separate
# the files of one batch.
# mivo_batches(TARGET [SIZE]): batches of SIZE files, 16 by default. A test
# program is one batch of all its files (SIZE 0): each batch instantiates
# GoogleTest's and the standard library's templates afresh and, without
# optimisation, emits every instance it makes; one batch per program makes
# them once (test_core: 65 processor seconds, against 76 in batches of eight).
# A name two files of a program share then fails its build at once, whichever
# file is new, not when a new file moves the batches' borders.
option(MIVO_UNITY_TESTS "Compile the engine libraries, tools and test programs in batches" OFF)
function(mivo_batches target)
  if(MIVO_UNITY_TESTS)
    set(size 16)
    if(ARGC GREATER 1)
      set(size ${ARGV1})
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${size})
  endif()
endfunction()

# mivo_library(NAME DIR [EXCLUDE file...] [DEPS lib...]): one static library per
# layer folder. Sources are every .cpp under the folder, except those under a
# subfolder with a CMakeLists.txt of its own (render/opengl/ is its own
# library), so a new class pair needs no edit here. DEPS names the libraries of
# the layers below; the layers never call upwards, so every program links them
# once, in layer order, from the top library down (see mivo_link_engine).
function(mivo_library name dir)
  cmake_parse_arguments(ARG "" "" "EXCLUDE;DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  foreach(excluded ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources ${dir}/${excluded})
  endforeach()
  file(GLOB_RECURSE own_libraries CONFIGURE_DEPENDS ${dir}/*/CMakeLists.txt)
  foreach(subfolder_list ${own_libraries})
    get_filename_component(subfolder ${subfolder_list} DIRECTORY)
    list(FILTER sources EXCLUDE REGEX "^${subfolder}/")
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  mivo_batches(${name})
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
endfunction()

# Links a program with the whole engine: the application library, which
# brings every layer below it in order.
function(mivo_link_engine target)
  target_link_libraries(${target} PRIVATE mivo_app)
endfunction()

# mivo_test(NAME DIR [DEPS ...]): one GoogleTest program per test folder, with
# the main of tests/support (every test in a fresh temporary working folder).
# Each program runs whole, its tests split into processes (GoogleTest's
# sharding) that CTest runs side by side, so tests must leave process-wide
# state as they found it: as many processes as MIVO_TEST_PLAN gives the
# program (tests/cmake/testCosts.cmake), else MIVO_TEST_SHARDS. `ctest -R
# test_core` runs one program; a single test runs as
# `build-test/tests/test_core --gtest_filter=Suite.Name`.
set(MIVO_TEST_SHARDS 2 CACHE STRING "Processes each test program is split into, unless its plan says otherwise")
function(mivo_test name dir)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE mivo_test_support GTest::gtest ${ARGN})
  mivo_link_engine(${name})
  target_compile_options(${name} PRIVATE -O0)
  # GoogleTest's header, precompiled once for all of them (tests/CMakeLists.txt).
  target_precompile_headers(${name} REUSE_FROM mivo_test_headers)
  add_dependencies(test-programs ${name})
  mivo_batches(${name} 0)
  set(shards ${MIVO_TEST_SHARDS})
  set(cost 0)
  list(FIND MIVO_TEST_PLAN ${name} planned)
  if(planned GREATER_EQUAL 0)
    math(EXPR at "${planned} + 1")
    list(GET MIVO_TEST_PLAN ${at} shards)
    math(EXPR at "${planned} + 2")
    list(GET MIVO_TEST_PLAN ${at} cost)
  endif()
  math(EXPR last "${shards} - 1")
  foreach(shard RANGE ${last})
    set(environment GTEST_TOTAL_SHARDS=${shards} GTEST_SHARD_INDEX=${shard} ${MIVO_TEST_ENVIRONMENT})
    add_test(NAME ${name}/${shard} COMMAND ${name})
    set_tests_properties(${name}/${shard} PROPERTIES TIMEOUT 1200 ENVIRONMENT "${environment}" COST ${cost})
  endforeach()
endfunction()
