# The player's tests mount packs made by the pack tool.
add_dependencies(test_app mivopack)
target_compile_definitions(test_app PRIVATE MIVO_PACK_TOOL="$<TARGET_FILE:mivopack>")
