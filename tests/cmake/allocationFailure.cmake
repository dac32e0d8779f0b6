# The operators that refuse large blocks on a test's demand, in the programs
# whose tests meet a shortage of memory on purpose. In the sanitized build,
# whose allocator never throws, every tool has them too: the tools' tests run
# a tool with MIVO_ALLOCATIONS_FAIL_FROM to make its memory run short. Inert
# without that variable; the tools of a build without sanitizers, which a
# user runs, are left without them.
set(allocation_failure ${CMAKE_CURRENT_SOURCE_DIR}/programs/mivoAllocationFailure.cpp)
set(tools_refusing_blocks mivopack mivoscenes mivomusic mivofont mivooverlaypictures mivodigest mivodofkernel
                          mivonoise mivonoisevolume)
set_source_files_properties(${allocation_failure} DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tools
                            PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
set(programs_refusing_blocks test_platform test_app)
if(MIVO_SANITIZE)
  list(APPEND programs_refusing_blocks ${tools_refusing_blocks})
  target_compile_definitions(test_tools PRIVATE MIVO_TOOLS_REFUSE_BLOCKS=1)
endif()
foreach(program ${programs_refusing_blocks})
  target_sources(${program} PRIVATE ${allocation_failure})
  target_include_directories(${program} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${program} PRIVATE ${CMAKE_DL_LIBS})
endforeach()
