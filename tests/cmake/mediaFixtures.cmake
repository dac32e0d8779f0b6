# Small files made by common tools (ImageMagick, LAME), which the media tests
# read to check that the engine agrees with them.
target_compile_definitions(mivo_test_support PUBLIC MIVO_MEDIA_FIXTURES_DIR="${CMAKE_CURRENT_SOURCE_DIR}/media/fixtures")
