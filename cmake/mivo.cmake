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

# mivo_test(NAME DIR [DEPS ...]): one GoogleTest program per test folder; every
# test runs in its own process because several engine registries are process-wide.
function(mivo_test name dir)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE mivo_test_support GTest::gtest GTest::gtest_main ${ARGN})
  mivo_link_engine(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endfunction()
