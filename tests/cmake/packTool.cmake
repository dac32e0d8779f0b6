# The pack tool's tests run the tool itself.
add_dependencies(test_tools mivopack)
target_compile_definitions(test_tools PRIVATE MIVO_PACK_TOOL="$<TARGET_FILE:mivopack>")
