# The post-processing tests draw with the production's effect programs.
target_compile_definitions(test_nodes_post PRIVATE MIVO_POST_PROGRAMS="${PROJECT_SOURCE_DIR}/tools/production/shaders/post")
