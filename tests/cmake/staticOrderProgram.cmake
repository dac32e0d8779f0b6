# A program the static-object test runs as a child, to see the order of the
# process-wide objects of every layer at the entry and the exit.
add_executable(mivoStaticOrderProgram ${CMAKE_CURRENT_SOURCE_DIR}/programs/mivoStaticOrderProgram.cpp)
mivo_link_engine(mivoStaticOrderProgram)
add_dependencies(test_core mivoStaticOrderProgram)
target_compile_definitions(test_core PRIVATE MIVO_STATIC_ORDER_PROGRAM="$<TARGET_FILE:mivoStaticOrderProgram>")
