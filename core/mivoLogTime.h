#pragma once

#include <chrono>

// What the log's counting of warnings and errors knows of time (core/mivoLog.h).

// Begins a frame. A warning or an error heard in an earlier frame comes from one source repeating frame after frame:
// its texts that differ in their numbers are counted with it from then on. The window begins one at each frame.
void mivoLogNewFrame();

// The clock by which the log measures its quiet period: std::chrono::steady_clock unless one is set. A clock set must
// never go back. Setting one writes the counts still open (as mivoLogFlush does); null sets the steady clock again.
using mivoLogClock = std::chrono::steady_clock::time_point (*)();
void mivoLogSetClock(mivoLogClock clock);
