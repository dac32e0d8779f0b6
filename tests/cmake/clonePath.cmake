# The test of the clone path check configures copies of the project files.
target_compile_definitions(test_tools PRIVATE MIVO_SOURCE_ROOT="${PROJECT_SOURCE_DIR}")
