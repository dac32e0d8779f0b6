#pragma once

#include "platform/mivoPlatformQuitSignal.h"

// Watches SIGINT and SIGTERM for the life of a test, as the player's main
// does, and gives them back their handling at the end.
struct mivoQuitSignalWatch
{
    mivoQuitSignalWatch() { mivoPlatformWatchQuitSignals(); }
    ~mivoQuitSignalWatch() { mivoPlatformStopWatchingQuitSignals(); }
    mivoQuitSignalWatch(const mivoQuitSignalWatch&) = delete;
    mivoQuitSignalWatch& operator=(const mivoQuitSignalWatch&) = delete;
};
