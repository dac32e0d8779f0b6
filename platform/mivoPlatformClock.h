#pragma once

#include <cstdint>

// Milliseconds of a monotonic clock, as an unsigned 32-bit tick count that
// wraps like a system tick counter: differences are taken as uint32_t.
uint32_t mivoPlatformTickCount();

// Milliseconds of the same monotonic clock as a 64-bit count that never wraps.
uint64_t mivoPlatformMilliseconds();

// Seconds of the same monotonic clock, at full resolution.
double mivoPlatformSeconds();
