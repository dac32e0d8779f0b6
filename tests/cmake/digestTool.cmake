# The usage table runs the digest tool too.
add_dependencies(test_tools mivodigest)
target_compile_definitions(test_tools PRIVATE MIVO_DIGEST_TOOL="$<TARGET_FILE:mivodigest>")
