# The operators that refuse large blocks on a test's demand, in the programs
# whose tests meet a shortage of memory on purpose, and a build of the pack
# tool with them that the tool's tests run with MIVO_ALLOCATIONS_FAIL_FROM.
set(allocation_failure ${CMAKE_CURRENT_SOURCE_DIR}/programs/mivoAllocationFailure.cpp)
set_source_files_properties(${allocation_failure} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
foreach(program test_platform test_app)
  target_sources(${program} PRIVATE ${allocation_failure})
  target_link_libraries(${program} PRIVATE ${CMAKE_DL_LIBS})
endforeach()
add_executable(mivopackShortOfMemory ${PROJECT_SOURCE_DIR}/tools/mivopack.cpp ${allocation_failure})
target_include_directories(mivopackShortOfMemory PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(mivopackShortOfMemory PRIVATE ${CMAKE_DL_LIBS})
mivo_link_tool(mivopackShortOfMemory)
add_dependencies(test_tools mivopackShortOfMemory)
target_compile_definitions(test_tools PRIVATE MIVO_PACK_TOOL_SHORT_OF_MEMORY="$<TARGET_FILE:mivopackShortOfMemory>")
