#pragma once

// SIGINT and SIGTERM as a request to end the program. While they are watched,
// the handler only records the signal and makes a descriptor readable; the
// program looks at both where it can end in order (the configuration dialog,
// the message loop, between start-up steps). Without a watch the signals keep
// whatever handling they had.

// Installs the handlers for both signals; true when they are in place.
// Watching again changes nothing.
bool mivoPlatformWatchQuitSignals();
// Gives both signals back the handling they had before the watch and forgets
// any signal that arrived.
void mivoPlatformStopWatchingQuitSignals();

// The signal that asked the program to end, or 0 while none has arrived.
int mivoPlatformQuitSignal();
// Becomes readable, and stays readable, once a signal has arrived; -1 while
// nothing is watched.
int mivoPlatformQuitSignalDescriptor();

// After an orderly end that a signal asked for: ends the process by that
// signal with its default handling, so that the parent sees how the program
// ended. Returns when no signal arrived.
void mivoPlatformEndByQuitSignal();
