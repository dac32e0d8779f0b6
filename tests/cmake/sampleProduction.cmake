# The production tests pack the sample production of the data folder with the
# pack tool, as ./play does; the scene builder's test checks that data folder
# against what the builder writes, and plays it.
add_dependencies(test_app mivopack)
target_compile_definitions(test_app PRIVATE MIVO_PACK_TOOL_PATH="$<TARGET_FILE:mivopack>")
# The builder's test packs and plays what it wrote.
add_dependencies(test_tools mivoscenes glass-harbour)
target_compile_definitions(test_tools PRIVATE MIVO_SCENE_BUILDER="$<TARGET_FILE:mivoscenes>"
                                              MIVO_PLAYER_PATH="$<TARGET_FILE:glass-harbour>")
