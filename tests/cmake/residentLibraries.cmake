# Libraries that allocate as they are loaded, one keeping its block and one
# losing it, and the library preloaded into the player and the pack tool that
# loads and closes one of them: every kind of sanitized process keeps a
# library it closed until its leak check.
add_library(mivoKeepingLibrary MODULE ${CMAKE_CURRENT_SOURCE_DIR}/programs/mivoAllocatingLibrary.cpp)
add_library(mivoLosingLibrary MODULE ${CMAKE_CURRENT_SOURCE_DIR}/programs/mivoAllocatingLibrary.cpp)
target_compile_definitions(mivoLosingLibrary PRIVATE MIVO_LOSE_THE_BLOCK)
add_library(mivoLoadAndClose MODULE ${CMAKE_CURRENT_SOURCE_DIR}/programs/mivoLoadAndClose.cpp)
# Without debug information, as a system's driver comes: a report names a
# frame of the library by the library's file.
target_compile_options(mivoKeepingLibrary PRIVATE -g0)
target_compile_options(mivoLosingLibrary PRIVATE -g0)
add_dependencies(test_app mivoKeepingLibrary mivoLosingLibrary mivoLoadAndClose)
target_compile_definitions(test_app PRIVATE MIVO_KEEPING_LIBRARY="$<TARGET_FILE:mivoKeepingLibrary>"
                                            MIVO_LOSING_LIBRARY="$<TARGET_FILE:mivoLosingLibrary>"
                                            MIVO_LOAD_AND_CLOSE="$<TARGET_FILE:mivoLoadAndClose>")
