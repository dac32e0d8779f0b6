#include "platform/mivoPlatformQuitSignal.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <pthread.h>
#include <unistd.h>

namespace
{
constexpr int kSignals[] = {SIGINT, SIGTERM};

// Written by the handler on whichever thread takes the signal.
std::atomic<int> s_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler may only touch lock-free atomics");
// The self-pipe the handler writes to: [0] is watched, [1] written.
int s_pipe[2] = {-1, -1};
struct sigaction s_previous[std::size(kSignals)];
bool s_watching = false;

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
    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kSignals); ++i)
    {
        ::sigaction(kSignals[i], nullptr, &s_previous[i]);
        // A signal the parent told us to ignore (a background job's SIGINT) stays ignored.
        if (s_previous[i].sa_handler != SIG_IGN)
            ::sigaction(kSignals[i], &action, nullptr);
    }
    s_watching = true;
    return true;
}

void mivoPlatformStopWatchingQuitSignals()
{
    if (!s_watching)
        return;
    for (size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &s_previous[i], nullptr);
    ::close(s_pipe[0]);
    ::close(s_pipe[1]);
    s_pipe[0] = s_pipe[1] = -1;
    s_signal.store(0);
    s_watching = false;
}

int mivoPlatformQuitSignal()
{
    return s_signal.load();
}

int mivoPlatformQuitSignalDescriptor()
{
    return s_pipe[0];
}

void mivoPlatformEndByQuitSignal()
{
    const int signal = s_signal.load();
    if (signal == 0)
        return;
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
    ::raise(signal);
}
