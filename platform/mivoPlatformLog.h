#pragma once

#include <string_view>

// How platform/ reports what goes wrong without reaching up into the engine:
// each line goes to the sink the engine's log installs (core/mivoLog.cpp does
// so before the entry runs), or to standard error while none is installed.
enum class mivoPlatformLogLevel
{
    kError,
    kWarning,
    kInfo,
    // A warning for the viewer where the program was started from: on
    // standard error too, unless the log's console echoes it there already.
    kShownWarning,
};

using mivoPlatformLogSink = void (*)(mivoPlatformLogLevel level, std::string_view message);

void mivoPlatformLog(mivoPlatformLogLevel level, std::string_view message);
inline void mivoPlatformLogError(std::string_view message)
{
    mivoPlatformLog(mivoPlatformLogLevel::kError, message);
}
inline void mivoPlatformLogWarning(std::string_view message)
{
    mivoPlatformLog(mivoPlatformLogLevel::kWarning, message);
}
inline void mivoPlatformLogInfo(std::string_view message)
{
    mivoPlatformLog(mivoPlatformLogLevel::kInfo, message);
}
// Null sends the lines to standard error again.
void mivoPlatformSetLogSink(mivoPlatformLogSink sink);

// What the engine's log does when the process is about to end at once, by a
// signal (platform/mivoPlatformQuitSignal.h), where no destructor runs: it
// writes `error` (when not empty) and the lines it still owes, its counts.
// It runs on whichever thread ends the process, maybe while another thread
// is stuck, so it never waits without bound. core/mivoLog.cpp installs it
// with the sink. It answers whether `error` was shown on standard error too
// (the log's console echo).
using mivoPlatformLogClose = bool (*)(std::string_view error);
// Null leaves only `error`, written to standard error.
void mivoPlatformSetLogClose(mivoPlatformLogClose close);
// Called right before the process ends at once. True when `error` is on
// standard error already, so a caller that shows it there need not.
bool mivoPlatformCloseLog(std::string_view error);
