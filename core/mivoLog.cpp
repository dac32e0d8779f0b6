#include "core/mivoLog.h"

#include "core/mivoLogFileLines.h"
#include "core/mivoLogTime.h"
#include "core/mivoStartErrors.h"
#include "core/mivoStaticObject.h"
#include "platform/mivoPlatformLog.h"
#include "platform/mivoPlatformLogFile.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
constexpr const char* kLogFileName = "mivoLog.html";
constexpr const char* kEngineName = "mivoEngine v2.8";

// How long the log's closing lines wait for the lock when the process is
// about to end at once, by a signal. A thread stuck while it holds the lock
// (its echo blocked on a pipe nobody reads) must not keep the process from
// ending: the closing lines are then left out.
constexpr std::chrono::seconds kClosingWait{1};

// A line written back to back this many times is written in full; further
// repeats are only counted, and one line gives their number once a different
// line comes, the log is flushed or reopened, or the program ends. Ordinary
// runs of repeated plain lines (one per undeleted resource, say) stay whole.
constexpr uint64_t kRepeatsWrittenInFull = 10000;

// Diagnostics the log remembers at once. A new one beyond them pushes out the
// one heard from longest ago, whose count is then written.
constexpr size_t kMaxDiagnostics = 1000;
// A diagnostic not heard from for this long has stopped repeating: its count
// is written and a later occurrence is written in full again.
constexpr std::chrono::seconds kQuietPeriod{10};
// Texts of one key (differing in their numbers only) written in full within
// the quiet period; later ones are counted with the first.
constexpr size_t kTextsWrittenPerKey = 4;
// The message quoted in a count line is cut to this many characters.
constexpr size_t kCountedMessageShown = 200;
// A key longer than this keeps its start and a digest of the rest.
constexpr size_t kLongKey = 512;
// Lines held for a console not yet known: a start logs a few dozen at most.
constexpr size_t kMaxHeldLines = 1000;

using Clock = std::chrono::steady_clock;

// One diagnostic key heard since its first occurrence was written.
struct Diagnostic
{
    std::string key;
    // The first occurrence's level ("error" or "warning") and message, cut
    // for the count line.
    const char* level = "";
    std::string shownMessage;
    // Digests of the lines written in full, the first one first.
    std::vector<size_t> writtenLines;
    // Occurrences since the first, none of them written.
    uint64_t unwritten = 0;
    // Whether one of them differed from the first in its numbers.
    bool numbersVaried = false;
    Clock::time_point lastHeard;
    // The frame of its latest occurrence.
    uint64_t lastFrame = 0;
    // The number of its first occurrence among all diagnostics.
    uint64_t firstHeardOrder = 0;
};

// The diagnostics heard from longest ago first: the quiet and the oldest are
// found at the front.
using DiagnosticList = std::list<Diagnostic>;

