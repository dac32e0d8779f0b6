# The side-by-side test starts the player program itself, several at once.
add_dependencies(test_app glass-harbour)
target_compile_definitions(test_app PRIVATE MIVO_PLAYER_PATH="$<TARGET_FILE:glass-harbour>")
