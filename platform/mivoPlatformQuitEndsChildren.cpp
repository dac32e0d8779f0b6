#include "platform/mivoPlatformQuitEndsChildren.h"

#include "platform/mivoPlatformQuitSignal.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/types.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace
{
// Where a process the thread forks writes its id: the write end of that
// thread's watch, or -1 while the thread has none.
thread_local int t_forkedReport = -1;

// Runs in every forked child, on the thread that forked (the child's only one).
void onForkedChild()
{
    const int report = t_forkedReport;
    if (report < 0)
        return;
    mivoPlatformUnwatchQuitSignalsInForkedChild();
    const pid_t self = ::getpid();
    // A blocking pipe takes so few bytes whole.
    [[maybe_unused]] const ssize_t written = ::write(report, &self, sizeof self);
}

// The watching thread: collects the forked processes' ids until the process
// id 0 (the end of the watch) comes, and ends them all once a quit signal
// has arrived, those forked after it too.
void endChildrenOnQuit(int quit, int forked)
{
    std::vector<pid_t> children;
    bool quitting = false;
    for (;;)
    {
        pollfd watched[2] = {{forked, POLLIN, 0}, {quitting ? -1 : quit, POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            return;
        }
        if (watched[0].revents != 0)
        {
            pid_t child = 0;
            if (::read(forked, &child, sizeof child) != sizeof child || child == 0)
                return;
            children.push_back(child);
        }
        if ((watched[1].revents & POLLIN) != 0)
            quitting = true;
        if (quitting)
        {
            for (const pid_t child : children)
                ::kill(child, SIGKILL);
            children.clear();
        }
    }
}
} // namespace

mivoPlatformQuitEndsChildren::mivoPlatformQuitEndsChildren()
{
    static const bool s_reported = ::pthread_atfork(nullptr, nullptr, onForkedChild) == 0;
    const int quit = mivoPlatformQuitSignalDescriptor();
    if (!s_reported || quit < 0 || t_forkedReport >= 0 || ::pipe2(m_forked, O_CLOEXEC) != 0)
        return;
    try
    {
        m_watch = std::thread(endChildrenOnQuit, quit, m_forked[0]);
    }
    catch (const std::system_error&)
    {
        // No thread to be had (memory ran short): the children are not watched.
        return;
    }
    t_forkedReport = m_forked[1];
}

mivoPlatformQuitEndsChildren::~mivoPlatformQuitEndsChildren()
{
    if (m_watch.joinable())
    {
        t_forkedReport = -1;
        const pid_t end = 0;
        [[maybe_unused]] const ssize_t written = ::write(m_forked[1], &end, sizeof end);
        m_watch.join();
    }
    for (const int descriptor : m_forked)
    {
        if (descriptor >= 0)
            ::close(descriptor);
    }
}
