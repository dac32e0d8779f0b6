# The production tests pack the sample production of the data folder with the
# pack tool, as ./play does; the scene builder's test checks that data folder
# against what the builder writes.
add_dependencies(test_app mivopack)
target_compile_definitions(test_app PRIVATE MIVO_PACK_TOOL_PATH="$<TARGET_FILE:mivopack>")
add_dependencies(test_tools mivoscenes)
target_compile_definitions(test_tools PRIVATE MIVO_SCENE_BUILDER="$<TARGET_FILE:mivoscenes>")
