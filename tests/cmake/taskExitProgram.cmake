# A program the task tests run as a child, to see the state at the entry and the exit.
add_executable(mivoTaskExitProgram ${CMAKE_CURRENT_SOURCE_DIR}/programs/mivoTaskExitProgram.cpp)
mivo_link_engine(mivoTaskExitProgram)
add_dependencies(test_core mivoTaskExitProgram)
target_compile_definitions(test_core PRIVATE MIVO_TASK_EXIT_PROGRAM="$<TARGET_FILE:mivoTaskExitProgram>")
