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
