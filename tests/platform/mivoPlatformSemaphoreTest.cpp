/*
 * Checks the semaphore's count at its limits and its wake-ups across threads. A release adds its
 * whole amount or nothing, and each wait takes one unit, blocking while there is none. The waiting
 * threads record their wake-up in an atomic that is read after join, so the results hold whether
 * the release comes before or after a waiter blocks.
 */
#include "platform/mivoPlatformSemaphore.h"

#include "platform/mivoPlatformThread.h"

#include <atomic>
#include <gtest/gtest.h>

namespace
{
TEST(PlatformSemaphoreTest, ReleaseBeyondTheMaximumFailsAndChangesNothing)
{
    struct Case
    {
        int32_t initial;
        int32_t maximum;
        int32_t release;
        bool released;
        int32_t countAfter;
    };
    // A refused release is not cut down to fit: 2 + 4 would pass the maximum of 5, so the count
    // stays 2. Releasing 0 is refused too.
    const Case cases[] = {
        {1, 1, 1, false, 1}, {0, 1, 1, true, 1},  {0, 1, 2, false, 0},
        {2, 5, 3, true, 5},  {2, 5, 4, false, 2}, {0, 3, 0, false, 0},
    };
    for (const Case& c : cases)
    {
        mivoPlatformSemaphore semaphore(c.initial, c.maximum);
        EXPECT_EQ(semaphore.release(c.release), c.released) << c.initial << "/" << c.maximum << " +" << c.release;
        EXPECT_EQ(semaphore.count(), c.countAfter);
    }
}

TEST(PlatformSemaphoreTest, WaitTakesOneAndAnotherThreadReleases)
{
    mivoPlatformSemaphore semaphore(1, 1);
    semaphore.wait();
    EXPECT_EQ(semaphore.count(), 0);

    std::atomic<bool> woke{false};
    mivoPlatformThread waiter;
    waiter.start(
        [&]
        {
            semaphore.wait();
            woke = true;
        });
    EXPECT_TRUE(semaphore.release());
    waiter.join();
    EXPECT_TRUE(woke.load());
    // The waiter took the released unit, so none is left.
    EXPECT_EQ(semaphore.count(), 0);
}

TEST(PlatformSemaphoreTest, CountingWakesEveryWaiter)
{
    mivoPlatformSemaphore semaphore(0, 3);
    std::atomic<int> woke{0};
    mivoPlatformThread waiters[3];
    for (mivoPlatformThread& waiter : waiters)
        waiter.start(
            [&]
            {
                semaphore.wait();
                ++woke;
            });
    EXPECT_TRUE(semaphore.release(3));
    for (mivoPlatformThread& waiter : waiters)
        waiter.join();
    EXPECT_EQ(woke.load(), 3);
}
} // namespace
