/*
 * Passes each log line to an installed sink, or to standard error without one. A separate close
 * handler gets the last error before the process ends. Both are atomic function pointers that can
 * be swapped at run time.
 */
#include "platform/mivoPlatformLog.h"

#include <atomic>
#include <cstdio>

namespace
{
// Constant-initialised: a sink installed while other objects are still being
// built before the entry is never overwritten.
std::atomic<mivoPlatformLogSink> s_sink{nullptr};
std::atomic<mivoPlatformLogClose> s_close{nullptr};

const char* levelText(mivoPlatformLogLevel level)
{
    switch (level)
    {
    case mivoPlatformLogLevel::kError:
        return "ERROR: ";
    case mivoPlatformLogLevel::kWarning:
    case mivoPlatformLogLevel::kShownWarning:
        return "WARNING: ";
    default:
        return "";
    }
}

void writeToStandardError(mivoPlatformLogLevel level, std::string_view message)
{
    // The view need not end in a null character, so its length is given as the precision.
    std::fprintf(stderr, "%s%.*s\n", levelText(level), static_cast<int>(message.size()), message.data());
}
} // namespace

void mivoPlatformLog(mivoPlatformLogLevel level, std::string_view message)
{
    // Loaded once, so the pointer tested is the one called even if another thread replaces it.
    if (mivoPlatformLogSink sink = s_sink.load(std::memory_order_acquire))
    {
        sink(level, message);
        return;
    }
    writeToStandardError(level, message);
}

void mivoPlatformSetLogSink(mivoPlatformLogSink sink)
{
    s_sink.store(sink, std::memory_order_release);
}

void mivoPlatformSetLogClose(mivoPlatformLogClose close)
{
    s_close.store(close, std::memory_order_release);
}

bool mivoPlatformCloseLog(std::string_view error)
{
    if (mivoPlatformLogClose close = s_close.load(std::memory_order_acquire))
        return close(error);
    if (!error.empty())
        writeToStandardError(mivoPlatformLogLevel::kError, error);
    // Also true for an empty error, as nothing is left to show.
    return true;
}
