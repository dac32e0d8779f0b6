# The noise tool's test runs the tool itself.
add_dependencies(test_tools mivonoise)
target_compile_definitions(test_tools PRIVATE MIVO_NOISE_TOOL="$<TARGET_FILE:mivonoise>")
