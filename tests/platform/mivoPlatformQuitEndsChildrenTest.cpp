#include "platform/mivoPlatformQuitEndsChildren.h"

#include "platform/mivoPlatformQuitSignal.h"
#include "tests/support/mivoQuitSignalWatch.h"

#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
// A process forked by the calling thread that waits until a signal ends it,
// as SDL's message box waits for its answer. Returned once the child runs its
// own code, after everything fork does in it, or has ended before.
pid_t forkWaitingChild()
{
    int started[2];
    if (::pipe(started) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0)
    {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(started[1], &byte, 1);
        for (;;)
            ::pause();
    }
    ::close(started[1]);
    char byte = 0;
    [[maybe_unused]] const ssize_t read = ::read(started[0], &byte, 1);
    ::close(started[0]);
    return child;
}

// The child's wait status once it has ended; -1 when it has not ended within
// a minute (a guard against a hang only), after which it is ended here.
int endOfChild(pid_t child)
{
    for (int waited = 0; waited < 3000; ++waited)
    {
        int status = 0;
        const pid_t ended = ::waitpid(child, &status, WNOHANG);
        if (ended == child)
            return status;
        if (ended < 0)
            return -1;
        ::usleep(20000);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return -1;
}

bool endedBy(int status, int signal)
{
    return status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == signal;
}

// The signal's default handling for the test, whatever the test program was
// started with (a background job ignores SIGINT), and the earlier one after.
class DefaultHandlingOf
{
public:
    explicit DefaultHandlingOf(int signal) : m_signal(signal) { m_before = std::signal(signal, SIG_DFL); }
    ~DefaultHandlingOf() { std::signal(m_signal, m_before); }
    DefaultHandlingOf(const DefaultHandlingOf&) = delete;
    DefaultHandlingOf& operator=(const DefaultHandlingOf&) = delete;

private:
    int m_signal;
    void (*m_before)(int);
};

// A quit signal ends the process the thread forked and waits for, whether
// it was forked before the signal or after it; a process forked by another
// thread is left alone.
TEST(mivoPlatformQuitEndsChildren, AQuitSignalEndsWhatTheThreadForked)
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
    {
        SCOPED_TRACE(strsignal(signal));
        const DefaultHandlingOf handling(signal);
        const mivoQuitSignalWatch watch;
        const mivoPlatformQuitEndsChildren endsChildren;
        pid_t other = -1;
        std::thread([&other] { other = forkWaitingChild(); }).join();
        ASSERT_GT(other, 0);
        const pid_t before = forkWaitingChild();
        ASSERT_GT(before, 0);

        std::raise(signal);
        EXPECT_TRUE(endedBy(endOfChild(before), SIGKILL));
        const pid_t after = forkWaitingChild();
        ASSERT_GT(after, 0);
        EXPECT_TRUE(endedBy(endOfChild(after), SIGKILL));

        // The watch ended its own in one pass, long before this look.
        EXPECT_EQ(::waitpid(other, nullptr, WNOHANG), 0) << "another thread's child was ended";
        ::kill(other, SIGKILL);
        EXPECT_TRUE(endedBy(endOfChild(other), SIGKILL));
        EXPECT_EQ(mivoPlatformQuitSignal(), signal);
    }
}

// The forked process does not keep the program's handling of the quit
// signals: sent to it alone, one ends it as it would end any process, and
// the program hears nothing of it. Once the watch has ended, a quit signal
// leaves the thread's children alone.
TEST(mivoPlatformQuitEndsChildren, TheChildTakesASignalAsAnyProcessDoes)
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
    {
        SCOPED_TRACE(strsignal(signal));
        const DefaultHandlingOf handling(signal);
        const mivoQuitSignalWatch watch;
        pid_t later = -1;
        {
            const mivoPlatformQuitEndsChildren endsChildren;
            const pid_t child = forkWaitingChild();
            ASSERT_GT(child, 0);
            ::kill(child, signal);
            EXPECT_TRUE(endedBy(endOfChild(child), signal));
        }
        pollfd quit{mivoPlatformQuitSignalDescriptor(), POLLIN, 0};
        EXPECT_EQ(::poll(&quit, 1, 0), 0);
        EXPECT_EQ(mivoPlatformQuitSignal(), 0);

        later = forkWaitingChild();
        ASSERT_GT(later, 0);
        std::raise(signal);
        // Nothing is watching: the look cannot race an end.
        EXPECT_EQ(::waitpid(later, nullptr, WNOHANG), 0);
        ::kill(later, SIGKILL);
        EXPECT_TRUE(endedBy(endOfChild(later), SIGKILL));
    }
}
} // namespace
