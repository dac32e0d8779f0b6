# Where the shader templates of the engine and of the test materials are.
target_compile_definitions(mivo_test_support PUBLIC MIVO_SHADER_TEMPLATES_DIR="${PROJECT_SOURCE_DIR}/shaders"
                                                    MIVO_TEST_SHADERS_DIR="${CMAKE_CURRENT_SOURCE_DIR}/support/shaders")
