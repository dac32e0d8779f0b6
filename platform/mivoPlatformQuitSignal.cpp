#include "platform/mivoPlatformQuitSignal.h"

#include "platform/mivoPlatformClock.h"
#include "platform/mivoPlatformLog.h"
#include "platform/mivoPlatformUnfinishedFiles.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <iterator>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{
// Written by the handler on whichever thread takes the signal.
std::atomic<int> s_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler may only touch lock-free atomics");
// The self-pipe the handler writes to: [0] is watched, [1] written.
int s_pipe[2] = {-1, -1};

void onQuitSignal(int signal)
{
    const int savedErrno = errno;
    s_signal.store(signal);
    const char byte = 1;
    // The pipe is non-blocking: once it is full the descriptor is readable
    // anyway, so a failed write loses nothing.
    [[maybe_unused]] const ssize_t written = ::write(s_pipe[1], &byte, 1);
    errno = savedErrno;
}

// SIGCONT is only counted: the process has gone on by the time the handler
// runs, and SIGTSTP and SIGSTOP stop it as they did.
std::atomic<uint32_t> s_continues{0};
static_assert(std::atomic<uint32_t>::is_always_lock_free, "the handler may only touch lock-free atomics");

void onContinue(int)
{
    s_continues.fetch_add(1);
}

// A write to a pipe whose reader has gone then fails with EPIPE, which the
// writer reports. A handler that does nothing rather than SIG_IGN: a program
// the player starts gets the default handling back when it is executed, as
// it would not get an ignored signal back.
void onBrokenPipe(int) {}

struct Handled
{
    int signal;
    void (*handler)(int);
    // Whether the signal stays ignored when the parent ignores it: a quit
    // signal does (a background job's SIGINT, SIGHUP under nohup). SIGPIPE
    // is handled all the same, so that the programs the player starts get
    // its default back (CTest, say, ignores it).
    bool keepsIgnored;
};
constexpr Handled kHandled[] = {
    {SIGINT, onQuitSignal, true},   {SIGTERM, onQuitSignal, true}, {SIGHUP, onQuitSignal, true},
    {SIGPIPE, onBrokenPipe, false}, {SIGCONT, onContinue, false},
};
struct sigaction s_previous[std::size(kHandled)];
bool s_watching = false;

// Viewer waits going on, and when the last one ended (monotonic milliseconds).
std::atomic<int> s_viewerWaits{0};
std::atomic<uint64_t> s_viewerWaitEnded{0};

// True when the descriptor became readable within the time (-1: no limit);
// false when the time passed or the descriptor closed.
bool readableWithin(int descriptor, int milliseconds)
{
    pollfd watched{descriptor, POLLIN, 0};
    for (;;)
    {
        const int result = ::poll(&watched, 1, milliseconds);
        if (result < 0 && errno == EINTR)
            continue;
        return result > 0 && (watched.revents & POLLIN) != 0;
    }
}

// The guard's body: waits for a signal (or the stop), then for the end.
void guardEnd(uint32_t grace, int quit, int stop)
{
    for (;;)
    {
        pollfd watched[2] = {{quit, POLLIN, 0}, {stop, POLLIN, 0}};
        const int result = ::poll(watched, 2, -1);
        if (result < 0 && errno == EINTR)
            continue;
        if (result < 0 || watched[1].revents != 0 || (watched[0].revents & POLLIN) == 0)
            return;
        break;
    }
    const uint64_t arrived = mivoPlatformMilliseconds();
    for (;;)
    {
        const uint64_t from = std::max(arrived, s_viewerWaitEnded.load());
        const uint64_t now = mivoPlatformMilliseconds();
        uint64_t wait = grace;
        if (s_viewerWaits.load() == 0)
        {
            if (now >= from + grace)
                break;
            wait = from + grace - now;
        }
        if (readableWithin(stop, static_cast<int>(std::min<uint64_t>(wait, INT_MAX))))
            return;
    }
    const int signal = s_signal.load();
    mivoPlatformCloseLog(std::string("the orderly end ") + mivoPlatformSignalName(signal) + " asked for has not come in " +
                         std::to_string(grace) + " ms (a frame or a load that does not finish): ending now");
    mivoPlatformEndBySignal(signal);
}

// The guard's thread and the pipe that stops it. At exit a guard still
// running is stopped, never left behind.
struct QuitGuard
{
    std::thread thread;
    int stop[2] = {-1, -1};

    ~QuitGuard() { end(); }

    void end()
    {
        if (thread.joinable())
        {
            const char byte = 1;
            [[maybe_unused]] const ssize_t written = ::write(stop[1], &byte, 1);
            thread.join();
        }
        for (int& descriptor : stop)
        {
            if (descriptor >= 0)
                ::close(descriptor);
            descriptor = -1;
        }
    }
};
QuitGuard s_guard;
} // namespace

bool mivoPlatformWatchQuitSignals()
{
    if (s_watching)
        return true;
    if (::pipe2(s_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        s_pipe[0] = s_pipe[1] = -1;
        return false;
    }
    s_signal.store(0);
    for (size_t i = 0; i < std::size(kHandled); ++i)
    {
        struct sigaction action = {};
        action.sa_handler = kHandled[i].handler;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(kHandled[i].signal, nullptr, &s_previous[i]);
        if (s_previous[i].sa_handler != SIG_IGN || !kHandled[i].keepsIgnored)
            ::sigaction(kHandled[i].signal, &action, nullptr);
    }
    s_watching = true;
    return true;
}

void mivoPlatformStopWatchingQuitSignals()
{
    s_guard.end();
    if (!s_watching)
        return;
    for (size_t i = 0; i < std::size(kHandled); ++i)
        ::sigaction(kHandled[i].signal, &s_previous[i], nullptr);
    ::close(s_pipe[0]);
    ::close(s_pipe[1]);
    s_pipe[0] = s_pipe[1] = -1;
    s_signal.store(0);
    s_watching = false;
}

void mivoPlatformUnwatchQuitSignalsInForkedChild()
{
    if (!s_watching)
        return;
    for (size_t i = 0; i < std::size(kHandled); ++i)
        ::sigaction(kHandled[i].signal, &s_previous[i], nullptr);
}

int mivoPlatformQuitSignal()
{
    return s_signal.load();
}

int mivoPlatformQuitSignalDescriptor()
{
    return s_pipe[0];
}

uint32_t mivoPlatformContinueCount()
{
    return s_continues.load();
}

void mivoPlatformEndByQuitSignal()
{
    const int signal = s_signal.load();
    if (signal == 0)
        return;
    mivoPlatformCloseLog({});
    // What the standard streams still buffer is written, as an ordinary exit
    // writes it: the end by the signal itself would drop it.
    std::fflush(nullptr);
    mivoPlatformEndBySignal(signal);
}

void mivoPlatformEndQuitWithin(uint32_t milliseconds)
{
    s_guard.end();
    if (milliseconds == 0 || !s_watching || ::pipe2(s_guard.stop, O_CLOEXEC) != 0)
        return;
    s_guard.thread = std::thread(guardEnd, milliseconds, s_pipe[0], s_guard.stop[0]);
}

mivoPlatformViewerWait::mivoPlatformViewerWait()
{
    ++s_viewerWaits;
}

mivoPlatformViewerWait::~mivoPlatformViewerWait()
{
    s_viewerWaitEnded.store(mivoPlatformMilliseconds());
    --s_viewerWaits;
}
