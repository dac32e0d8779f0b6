#include "platform/mivoPlatformQuitSignal.h"

#include "platform/mivoPlatformMessageBox.h"
#include "tests/support/mivoProcessStop.h"
#include "tests/support/mivoProgramRun.h"
#include "tests/support/mivoQuitSignalWatch.h"
#include "tests/support/mivoTestDirectory.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
bool readable(int descriptor)
{
    pollfd watched{descriptor, POLLIN, 0};
    return ::poll(&watched, 1, 0) == 1 && (watched.revents & POLLIN) != 0;
}

// The handling of a signal, as the process has it now.
void (*handlerOf(int signal))(int)
{
    struct sigaction action = {};
    ::sigaction(signal, nullptr, &action);
    return action.sa_handler;
}

TEST(mivoPlatformQuitSignal, EachSignalIsRecordedAndWakesTheDescriptor)
{
    // Whatever handled the signals before (the default, or a library's own
    // handler) handles them again after.
    const int watched[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGCONT};
    std::vector<void (*)(int)> before;
    for (const int signal : watched)
        before.push_back(handlerOf(signal));
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
    {
        SCOPED_TRACE(strsignal(signal));
        EXPECT_EQ(mivoPlatformQuitSignalDescriptor(), -1);
        ASSERT_TRUE(mivoPlatformWatchQuitSignals());
        const int descriptor = mivoPlatformQuitSignalDescriptor();
        ASSERT_GE(descriptor, 0);
        EXPECT_EQ(mivoPlatformQuitSignal(), 0);
        EXPECT_FALSE(readable(descriptor));

        std::raise(signal);
        EXPECT_EQ(mivoPlatformQuitSignal(), signal);
        // It stays readable for every later look.
        EXPECT_TRUE(readable(descriptor));
        EXPECT_TRUE(readable(descriptor));
        // Watching again keeps what arrived.
        EXPECT_TRUE(mivoPlatformWatchQuitSignals());
        EXPECT_EQ(mivoPlatformQuitSignal(), signal);

        mivoPlatformStopWatchingQuitSignals();
        EXPECT_EQ(mivoPlatformQuitSignal(), 0);
        EXPECT_EQ(mivoPlatformQuitSignalDescriptor(), -1);
        for (size_t i = 0; i < std::size(watched); ++i)
            EXPECT_EQ(handlerOf(watched[i]), before[i]) << strsignal(watched[i]);
    }
}

// Under the watch: a write to a pipe whose reader has gone, SIGPIPE itself,
// and a program started that takes SIGPIPE.
void brokenPipeWhileWatched()
{
    const mivoQuitSignalWatch watch;
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    ::close(pipeEnds[0]);
    const char byte = 1;
    errno = 0;
    EXPECT_EQ(::write(pipeEnds[1], &byte, 1), -1);
    EXPECT_EQ(errno, EPIPE);
    ::close(pipeEnds[1]);
    std::raise(SIGPIPE);
    EXPECT_EQ(mivoPlatformQuitSignal(), 0);
    EXPECT_FALSE(readable(mivoPlatformQuitSignalDescriptor()));
    EXPECT_EQ(mivoRunProgram({{"sh", "-c", "kill -PIPE $$"}, {}, {}}), 128 + SIGPIPE);
}

// While the signals are watched, a write to a pipe whose reader has gone
// fails with EPIPE and SIGPIPE ends nothing: not the program, not its wait
// for a quit signal. A program it starts gets the default handling back,
// whether SIGPIPE had it before (a shell) or was ignored (CTest ignores it).
TEST(mivoPlatformQuitSignal, ABrokenPipeEndsNothingWhileWatched)
{
    for (const auto before : {SIG_DFL, SIG_IGN})
    {
        SCOPED_TRACE(before == SIG_IGN ? "ignored before" : "default before");
        struct sigaction previous = {};
        struct sigaction handling = {};
        handling.sa_handler = before;
        ::sigaction(SIGPIPE, &handling, &previous);
        brokenPipeWhileWatched();
        EXPECT_EQ(handlerOf(SIGPIPE), before);
        ::sigaction(SIGPIPE, &previous, nullptr);
    }
}

// A background job's SIGINT, SIGHUP under nohup.
TEST(mivoPlatformQuitSignal, ASignalTheParentIgnoresStaysIgnored)
{
    for (const int ignored : {SIGINT, SIGHUP})
    {
        SCOPED_TRACE(strsignal(ignored));
        struct sigaction before = {};
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(ignored, &ignore, &before);
        ASSERT_TRUE(mivoPlatformWatchQuitSignals());
        EXPECT_EQ(handlerOf(ignored), SIG_IGN);
        std::raise(ignored);
        EXPECT_EQ(mivoPlatformQuitSignal(), 0);
        EXPECT_FALSE(readable(mivoPlatformQuitSignalDescriptor()));
        std::raise(SIGTERM);
        EXPECT_EQ(mivoPlatformQuitSignal(), SIGTERM);
        mivoPlatformStopWatchingQuitSignals();
        EXPECT_EQ(handlerOf(ignored), SIG_IGN);
        ::sigaction(ignored, &before, nullptr);
    }
}

