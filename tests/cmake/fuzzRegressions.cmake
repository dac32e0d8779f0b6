# The fuzz targets' committed inputs, which the media tests compare with
# what their generators write.
target_compile_definitions(test_media PRIVATE MIVO_FUZZ_REGRESSIONS_DIR="${PROJECT_SOURCE_DIR}/fuzz/regressions")
