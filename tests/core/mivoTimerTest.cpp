#include "core/mivoTimer.h"

#include <chrono>
#include <gtest/gtest.h>
#include <latch>
#include <thread>

namespace
{
// Nothing has read the clock yet in this process: two threads read it first
// at the same moment and both see the same, sane time line.
TEST(TimerTest, FirstReadsFromTwoThreadsAgree)
{
    std::latch start(3);
    uint64_t first[2] = {};
    auto reader = [&](int i)
    {
        start.arrive_and_wait();
        first[i] = getTimeMilliseconds();
    };
    std::thread a(reader, 0);
    std::thread b(reader, 1);
    start.arrive_and_wait();
    a.join();
    b.join();
    const uint64_t after = getTimeMilliseconds();
    EXPECT_LE(first[0], after);
    EXPECT_LE(first[1], after);
    // Both threads share one zero point, so their reads lie close together.
    EXPECT_LT(after - std::min(first[0], first[1]), 60000u);
}

TEST(TimerTest, CountsMillisecondsAndNeverDecreases)
{
    uint64_t previous = getTimeMilliseconds();
    for (int i = 0; i < 100000; ++i)
    {
        const uint64_t now = getTimeMilliseconds();
        ASSERT_GE(now, previous);
        previous = now;
    }
    const uint64_t before = getTimeMilliseconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GE(getTimeMilliseconds() - before, 20u);
}
} // namespace
