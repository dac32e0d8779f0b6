#pragma once

// Stops the test's process with SIGSTOP, as Ctrl-Z or SIGSTOP stops a player,
// and has a program of its own send SIGCONT once the system shows the process
// stopped. Returns once the process goes on: true when it was seen stopped
// and so continued. The stop lasts a few milliseconds; a test that needs it
// long moves its clocks by hand.
bool mivoStopAndContinue();
