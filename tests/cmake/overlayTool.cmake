# The overlays' pictures tool is run by the table of whole files.
add_dependencies(test_tools mivooverlaypictures)
target_compile_definitions(test_tools PRIVATE MIVO_OVERLAY_TOOL="$<TARGET_FILE:mivooverlaypictures>")
