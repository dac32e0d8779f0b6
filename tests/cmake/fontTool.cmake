# The font tool's tests run the tool itself.
add_dependencies(test_tools mivofont)
target_compile_definitions(test_tools PRIVATE MIVO_FONT_TOOL="$<TARGET_FILE:mivofont>")
