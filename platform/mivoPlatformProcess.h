#pragma once

#include <string>
#include <vector>

// Running programs on Linux: the process list comes from /proc, and programs
// start through posix_spawn with an argument vector, never through a shell.

// True when a live process (not a zombie) has exactly this executable name,
// compared without regard to ASCII case. A process's names are its command
// name, the last part of its first argument and of its executable's path.
bool mivoPlatformProcessRunning(const std::string& name);

// Starts a program with the given arguments (arguments[0] is the program's
// own name). With searchPath the program is looked up on PATH unless it holds
// a '/'. Returns the child's id, or -1 with errno set.
int mivoPlatformSpawn(const std::string& program, const std::vector<std::string>& arguments, bool searchPath);

// Waits until the child ends; returns its exit status, or -1 when it did not
// exit normally or was not our child.
int mivoPlatformWaitForChild(int pid);
