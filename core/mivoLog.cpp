#include "core/mivoLog.h"

#include "core/mivoStaticObject.h"
#include "platform/mivoPlatformLog.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace
{
constexpr const char* kLogFileName = "mivoLog.html";
constexpr const char* kEngineName = "mivoEngine v2.8";

struct LogState
{
    std::mutex mutex;
    std::FILE* file = nullptr;
    bool fileTried = false;
    bool consoleOpen = false;
};

// Never destroyed, so objects destroyed at exit can still log.
LogState& state()
{
    static LogState* s = new LogState;
    return *s;
}

MIVO_STATIC_OBJECT(s_logState, kMivoStaticLog, [] { state(); });

void platformLine(mivoPlatformLogLevel level, std::string_view message);

// What platform/ reports lands in this log from before the entry on.
[[maybe_unused]] const bool s_platformLinesLogged = (mivoPlatformSetLogSink(&platformLine), true);

void writeLevel(const char* level, std::string_view message)
{
    std::string line;
    line.reserve(32 + message.size());
    line.append(kEngineName).append(level).append(message);
    logLine(line);
}
} // namespace

void logLine(std::string_view text)
{
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.fileTried)
    {
        // A log that cannot be opened leaves the console echo alone.
        s.file = std::fopen(kLogFileName, "wb");
        s.fileTried = true;
    }
    if (s.file)
    {
        std::fwrite(text.data(), 1, text.size(), s.file);
        std::fputs("<br>\n", s.file);
        std::fflush(s.file);
    }
    if (s.consoleOpen)
    {
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fputc('\n', stderr);
        std::fflush(stderr);
    }
}

void logError(std::string_view message) { writeLevel(" ERROR: ", message); }
void logWarning(std::string_view message) { writeLevel(" WARNING: ", message); }
void logInfo(std::string_view message) { writeLevel(": ", message); }

namespace
{
void platformLine(mivoPlatformLogLevel level, std::string_view message)
{
    switch (level)
    {
    case mivoPlatformLogLevel::kError:
        logError(message);
        break;
    case mivoPlatformLogLevel::kWarning:
        logWarning(message);
        break;
    default:
        logInfo(message);
        break;
    }
}
} // namespace

void logLastError()
{
    const int error = errno;
    logError(std::strerror(error));
}

void mivoLogSetConsoleOpen(bool open)
{
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    s.consoleOpen = open;
}

bool mivoLogConsoleOpen()
{
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    return s.consoleOpen;
}

void mivoLogReopen()
{
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    if (s.file)
        std::fclose(s.file);
    s.file = nullptr;
    s.fileTried = false;
}
