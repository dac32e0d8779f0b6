# The noise volume tool's test runs the tool itself.
add_dependencies(test_tools mivonoisevolume)
target_compile_definitions(test_tools PRIVATE MIVO_NOISE_VOLUME_TOOL="$<TARGET_FILE:mivonoisevolume>")
