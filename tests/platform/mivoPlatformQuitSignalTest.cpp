#include "platform/mivoPlatformQuitSignal.h"

#include <csignal>
#include <gtest/gtest.h>
#include <poll.h>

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

TEST(mivoPlatformQuitSignal, EitherSignalIsRecordedAndWakesTheDescriptor)
{
    // Whatever handled the signals before (the default, or a library's own
    // handler) handles them again after.
    const auto interruptBefore = handlerOf(SIGINT);
    const auto terminateBefore = handlerOf(SIGTERM);
    for (const int signal : {SIGINT, SIGTERM})
    {
        SCOPED_TRACE(signal);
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
        EXPECT_EQ(handlerOf(SIGINT), interruptBefore);
        EXPECT_EQ(handlerOf(SIGTERM), terminateBefore);
    }
}

TEST(mivoPlatformQuitSignal, ASignalTheParentIgnoresStaysIgnored)
{
    struct sigaction before = {};
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGINT, &ignore, &before);
    ASSERT_TRUE(mivoPlatformWatchQuitSignals());
    EXPECT_EQ(handlerOf(SIGINT), SIG_IGN);
    std::raise(SIGINT);
    EXPECT_EQ(mivoPlatformQuitSignal(), 0);
    EXPECT_FALSE(readable(mivoPlatformQuitSignalDescriptor()));
    std::raise(SIGTERM);
    EXPECT_EQ(mivoPlatformQuitSignal(), SIGTERM);
    mivoPlatformStopWatchingQuitSignals();
    EXPECT_EQ(handlerOf(SIGINT), SIG_IGN);
    ::sigaction(SIGINT, &before, nullptr);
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

TEST(mivoPlatformQuitSignalDeathTest, AnEndAskedForBySignalIsReportedAsThatSignal)
{
    EXPECT_EXIT(
        {
            mivoPlatformWatchQuitSignals();
            std::raise(SIGTERM);
            mivoPlatformEndByQuitSignal();
            std::exit(0);
        },
        testing::KilledBySignal(SIGTERM), "");
}
} // namespace
