#include "platform/mivoPlatformClock.h"

#include <chrono>

namespace
{
// The clock's origin is set on first use; a function-local static is
// initialised once even when two threads ask first.
std::chrono::steady_clock::time_point origin()
{
    static const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    return start;
}
} // namespace

uint32_t mivoPlatformTickCount()
{
    const auto elapsed = std::chrono::steady_clock::now() - origin();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

uint64_t mivoPlatformMilliseconds()
{
    const auto elapsed = std::chrono::steady_clock::now() - origin();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

double mivoPlatformSeconds()
{
    const auto elapsed = std::chrono::steady_clock::now() - origin();
    return std::chrono::duration<double>(elapsed).count();
}
