# A program the exit tests run as a child, with the library it loads: threads
# holding heap blocks in a loaded library's thread-local data at the leak check.
add_library(mivoDynamicTlsModule MODULE ${CMAKE_CURRENT_SOURCE_DIR}/programs/mivoDynamicTlsModule.cpp)
add_executable(mivoDynamicTlsProgram ${CMAKE_CURRENT_SOURCE_DIR}/programs/mivoDynamicTlsProgram.cpp)
target_link_libraries(mivoDynamicTlsProgram PRIVATE Threads::Threads ${CMAKE_DL_LIBS})
add_dependencies(test_platform mivoDynamicTlsProgram mivoDynamicTlsModule)
target_compile_definitions(test_platform PRIVATE MIVO_DYNAMIC_TLS_PROGRAM="$<TARGET_FILE:mivoDynamicTlsProgram>"
                                                 MIVO_DYNAMIC_TLS_MODULE="$<TARGET_FILE:mivoDynamicTlsModule>")
