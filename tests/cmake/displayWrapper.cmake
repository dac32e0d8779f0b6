# The display wrapper's test runs the player under it, and under the scripts
# that run the wrapper (./play, tools/run-unattended.sh).
target_compile_definitions(test_app PRIVATE MIVO_DISPLAY_WRAPPER="${PROJECT_SOURCE_DIR}/tools/with-display.sh"
                                            MIVO_SCRIPTS_DIR="${PROJECT_SOURCE_DIR}")
