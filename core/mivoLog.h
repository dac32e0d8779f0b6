#pragma once

#include <string_view>

// The engine log: every line goes to "mivoLog.html" in the working directory, followed by "<br>" and a newline,
// and is echoed to standard error while the console is open. Lines from several threads never interleave.
// A warning or an error is written once, then counted whatever lines come between, keyed by its text less its numbers
// ("cut at 1234 vertices" and "at 1240" are one key; digits in names and paths, "pCube1", "compiledShaders/12.vs",
// are not numbers): a line gives the count once it has been quiet ten seconds, a thousand newer keys push it out, the
// log is flushed or reopened, or the program ends. Other lines repeated over 10,000 times in a row are counted alike.

void logError(std::string_view message);
void logWarning(std::string_view message);
void logInfo(std::string_view message);
// Logs the calling thread's last system error (errno) as an error line.
void logLastError();
// Writes one line exactly as given, under the in-a-row rule; logInfo calls it.
void logLine(std::string_view text);

// The console echo exists only while the application has a console.
void mivoLogSetConsoleOpen(bool open);
bool mivoLogConsoleOpen();

// Writes the counts not yet written and forgets the warnings and errors heard: the next of each is written again.
void mivoLogFlush();

// Writes the counts as mivoLogFlush does and closes the log file; the next line opens "mivoLog.html" anew (emptied)
// in the current working directory. Used when the working directory changes.
void mivoLogReopen();
