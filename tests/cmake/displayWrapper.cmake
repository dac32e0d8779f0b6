# The display wrapper's test runs the player under it.
target_compile_definitions(test_app PRIVATE MIVO_DISPLAY_WRAPPER="${PROJECT_SOURCE_DIR}/tools/with-display.sh")
