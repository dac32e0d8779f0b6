# The log's tests read the log file back through libxml2's HTML parser, as a
# browser would read it.
pkg_check_modules(LIBXML2 REQUIRED IMPORTED_TARGET libxml-2.0)
target_link_libraries(test_core PRIVATE PkgConfig::LIBXML2)
