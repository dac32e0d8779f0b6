# Golden frames live in the source tree; a failed comparison leaves its
# frame and difference picture in the build tree.
target_compile_definitions(mivo_test_support PUBLIC MIVO_GOLDEN_DIR="${CMAKE_CURRENT_SOURCE_DIR}/goldens"
                                                    MIVO_GOLDEN_FAILURE_DIR="${CMAKE_BINARY_DIR}/golden-failures")
