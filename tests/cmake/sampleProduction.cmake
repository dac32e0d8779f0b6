# The production tests play the sample production of the source tree's data
# folder, packed by the pack tool as ./play packs it; the scene builder's test
# checks that data folder against what the builder writes.
add_dependencies(test_app mivopack)
target_compile_definitions(test_app PRIVATE MIVO_SAMPLE_PRODUCTION="${PROJECT_SOURCE_DIR}/data"
                                            MIVO_PACK_TOOL_PATH="$<TARGET_FILE:mivopack>")
add_dependencies(test_tools mivoscenes)
target_compile_definitions(test_tools PRIVATE MIVO_SAMPLE_PRODUCTION="${PROJECT_SOURCE_DIR}/data"
                                              MIVO_SCENE_BUILDER="$<TARGET_FILE:mivoscenes>")
