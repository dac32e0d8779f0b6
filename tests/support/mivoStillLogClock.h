#pragma once

#include <chrono>

// The log's clock in every test program: it stands still, so that the log's
// ten seconds without a repeat never pass inside a test, however slowly a
// busy machine runs it, and what a test reads of the log follows from the
// test alone. A test of that quiet period sets a clock it moves, and sets
// this one again when it ends.
inline std::chrono::steady_clock::time_point mivoStillLogClock()
{
    return {};
}
