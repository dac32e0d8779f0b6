# The platform's window tests are a second X client of their own: they
# destroy a window the program shows, as another program on the desktop may.
pkg_check_modules(XLIB REQUIRED IMPORTED_TARGET x11)
target_link_libraries(test_platform PRIVATE PkgConfig::XLIB)
