#pragma once

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <utility>

// The failed assertions the current test has reported so far.
inline int mivoFailuresReported()
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!test)
        return 0;
    int failures = 0;
    for (int part = 0; part < test->result()->total_part_count(); ++part)
        failures += test->result()->GetTestPartResult(part).failed() ? 1 : 0;
    return failures;
}

// What the code prints on standard output while it runs. The capture ends
// however the code ends: a fatal assertion in it ends only the code, and an
// exception leaves standard output as it was. GoogleTest prints a failed
// assertion's message on standard output too: one that fails inside the code
// would be captured and lost with the rest, so the captured text is printed
// again once the capture has ended when the code reported a failure.
// Assertions on the text come after.
template <class Code> std::string mivoCapturedStdout(Code&& code)
{
    struct Capture
    {
        Capture() { ::testing::internal::CaptureStdout(); }
        ~Capture()
        {
            if (!ended)
                ::testing::internal::GetCapturedStdout();
        }
        std::string end()
        {
            ended = true;
            return ::testing::internal::GetCapturedStdout();
        }
        bool ended = false;
    };
    const int failuresBefore = mivoFailuresReported();
    Capture capture;
    std::forward<Code>(code)();
    std::string printed = capture.end();
    if (mivoFailuresReported() > failuresBefore)
    {
        std::printf("[ captured ] a failure was reported while standard output was captured; it printed:\n%s\n",
                    printed.c_str());
        std::fflush(stdout);
    }
    return printed;
}
