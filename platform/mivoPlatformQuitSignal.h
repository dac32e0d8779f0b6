#pragma once

// SIGINT, SIGTERM and SIGHUP (a closed terminal, a lost ssh link) as a
// request to end the program. While they are watched, the handler only
// records the signal and makes a descriptor readable; the program looks at
// both where it can end in order (the configuration dialog, the message loop,
// between start-up steps). The watch also keeps SIGPIPE from ending the
// program: a write to a pipe whose reader has gone (`player 2>&1 | head -1`)
// fails with EPIPE instead, and a program it starts has SIGPIPE's default.
// Without a watch the signals keep whatever handling they had; a quit signal
// the parent ignores (SIGHUP under nohup) stays ignored. An end by a signal
// removes the files still being written (platform/mivoPlatformUnfinishedFiles.h).

#include <cstdint>

// Installs the handlers; true when they are in place. Watching again changes
// nothing.
bool mivoPlatformWatchQuitSignals();
// Gives the signals back the handling they had before the watch and forgets
// any signal that arrived.
void mivoPlatformStopWatchingQuitSignals();

// In a process forked while the signals are watched, before it runs on: the
// signals get back the handling they had before the watch, so that the
// process ends by them as any process does in place of writing to the
// watch's descriptor, which it shares. Safe to call between fork and exec.
void mivoPlatformUnwatchQuitSignalsInForkedChild();

// The signal that asked the program to end, or 0 while none has arrived.
int mivoPlatformQuitSignal();
// Becomes readable, and stays readable, once a signal has arrived; -1 while
// nothing is watched.
int mivoPlatformQuitSignalDescriptor();

// How many times the process has been continued (SIGCONT) while the signals
// were watched: after Ctrl-Z or SIGSTOP the clocks ran on while the program
// stood still. Only counted: stopping and going on keep their default
// handling. The count never goes back; a reader compares two readings.
uint32_t mivoPlatformContinueCount();

// After an orderly end that a signal asked for: has the log write its closing
// lines (mivoPlatformCloseLog, platform/mivoPlatformLog.h), which no static
// destructor writes after this, and ends the process by that signal with its
// default handling, so that the parent sees how the program ended. Returns
// when no signal arrived.
void mivoPlatformEndByQuitSignal();

// Guards the orderly end: once a watched signal has arrived, a thread of its
// own waits for the program to end; when it has not ended `milliseconds`
// later (a frame or a load that does not finish), the guard hands the log
// its error to write with the closing lines and ends the process by that
// signal at once, as mivoPlatformEndByQuitSignal does. Time in which the program waits for the viewer's answer (while a
// mivoPlatformViewerWait lives) does not count: the end comes once that wait
// is over. 0 stops the guard, as does mivoPlatformStopWatchingQuitSignals;
// without a watch there is nothing to guard.
void mivoPlatformEndQuitWithin(uint32_t milliseconds);

// Marks a wait for the viewer's answer (a message box) for the quit guard.
class mivoPlatformViewerWait
{
public:
    mivoPlatformViewerWait();
    ~mivoPlatformViewerWait();
    mivoPlatformViewerWait(const mivoPlatformViewerWait&) = delete;
    mivoPlatformViewerWait& operator=(const mivoPlatformViewerWait&) = delete;
};
