#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The engine log: every line goes to "mivoLog.html" in the working directory, escaped for HTML and followed by
// "<br>" and a newline (core/mivoLogFileLines.h), and is echoed as it is to standard error while the console is open.
// Lines from several threads never interleave. A warning or an error is written the first time its text comes, then
// counted whatever lines come between; texts differing only in numbers (not digits of names, "pCube1") are each written
// until the report repeats (in an earlier frame, or four written: core/mivoLogTime.h), then counted. A count line comes
// after ten quiet seconds, when a thousand newer reports push it out, at flush, reopen or exit, and before an end by a
// signal (platform/mivoPlatformLog.h). Other lines over 10,000 in a row are counted alike.
//
// The file is held for the process that writes it: a second player started in the same folder leaves it alone and
// writes "mivoLog-<pid>.html" beside it. The name of the file written is written to the file the environment variable
// MIVO_LOG_NAME_FILE names, when it is set: a script learns so which log its program wrote. A log file that cannot be
// opened or written is named once on standard error, with the system's cause, and the program goes on without it. A
// console that has gone (a closed pipe, a lost terminal) is echoed to no more, and the log says so once.

void logError(std::string_view message);
// An error whose cause is a file that is not there: a failed start may name
// what should have held it (core/mivoStartErrors.h).
void logMissingFile(std::string_view message);
void logWarning(std::string_view message);
// A warning a user must see even when the log is not read: standard error is
// told it too ("WARNING: " and the message), unless the console echoes it.
void logWarningOnStandardError(std::string_view message);
void logInfo(std::string_view message);
// Logs the calling thread's last system error (errno) as an error line.
void logLastError();
// Writes one line exactly as given, under the in-a-row rule; logInfo calls it.
void logLine(std::string_view text);

// How many errors and warnings the calling thread has logged, written or counted: a caller compares two readings to
// learn whether what it called in between reported a problem.
struct mivoLogReports
{
    uint64_t errors = 0;
    uint64_t warnings = 0;
};
mivoLogReports mivoLogThreadReports();

// The console echo exists only while the application has a console. The first call says whether there is one: the
// lines written before it (a start's lines before its settings are read) are held, and echoed first, in order, when it
// opens the console. A reopened log holds none.
void mivoLogSetConsoleOpen(bool open);
bool mivoLogConsoleOpen();
// As at the program's start: the lines from now on are held until the console is next opened or closed. For tests,
// whose fixture reopens the log.
void mivoLogHoldForConsole();

// A program that keeps no log file, as a command-line tool: from now on its warnings and errors go to standard error
// alone, each once, its lines of information are left out, and no file is opened in the working directory, whatever it
// becomes.
void mivoLogToStandardErrorOnly();

// Writes the counts not yet written and forgets the warnings and errors heard: the next of each is written again.
void mivoLogFlush();

// Writes the counts as mivoLogFlush does and closes the log file; the next line opens "mivoLog.html" anew (emptied)
// in the current working directory. Used when the working directory changes.
void mivoLogReopen();

// The log file the lines are written to, relative to the working directory: "mivoLog.html", or "mivoLog-<pid>.html"
// while another running player holds that one. Empty while none is: before the first line, or when it could not be
// opened or written (which standard error was told).
std::string mivoLogFileName();
