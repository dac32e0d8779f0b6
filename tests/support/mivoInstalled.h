#pragma once

#include <gtest/gtest.h>
#include <string>

// What a test needs from the machine that the installation
// (tools/install-deps.sh) puts there: fonts, programs. ./test runs the
// installation first and tells its tests so (MIVO_INSTALLED=1); there a test
// whose prerequisite is missing fails, naming it, since the installation
// should have brought it. A test run by hand without that is skipped, saying
// what is missing.

// Whether the tests run after ./test's installation.
bool mivoInstallationRan();

// Whether the program is on PATH.
bool mivoProgramOnPath(const std::string& program);

// Goes on when `present`; otherwise fails or skips the test as above, naming
// `what` (a test body's statement: it returns from the test).
#define MIVO_NEEDS_INSTALLED(present, what)                                                                            \
    switch (0)                                                                                                         \
    case 0:                                                                                                            \
    default:                                                                                                           \
        if (present)                                                                                                   \
            ;                                                                                                          \
        else if (mivoInstallationRan())                                                                                \
            FAIL() << "missing: " << (what) << " (./test has run tools/install-deps.sh, which installs it)";           \
        else                                                                                                           \
            GTEST_SKIP() << "missing: " << (what) << " (tools/install-deps.sh installs it)"
