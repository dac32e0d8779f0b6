#pragma once

#include <string_view>

// The engine log: every line goes to "mivoLog.html" in the working directory,
// followed by "<br>" and a newline, and is echoed to standard error while the
// console is open. Lines from several threads never interleave. A line that
// comes many thousand times in a row is written that many times, then only
// counted: one line "the line above was repeated N more times" follows once a
// different line comes, the log is flushed or reopened, or the program ends.

void logError(std::string_view message);
void logWarning(std::string_view message);
void logInfo(std::string_view message);
// Logs the calling thread's last system error (errno) as an error line.
void logLastError();
// Writes one line exactly as given; the level functions above call it.
void logLine(std::string_view text);

// The console echo exists only while the application has a console.
void mivoLogSetConsoleOpen(bool open);
bool mivoLogConsoleOpen();

// Writes the count of repeated lines not yet written, if any.
void mivoLogFlush();

// Closes the log file; the next line opens "mivoLog.html" anew (emptied) in
// the current working directory. Used when the working directory changes.
void mivoLogReopen();