struct LogState
{
    std::timed_mutex mutex;
    mivoPlatformLogFile file;
    bool fileTried = false;
    // No file is ever opened: the warnings and errors go to standard error
    // alone, and lines of information nowhere.
    bool noFile = false;
    // The name of the file the lines are written to; empty while none is.
    std::string fileName;
    // The file's and the console's forms of the line being written, kept to
    // reuse their memory.
    std::string fileLine;
    std::string consoleLine;
    bool consoleOpen = false;
    // Until the console is first opened or closed, the lines written are
    // held to be echoed if it opens: those logged before the settings that
    // say whether there is a console have been read. The first lines only,
    // and how many more came.
    bool consoleKnown = false;
    std::vector<std::string> heldForConsole;
    uint64_t heldLeftOut = 0;
    // The line being written that standard error is told apart, never
    // echoed; empty while there is none.
    std::string toldApart;
    // The latest line, how many times in a row it came, and how many of
    // those were not written.
    std::string lastLine;
    uint64_t repeats = 0;
    uint64_t unwrittenRepeats = 0;
    // The diagnostics written so far, in the order last heard, and by key.
    DiagnosticList diagnostics;
    std::unordered_map<std::string_view, DiagnosticList::iterator> diagnosticsByKey;
    uint64_t diagnosticsHeard = 0;
    // The clock of the quiet period; null for the steady clock.
    mivoLogClock clock = nullptr;
    // The frames begun so far.
    uint64_t frame = 0;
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

// Characters that end a word of a diagnostic. Slashes, dots, brackets,
// underscores and hyphens do not: a word with them is a name or a path, and
// the digits in it ("pCube1", "compiledShaders/12.vs", "uv[3]") belong to it.
bool separatesWords(char c)
{
    switch (c)
    {
    case ' ':
    case '\t':
    case '\n':
    case '\r':
    case '"':
    case '\'':
    case ',':
    case ';':
    case ':':
    case '(':
    case ')':
    case '{':
    case '}':
    case '<':
    case '>':
    case '=':
    case '!':
    case '?':
    case '%':
        return true;
    default:
        return false;
    }
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool equalsIgnoringCase(std::string_view word, std::string_view lower)
{
    if (word.size() != lower.size())
        return false;
    for (size_t i = 0; i < word.size(); ++i)
        if ((word[i] | 0x20) != lower[i])
            return false;
    return true;
}

// A word that is a number and nothing else: a sign, digits with a decimal
// point and an exponent, or NaN and the infinities as values are written.
bool isNumber(std::string_view word)
{
    size_t at = 0;
    if (at < word.size() && (word[at] == '-' || word[at] == '+'))
        ++at;
    const std::string_view unsignedWord = word.substr(at);
    if (equalsIgnoringCase(unsignedWord, "nan") || equalsIgnoringCase(unsignedWord, "inf") ||
        equalsIgnoringCase(unsignedWord, "infinity"))
        return true;
    size_t digits = 0;
    while (at < word.size() && isDigit(word[at]))
        ++at, ++digits;
    if (at < word.size() && word[at] == '.')
    {
        ++at;
        while (at < word.size() && isDigit(word[at]))
            ++at, ++digits;
    }
    if (digits == 0)
        return false;
    if (at < word.size() && (word[at] == 'e' || word[at] == 'E'))
    {
        ++at;
        if (at < word.size() && (word[at] == '-' || word[at] == '+'))
            ++at;
        const size_t exponentStart = at;
        while (at < word.size() && isDigit(word[at]))
            ++at;
        if (at == exponentStart)
            return false;
    }
    return at == word.size();
}

// The diagnostic's key: its line with every number taken out, so that one
// complaint whose numbers change from frame to frame is one key, while
// complaints about different nodes, files or attributes stay apart.
std::string keyOf(std::string_view line)
{
    std::string key;
    key.reserve(std::min(line.size(), kLongKey) + 16);
    size_t at = 0;
    while (at < line.size())
    {
        if (separatesWords(line[at]))
        {
            key.push_back(line[at++]);
            continue;
        }
        const size_t start = at;
        while (at < line.size() && !separatesWords(line[at]))
            ++at;
        const std::string_view word = line.substr(start, at - start);
        if (isNumber(word))
            key.push_back('\x01');
        else
            key.append(word);
    }
    if (key.size() > kLongKey)
    {
        const size_t digest = std::hash<std::string>()(key);
        key.resize(kLongKey);
        key.append(std::to_string(digest));
    }
    return key;
}

void writeLevel(const char* level, std::string_view message)
{
    std::string line;
    line.reserve(32 + message.size());
    line.append(kEngineName).append(level).append(message);
    logLine(line);
}

// A file named to the user: where it lies, whatever the working folder.
std::string shownPath(const std::string& name)
{
    std::error_code error;
    const std::filesystem::path path = std::filesystem::absolute(name, error);
    return error ? name : path.string();
}

// Says on standard error, whatever the console, what the log file cannot be:
// the log cannot say it.
void tellStandardError(const std::string& line)
{
    [[maybe_unused]] const int error = mivoPlatformWriteStandardError(line + "\n");
}

void tellUnwritable(const std::string& name, int error)
{
    tellStandardError(std::string(kEngineName) + " ERROR: cannot write the log file " + shownPath(name) + ": " +
                      std::strerror(error) + "; going on without it");
}

// Writes the text as one line of the file, if one is written; a file that
// fails is named on standard error, once, and written no more (its lock is
// kept: another player's start would empty what it holds). The caller holds
// the lock.
void writeFileLine(LogState& s, std::string_view text)
{
    if (s.fileName.empty())
        return;
    s.fileLine.clear();
    mivoAppendLogFileLine(s.fileLine, text);
    if (const int error = s.file.write(s.fileLine); error != 0)
    {
        tellUnwritable(s.fileName, error);
        s.fileName.clear();
    }
}

// Names the log's file where whoever started the program asked for it;
// standard error is told when it cannot be.
void tellFileName(const std::string& name)
{
    const std::string path = mivoPlatformLogNameFile();
    if (path.empty())
        return;
    if (const int error = mivoPlatformWriteSmallFile(path, name + "\n"); error != 0)
        tellStandardError(std::string(kEngineName) + " ERROR: cannot name the log file in " + shownPath(path) + ": " +
                          std::strerror(error));
}

// Opens the log file in the working folder. One that another running player
// writes is left to it: this process writes a log of its own beside it,
// named with its process id, and says so on standard error. The caller
// holds the lock.
void openFile(LogState& s)
{
    s.fileTried = true;
    if (s.noFile)
        return;
    const int error = s.file.open(kLogFileName);
    if (error == 0)
    {
        s.fileName = kLogFileName;
        tellFileName(s.fileName);
        return;
    }
    if (error != EWOULDBLOCK)
    {
        tellUnwritable(kLogFileName, error);
        return;
    }
    const std::string own = "mivoLog-" + std::to_string(mivoPlatformProcessId()) + ".html";
    std::string notice = std::string(kEngineName) + " WARNING: " + shownPath(kLogFileName) +
                         " is the log of another running player; this player's log is ";
    if (const int ownError = s.file.open(own); ownError != 0)
    {
        tellStandardError(notice + "not written either (" + shownPath(own) + ": " + std::strerror(ownError) + ")");
        return;
    }
    s.fileName = own;
    tellFileName(s.fileName);
    notice += shownPath(own);
    tellStandardError(notice);
    writeFileLine(s, notice);
}

// Echoes the line to the console. A console that has gone (a closed pipe, a
// lost terminal) is echoed to no more, and the log says so once. The caller
// holds the lock.
void echoLine(LogState& s, std::string_view text)
{
    s.consoleLine.assign(text).push_back('\n');
    const int error = mivoPlatformWriteStandardError(s.consoleLine);
    if (error == 0)
        return;
    s.consoleOpen = false;
    writeFileLine(s, std::string(kEngineName) + ": the console is gone (" + std::strerror(error) +
                         "): log lines are no longer echoed to standard error");
}

// Keeps the line for a console that may open; the caller holds the lock.
void holdForConsole(LogState& s, std::string_view text)
{
    if (text == s.toldApart)
        return;
    if (s.heldForConsole.size() < kMaxHeldLines)
        s.heldForConsole.emplace_back(text);
    else
        ++s.heldLeftOut;
}

// Writes one line to the file and the console; the caller holds the lock.
void writeLine(LogState& s, std::string_view text)
{
    if (!s.fileTried)
        openFile(s);
    writeFileLine(s, text);
    if (s.consoleOpen)
        echoLine(s, text);
    else if (!s.consoleKnown)
        holdForConsole(s, text);
}

// The console is known from now on: an open one is first echoed the lines
// held for it, in order. True when it was echoed every line written so far.
// The caller holds the lock.
bool echoHeldLines(LogState& s)
{
    const bool first = !s.consoleKnown;
    s.consoleKnown = true;
    std::vector<std::string> held;
    held.swap(s.heldForConsole);
    const uint64_t leftOut = s.heldLeftOut;
    s.heldLeftOut = 0;
    if (!first || !s.consoleOpen)
        return false;
    for (const std::string& line : held)
        if (s.consoleOpen)
            echoLine(s, line);
    if (leftOut != 0 && s.consoleOpen)
        echoLine(s, std::string(kEngineName) + ": " + std::to_string(leftOut) +
                        " more lines logged before the console opened are in the log file only");
    return leftOut == 0;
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

// Writes a line under the in-a-row rule; the caller holds the lock.
void writeCounted(LogState& s, std::string_view text)
{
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

// Writes how many more times a diagnostic came, if it did; the caller holds
// the lock.
void writeDiagnosticCount(LogState& s, const Diagnostic& diagnostic)
{
    if (diagnostic.unwritten == 0)
        return;
    std::string line = std::string(kEngineName) + ": the " + diagnostic.level + " \"" + diagnostic.shownMessage +
                       "\" came " + std::to_string(diagnostic.unwritten) + " more times";
    if (diagnostic.numbersVaried)
        line.append(", its numbers varying");
    writeCounted(s, line);
}

// Writes the diagnostic's count and forgets it; the caller holds the lock.
void endDiagnostic(LogState& s, DiagnosticList::iterator diagnostic)
{
    writeDiagnosticCount(s, *diagnostic);
    s.diagnosticsByKey.erase(diagnostic->key);
    s.diagnostics.erase(diagnostic);
}

// The time by the log's clock; the caller holds the lock.
Clock::time_point timeNow(const LogState& s)
{
    return s.clock ? s.clock() : Clock::now();
}

// Writes the counts of the diagnostics not heard from for the quiet period
// and forgets them; the caller holds the lock.
void endQuietDiagnostics(LogState& s, Clock::time_point now)
{
    while (!s.diagnostics.empty() && now - s.diagnostics.front().lastHeard >= kQuietPeriod)
        endDiagnostic(s, s.diagnostics.begin());
}

// Writes the counts of every diagnostic, in the order they first came, and
// forgets them all; the caller holds the lock.
void endDiagnostics(LogState& s)
{
    std::vector<const Diagnostic*> counted;
    for (const Diagnostic& diagnostic : s.diagnostics)
        if (diagnostic.unwritten != 0)
            counted.push_back(&diagnostic);
    std::sort(counted.begin(), counted.end(),
              [](const Diagnostic* a, const Diagnostic* b) { return a->firstHeardOrder < b->firstHeardOrder; });
    for (const Diagnostic* diagnostic : counted)
        writeDiagnosticCount(s, *diagnostic);
    s.diagnosticsByKey.clear();
    s.diagnostics.clear();
}

// Writes every count still open: the run of a line in a row, the
// diagnostics' counts, and the run their count lines may end in; the caller
// holds the lock.
void endCounts(LogState& s)
{
    endRepeats(s);
    endDiagnostics(s);
    endRepeats(s);
}

// The start of a message as a count line quotes it: its first line, cut.
std::string shownMessage(std::string_view message)
{
    const size_t end = std::min({message.find('\n'), message.find('\r'), kCountedMessageShown});
    if (end >= message.size())
        return std::string(message);
    return std::string(message.substr(0, end)) + "...";
}

// Writes a warning or an error the first time its text comes and only counts
// it afterwards. A text of a known key that differs in its numbers is a
// report of its own and written too, unless its key is one source repeating:
// heard in an earlier frame, or its handful of texts written already. The
// caller holds the lock.
void writeDiagnostic(LogState& s, const char* level, const char* levelName, std::string_view message)
{
    std::string line;
    line.reserve(32 + message.size());
    line.append(kEngineName).append(level).append(message);
    std::string key = keyOf(line);
    const size_t lineDigest = std::hash<std::string>()(line);

    const Clock::time_point heard = timeNow(s);
    endQuietDiagnostics(s, heard);
    const auto found = s.diagnosticsByKey.find(key);
    if (found != s.diagnosticsByKey.end())
    {
        const DiagnosticList::iterator entry = found->second;
        Diagnostic& diagnostic = *entry;
        const bool written = std::find(diagnostic.writtenLines.begin(), diagnostic.writtenLines.end(), lineDigest) !=
                             diagnostic.writtenLines.end();
        if (written || diagnostic.lastFrame != s.frame || diagnostic.writtenLines.size() >= kTextsWrittenPerKey)
        {
            ++diagnostic.unwritten;
            diagnostic.numbersVaried = diagnostic.numbersVaried || lineDigest != diagnostic.writtenLines.front();
        }
        else
        {
            writeCounted(s, line);
            diagnostic.writtenLines.push_back(lineDigest);
        }
        diagnostic.lastHeard = heard;
        diagnostic.lastFrame = s.frame;
        s.diagnostics.splice(s.diagnostics.end(), s.diagnostics, entry);
        return;
    }
    if (s.diagnostics.size() >= kMaxDiagnostics)
        endDiagnostic(s, s.diagnostics.begin());
    writeCounted(s, line);
    Diagnostic& diagnostic = s.diagnostics.emplace_back();
    diagnostic.key = std::move(key);
    diagnostic.level = levelName;
    diagnostic.shownMessage = shownMessage(message);
    diagnostic.writtenLines.push_back(lineDigest);
    diagnostic.lastHeard = heard;
    diagnostic.lastFrame = s.frame;
    diagnostic.firstHeardOrder = ++s.diagnosticsHeard;
    s.diagnosticsByKey.emplace(diagnostic.key, std::prev(s.diagnostics.end()));
}

void logDiagnostic(const char* level, const char* levelName, std::string_view message)
{
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    writeDiagnostic(s, level, levelName, message);
}

// The process is about to end at once, by a signal: writes the error that
// ends it, if any, and the counts still open. Without the lock within the
// closing wait, nothing: the process ends all the same.
bool closeLog(std::string_view error)
{
    LogState& s = state();
    const std::unique_lock lock(s.mutex, kClosingWait);
    if (!lock.owns_lock())
        return false;
    if (!error.empty())
        writeDiagnostic(s, " ERROR: ", "error", error);
    endCounts(s);
    return s.consoleOpen;
}

[[maybe_unused]] const bool s_closingLinesWritten = (mivoPlatformSetLogClose(&closeLog), true);

// Built before every other static object of the program and so destroyed
// after them: counts still open at exit are written.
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
    if (!s.diagnostics.empty())
        endQuietDiagnostics(s, timeNow(s));
    writeCounted(s, text);
}

void mivoLogNewFrame()
{
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    ++s.frame;
}

void mivoLogSetClock(mivoLogClock clock)
{
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    // The times heard so far were read from the other clock.
    endCounts(s);
    s.clock = clock;
}

void mivoLogFlush()
{
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    endCounts(s);
}

namespace
{
thread_local mivoLogReports t_reports;
} // namespace

void logError(std::string_view message)
{
    ++t_reports.errors;
    logDiagnostic(" ERROR: ", "error", message);
    mivoStartErrorLogged(message);
}
void logMissingFile(std::string_view message)
{
    ++t_reports.errors;
    logDiagnostic(" ERROR: ", "error", message);
    mivoStartErrorLogged(message, true);
}
void logWarning(std::string_view message)
{
    ++t_reports.warnings;
    logDiagnostic(" WARNING: ", "warning", message);
}
void logWarningOnStandardError(std::string_view message)
{
    ++t_reports.warnings;
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    if (s.consoleOpen)
    {
        writeDiagnostic(s, " WARNING: ", "warning", message);
        return;
    }
    s.toldApart.assign(kEngineName).append(" WARNING: ").append(message);
    writeDiagnostic(s, " WARNING: ", "warning", message);
    s.toldApart.clear();
    tellStandardError("WARNING: " + std::string(message));
}
mivoLogReports mivoLogThreadReports()
{
    return t_reports;
}
void logInfo(std::string_view message)
{
    {
        LogState& s = state();
        std::lock_guard lock(s.mutex);
        if (s.noFile)
            return;
    }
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
    case mivoPlatformLogLevel::kShownWarning:
        logWarningOnStandardError(message);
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
    bool shownAll = false;
    {
        LogState& s = state();
        std::lock_guard lock(s.mutex);
        // Repeats are counted where their line was shown.
        endRepeats(s);
        s.consoleOpen = open;
        shownAll = echoHeldLines(s);
    }
    // The errors a failed start would name have just been shown.
    if (shownAll)
        mivoStartErrorsShown();
}

void mivoLogHoldForConsole()
{
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    s.consoleKnown = false;
    s.heldForConsole.clear();
    s.heldLeftOut = 0;
}

void mivoLogToStandardErrorOnly()
{
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    endRepeats(s);
    s.noFile = true;
    s.file.close();
    s.fileName.clear();
    s.consoleOpen = true;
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
    endCounts(s);
    s.file.close();
    s.fileName.clear();
    s.fileTried = false;
    // The lines of the new file are not held for a console.
    s.consoleKnown = true;
    std::vector<std::string>().swap(s.heldForConsole);
    s.heldLeftOut = 0;
}

std::string mivoLogFileName()
{
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    return s.fileName;
}
