#include "core/mivoStartErrors.h"

#include "core/mivoLog.h"
#include "tests/support/mivoTestDirectory.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace
{
using StartErrors = mivoTestFixture;

// The mounting thread's first error is the pack's until the next step
// begins: a step that then misses a file names it, as the pack would have
// held the file. Heard after that, from the same thread (as from a later
// thread that gets its id), an error is no longer the pack's, and the step
// names its own.
TEST_F(StartErrors, TheMountingThreadIsThePacksOnlyUntilTheNextStep)
{
    const std::string packError = "cannot read ./demo.pack: it ends inside its block at byte 12";
    const std::string missing = "file not found: ./scenes/one.pa";
    struct Case
    {
        const char* name;
        // Whether the mounting thread's error comes after the next step began.
        bool afterTheNextStep;
        std::string cause;
    };
    const Case cases[] = {
        {"before the next step", false, packError},
        {"after the next step", true, missing},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The mounting thread, the test's own taking turns with it.
        std::mutex mutex;
        std::condition_variable turned;
        int turn = 0;
        const auto waitFor = [&](int wanted)
        {
            std::unique_lock lock(mutex);
            turned.wait(lock, [&] { return turn == wanted; });
        };
        const auto pass = [&](int next)
        {
            const std::lock_guard lock(mutex);
            turn = next;
            turned.notify_all();
        };

        mivoStartStep();
        std::thread mounting(
            [&]
            {
                mivoStartPackStep();
                if (c.afterTheNextStep)
                {
                    pass(1);
                    waitFor(2);
                }
                logError(packError);
                pass(3);
            });
        if (c.afterTheNextStep)
        {
            waitFor(1);
            mivoStartStep();
            pass(2);
        }
        waitFor(3);
        if (!c.afterTheNextStep)
            mivoStartStep();
        logMissingFile(missing);
        mounting.join();

        EXPECT_EQ(mivoStartTakeCause(), c.cause);
        mivoStartSucceeded();
    }
}
} // namespace
