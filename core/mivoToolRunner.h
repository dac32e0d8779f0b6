#pragma once

#include <string>
#include <vector>

// Running outside tools (the texture converters) and copying files.

// True when a running process has exactly this executable name (at most 263
// characters are compared), without regard to case.
bool isProcessRunning(const std::string& exeName);

// Returns when no process of that name runs, testing every 100 ms.
void waitWhileProcessRuns(const char* exeName);

// Waits for an earlier run of the tool to end, starts directory + exeName
// (exeName alone is looked up on PATH; a directory ends with its own '/') with
// each argument passed as it is, never through a shell, and waits for it to
// end. True when the tool could be started.
bool runToolAndWait(const char* directory, const char* exeName, const std::vector<std::string>& arguments);

// Copies a file in 16000-byte blocks; 0 on success, -1 on failure. The
// destination is replaced only by a whole copy: a source that cannot be read,
// or a copy that cannot be written (logged with the cause), leaves it as it
// was.
int copyFile(const char* source, const char* destination);
