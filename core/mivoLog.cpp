#include "core/mivoLog.h"

#include "core/mivoStaticObject.h"
#include "platform/mivoPlatformLog.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace
{
constexpr const char* kLogFileName = "mivoLog.html";
constexpr const char* kEngineName = "mivoEngine v2.8";

// A line written back to back this many times is written in full; further
// repeats are only counted, and one line gives their number once a different
// line comes, the log is flushed or reopened, or the program ends. A node
// that logs the same complaint for every row of a huge grid then costs the
// disk a few megabytes, not gigabytes, while ordinary runs of repeated
// reports (one per undeleted resource, say) stay whole.
constexpr uint64_t kRepeatsWrittenInFull = 10000;

struct LogState
{
    std::mutex mutex;
    std::FILE* file = nullptr;
    bool fileTried = false;
    bool consoleOpen = false;
    // The latest line, how many times in a row it came, and how many of
    // those were not written.
    std::string lastLine;
    uint64_t repeats = 0;
    uint64_t unwrittenRepeats = 0;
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

// Writes one line to the file and the console; the caller holds the lock.
void writeLine(LogState& s, std::string_view text)
{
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

// Writes the number of repeats left unwritten, if any, and forgets the
// latest line; the caller holds the lock.
void endRepeats(LogState& s)
{
    if (s.unwrittenRepeats != 0)
        writeLine(s, std::string(kEngineName) + ": the line above was repeated " + std::to_string(s.unwrittenRepeats) +
                         " more times");
    s.lastLine.clear();
    s.repeats = 0;
    s.unwrittenRepeats = 0;
}

// Built before every other static object of the program and so destroyed
// after them: a run of repeats still open at exit gets its count written.
struct RepeatsAtExit
{
    ~RepeatsAtExit() { mivoLogFlush(); }
};
[[gnu::init_priority(MIVO_STATIC_PRIORITY_BASE)]] const RepeatsAtExit s_repeatsAtExit;
} // namespace

void logLine(std::string_view text)
{
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    if (s.repeats != 0 && text == s.lastLine)
    {
        if (++s.repeats > kRepeatsWrittenInFull)
        {
            ++s.unwrittenRepeats;
            return;
        }
    }
    else
    {
        endRepeats(s);
        s.lastLine.assign(text);
        s.repeats = 1;
    }
    writeLine(s, text);
}

void mivoLogFlush()
{
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    endRepeats(s);
}

void logError(std::string_view message)
{
    writeLevel(" ERROR: ", message);
}
void logWarning(std::string_view message)
{
    writeLevel(" WARNING: ", message);
}
void logInfo(std::string_view message)
{
    writeLevel(": ", message);
}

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
    // Repeats are counted where their line was shown.
    endRepeats(s);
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
    endRepeats(s);
    if (s.file)
        std::fclose(s.file);
    s.file = nullptr;
    s.fileTried = false;
}