// Ctrl-Z or SIGSTOP, then fg: while the signals are watched the continue is
// counted, and nothing else changes: Ctrl-Z keeps its default handling, the
// process stops and goes on, and no end is asked for. Without the watch
// nothing is counted.
TEST(mivoPlatformQuitSignal, AContinueAfterAStopIsCountedWhileWatched)
{
    void (*const stopHandling)(int) = handlerOf(SIGTSTP);
    const uint32_t before = mivoPlatformContinueCount();
    {
        const mivoQuitSignalWatch watch;
        EXPECT_EQ(handlerOf(SIGTSTP), stopHandling);
        ASSERT_TRUE(mivoStopAndContinue());
        EXPECT_EQ(mivoPlatformContinueCount(), before + 1);
        EXPECT_EQ(mivoPlatformQuitSignal(), 0);
        EXPECT_FALSE(readable(mivoPlatformQuitSignalDescriptor()));
    }
    ASSERT_TRUE(mivoStopAndContinue(false));
    EXPECT_EQ(mivoPlatformContinueCount(), before + 1);
}

TEST(mivoPlatformQuitSignal, WithoutASignalTheEndIsOrdinary)
{
    // Nothing arrived: it returns, and the process goes on.
    mivoPlatformEndByQuitSignal();
    ASSERT_TRUE(mivoPlatformWatchQuitSignals());
    mivoPlatformEndByQuitSignal();
    mivoPlatformStopWatchingQuitSignals();
    SUCCEED();
}

// Lines still in the standard output's buffer (a file or a pipe holds them
// there) are written, as an ordinary exit writes them.
TEST(mivoPlatformQuitSignalDeathTest, AnEndAskedForBySignalIsReportedAsThatSignal)
{
    EXPECT_EXIT(
        {
            if (!std::freopen("output.txt", "w", stdout))
                std::exit(2);
            std::printf("a line in the buffer\n");
            mivoPlatformWatchQuitSignals();
            std::raise(SIGTERM);
            mivoPlatformEndByQuitSignal();
            std::exit(0);
        },
        testing::KilledBySignal(SIGTERM), "");
    std::ifstream output("output.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(output), {}), "a line in the buffer\n");
}
// The log the process wrote in its working directory.
std::string logFile()
{
    return mivoLogTextOf("mivoLog.html");
}

TEST(mivoPlatformQuitSignalDeathTest, AnEndThatDoesNotComeInTimeIsForcedByTheSignal)
{
    EXPECT_EXIT(
        {
            mivoPlatformWatchQuitSignals();
            mivoPlatformEndQuitWithin(200);
            std::raise(SIGTERM);
            // A frame that never ends.
            for (;;)
                ::pause();
        },
        testing::KilledBySignal(SIGTERM), "");
    EXPECT_NE(logFile().find("ERROR: the orderly end SIGTERM asked for has not come in 200 ms (a frame or a load that "
                             "does not finish): ending now<br>"),
              std::string::npos)
        << logFile();
}

// A message box whose viewer takes a second to answer.
class SlowViewerBox : public mivoPlatformMessageBox
{
public:
    void show(const mivoPlatformSDLWindow*, const std::string&, const std::string&) override
    {
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
};

TEST(mivoPlatformQuitSignalDeathTest, TimeTheViewerTakesToAnswerDoesNotCount)
{
    EXPECT_EXIT(
        {
            SlowViewerBox box;
            mivoPlatformSetMessageBox(&box);
            mivoPlatformWatchQuitSignals();
            mivoPlatformEndQuitWithin(300);
            std::raise(SIGINT);
            mivoPlatformShowMessage(nullptr, "Error", "Initialization failed!");
            // The end comes right after the answer, in order.
            mivoPlatformEndQuitWithin(0);
            std::_Exit(7);
        },
        testing::ExitedWithCode(7), "");
    EXPECT_EQ(logFile().find("has not come"), std::string::npos) << logFile();
}

TEST(mivoPlatformQuitSignal, AStoppedGuardLetsTheProgramRunOn)
{
    ASSERT_TRUE(mivoPlatformWatchQuitSignals());
    mivoPlatformEndQuitWithin(50);
    mivoPlatformEndQuitWithin(0);
    std::raise(SIGTERM);
    // Four times the guard's time: a guard still running would have ended
    // this process.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(mivoPlatformQuitSignal(), SIGTERM);
    mivoPlatformStopWatchingQuitSignals();
}
} // namespace
