# The Cg runtime's answers about its last error, set by the tests of the
# back-end's shortages of memory.
set(cg_error_answer ${CMAKE_CURRENT_SOURCE_DIR}/programs/mivoCgErrorAnswer.cpp)
set_source_files_properties(${cg_error_answer} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
target_sources(test_render PRIVATE ${cg_error_answer})
target_link_libraries(test_render PRIVATE mivo::cg ${CMAKE_DL_LIBS})
