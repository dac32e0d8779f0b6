# Tests that load the engine's own data (static shaders, the noise picture)
# copy it from the source tree's data folder.
target_compile_definitions(mivo_test_support PUBLIC MIVO_DATA_DIR="${PROJECT_SOURCE_DIR}/data")
