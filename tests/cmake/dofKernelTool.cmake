# The depth-of-field kernel tool is run by the table of whole files.
add_dependencies(test_tools mivodofkernel)
target_compile_definitions(test_tools PRIVATE MIVO_DOF_KERNEL_TOOL="$<TARGET_FILE:mivodofkernel>")
