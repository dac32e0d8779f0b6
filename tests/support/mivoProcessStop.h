#pragma once

// Stops the test's process with SIGSTOP, as Ctrl-Z or SIGSTOP stops a player,
// and has a program of its own send SIGCONT once the system shows the process
// stopped. Returns once the process goes on: true when it was seen stopped
// and so continued. The stop lasts a few milliseconds; a test that needs it
// long moves its clocks by hand.
//
// The kernel may hand SIGCONT to any thread of the process, and one that waits
// for a core runs the watch's handler after the main thread has gone on: while
// the quit signals are watched (counted), it returns only once the continue is
// counted, so that the test sees the process as a player sees it after a stop.
bool mivoStopAndContinue(bool counted = true);
