# The production's credit runs play in processes of their own on Mesa's no-op
# driver, which leaks what it allocated; those processes read these leak
# suppressions.
target_compile_definitions(test_app PRIVATE MIVO_NO_OP_DRIVER_LEAKS="${PROJECT_SOURCE_DIR}/tools/sanitizer-leaks-noop.supp")
