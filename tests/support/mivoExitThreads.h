#pragma once

#include <string>
#include <vector>

// LeakSanitizer checks for leaks at exit with every thread of the process
// stopped and its memory scanned. A thread that still runs then, or one that
// was joined but has not yet left the process, can crash that check, so a
// test program reaches it with its main thread alone.

// Waits while the process's other threads are on their way out (joined, or
// just asked to end, as GLib's idle pool threads are); returns those that
// have not begun to exit after a moment, or that are still there after a
// generous wait, as "name (id)". Only threads started since the check was set
// are counted, and not those GLib starts for GTK and keeps. Empty when none
// is left.
std::vector<std::string> mivoThreadsLeftRunning();

// Called first by the test main. At exit, after every exit handler registered
// later (process-wide objects built during the run, the graphics driver's
// queues) and right before the leak check, waits for the threads ending
// meanwhile to leave (mivoThreadsLeftRunning). A thread left running is named
// on standard error, and the program exits with status 1 instead of running
// the leak check.
void mivoCheckThreadsAtExit();
