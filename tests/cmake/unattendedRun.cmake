# The player-run fixture runs players under the script that answers their
# message boxes.
target_compile_definitions(mivo_test_support PRIVATE MIVO_UNATTENDED_RUN="${PROJECT_SOURCE_DIR}/tools/run-unattended.sh")
