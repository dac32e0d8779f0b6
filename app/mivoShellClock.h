#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The clock the timeline and the pause mechanism run on: the low 32 bits of
// the engine's millisecond counter, kept as an int. Differences between two
// readings are taken in unsigned arithmetic, so they stay right across a wrap.
int32_t shellClock();

// Milliseconds from `since` to `now` of the shell clock.
inline int32_t clockDifference(int32_t now, int32_t since)
{
    return static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(since));
}

// A time the platform gives (mivoPlatformTickCount's: a platform event's, a
// latched press's) on the shell clock: the same reading, both being the low
// 32 bits of the engine's millisecond counter. No time stays none. A test
// that sets a clock source gives its events times on that source's scale.
std::optional<int32_t> shellClockAt(std::optional<uint32_t> platformTime);

// A duration in milliseconds as the load and unload logs give it: seconds,
// as a float in the stream's default format.
std::string secondsText(int64_t ms);

// Replaces the source of shellClock (tests drive time by hand); null restores
// the engine clock.
using mivoShellClockSource = int32_t (*)();
void setShellClockSource(mivoShellClockSource source);
