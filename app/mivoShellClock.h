#pragma once

#include <cstdint>

// The clock the timeline and the pause mechanism run on: the low 32 bits of
// the engine's millisecond counter, kept as an int. Differences between two
// readings are taken in unsigned arithmetic, so they stay right across a wrap.
int32_t shellClock();

// Milliseconds from `since` to `now` of the shell clock.
inline int32_t clockDifference(int32_t now, int32_t since)
{
    return static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(since));
}

// Replaces the source of shellClock (tests drive time by hand); null restores
// the engine clock.
using mivoShellClockSource = int32_t (*)();
void setShellClockSource(mivoShellClockSource source);
