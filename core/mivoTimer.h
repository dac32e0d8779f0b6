#pragma once

#include <cstdint>

// The engine's clock: milliseconds of a monotonic counter with an arbitrary
// zero point, so callers work with differences. Safe to call first from any
// thread (the pack unpacker reads it on its own thread).
uint64_t getTimeMilliseconds();
