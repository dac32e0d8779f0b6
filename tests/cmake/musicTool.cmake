# The music tool's tests run the tool itself.
add_dependencies(test_tools mivomusic)
target_compile_definitions(test_tools PRIVATE MIVO_MUSIC_TOOL="$<TARGET_FILE:mivomusic>")
