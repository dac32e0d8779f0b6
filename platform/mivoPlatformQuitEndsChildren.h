#pragma once

#include <thread>

// While one lives, the processes that the thread which made it forks are
// ended (SIGKILL) once a quit signal arrives (platform/mivoPlatformQuitSignal.h),
// so that the thread, waiting for one of them, goes on to the orderly end.
// SDL shows its message box from such a process and waits for the answer.
// Each such process gets back the quit signals' handling from before the
// watch, so that a signal sent to it alone (or to the whole process group)
// ends it as any process is ended. Does nothing while the signals are not
// watched, or when no thread or pipe can be had; one per thread at a time.
class mivoPlatformQuitEndsChildren
{
public:
    mivoPlatformQuitEndsChildren();
    ~mivoPlatformQuitEndsChildren();
    mivoPlatformQuitEndsChildren(const mivoPlatformQuitEndsChildren&) = delete;
    mivoPlatformQuitEndsChildren& operator=(const mivoPlatformQuitEndsChildren&) = delete;

private:
    // Each forked process writes its id to [1]; the watching thread reads [0].
    int m_forked[2] = {-1, -1};
    std::thread m_watch;
};
