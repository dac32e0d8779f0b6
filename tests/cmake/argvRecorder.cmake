# The tool-runner tests start this small program, which records its arguments.
add_executable(mivoArgvRecorder ${CMAKE_CURRENT_SOURCE_DIR}/programs/mivoArgvRecorder.cpp)
add_dependencies(test_core mivoArgvRecorder)
target_compile_definitions(test_core PRIVATE MIVO_ARGV_RECORDER="$<TARGET_FILE:mivoArgvRecorder>")
