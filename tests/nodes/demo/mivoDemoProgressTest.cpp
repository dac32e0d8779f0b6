/*
 * Checks which fields of the shared demo progress each bulk operation changes and which it leaves
 * alone. A test usually fills the fields with telling values, applies a restart, an unlock, the
 * watch preset or the time line control's start, and then compares field by field. As the object
 * is a process-wide singleton, the fixture clears it before and after each test.
 */
#include "nodes/demo/mivoDemoProgress.h"

#include <gtest/gtest.h>

namespace
{
class DemoProgress : public ::testing::Test
{
protected:
    void SetUp() override { progress.clear(); }
    void TearDown() override { progress.clear(); }

    // Every field away from its start value.
    void fillEverything()
    {
        progress.creditsUnlocked = 0;
        progress.hiddenUnlocked = 0;
        progress.collectedCredits.assign(10, 0);
        progress.collectedCredits[4] = 1;
        progress.lastCollectedCredit = 4;
        progress.newCredit = true;
        progress.creditBarFlags = {true, true, true};
        // Zeros and ones are mixed so that both outcomes show: a restart turns all six to 0,
        // unlocking and the watch preset turn all six to 1.
        progress.rsLatches = {1, 1, 0, 1, 0, 1};
        progress.rpLatch = 0;
        progress.msToggle = 0;
        progress.s5l1Toggle = 1;
        progress.s5l2Toggle = 1;
        progress.s3rLevel = 0.5f;
        progress.s5sLevel = 0.7f;
        progress.randomSource.emplace(0);
        // Drawing one number moves the generator on from its seed, so a restart that seeded it
        // again with 0 could be told from one that keeps its state.
        progress.randomSource->next();
        progress.menuFadeFlag = 1;
        progress.padHintSet = {"CROSS", "DPAD"};
    }

    mivoDemoProgress& progress = mivoDemoProgress::instance();
};

TEST_F(DemoProgress, TheRestartKeepsUnlocksTheLastCreditTheFadeFlagAndTheGenerator)
{
    fillEverything();
    // fillEverything leaves both unlocks at 0, where keeping and zeroing look alike; at 1 the two
    // can be told apart.
    progress.creditsUnlocked = 1;
    progress.hiddenUnlocked = 1;
    const uint32_t generatorState = progress.randomSource->state();
    progress.restart();

    EXPECT_EQ(progress.creditsUnlocked, 1);
    EXPECT_EQ(progress.hiddenUnlocked, 1);
    EXPECT_EQ(progress.collectedCredits, std::vector<int>(10, 0));
    EXPECT_EQ(progress.lastCollectedCredit, 4);
    EXPECT_FALSE(progress.newCredit);
    EXPECT_FALSE(progress.creditBarFlags.transition || progress.creditBarFlags.newCreditShown ||
                 progress.creditBarFlags.shown);
    EXPECT_EQ(progress.rsLatches, (std::array<int, 6>{}));
    EXPECT_EQ(progress.rpLatch, 1);
    EXPECT_EQ(progress.msToggle, 1);
    EXPECT_EQ(progress.s5l1Toggle, 0);
    EXPECT_EQ(progress.s5l2Toggle, 0);
    EXPECT_EQ(progress.s3rLevel, 0.0f);
    EXPECT_EQ(progress.s5sLevel, 0.0f);
    // An assertion, not an expectation, because the next check dereferences the generator and must
    // not run when there is none.
    ASSERT_TRUE(progress.randomSource);
    EXPECT_EQ(progress.randomSource->state(), generatorState);
    EXPECT_EQ(progress.menuFadeFlag, 1);
    EXPECT_TRUE(progress.padHintSet.empty());
}

TEST_F(DemoProgress, UnlockAllAndTheWatchPresetSetTheirFieldsOnly)
{
    struct Case
    {
        const char* name;
        // Lambdas without captures convert to this plain function pointer, so both operations run
        // through the same checks.
        void (*apply)(mivoDemoProgress&);
        int unlocked;
        int credit;
    };
    const Case cases[] = {
        {"unlock all", [](mivoDemoProgress& p) { p.unlockAll(); }, 1, 1},
        {"watch", [](mivoDemoProgress& p) { p.applyWatchPreset(); }, 0, 0},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        // Refilled for each case: otherwise the ones that unlockAll puts in the credit list would
        // still be there for the watch preset, which must leave entry 0 at 0.
        fillEverything();
        test.apply(progress);
        EXPECT_EQ(progress.rsLatches, (std::array<int, 6>{1, 1, 1, 1, 1, 1}));
        EXPECT_EQ(progress.rpLatch, 1);
        EXPECT_EQ(progress.s5l1Toggle, 1);
        EXPECT_EQ(progress.s5l2Toggle, 1);
        EXPECT_EQ(progress.msToggle, 0);
        EXPECT_EQ(progress.creditsUnlocked, test.unlocked);
        EXPECT_EQ(progress.hiddenUnlocked, test.unlocked);
        EXPECT_EQ(progress.collectedCredits[0], test.credit);
        // Entry 4 was already collected, and neither operation may take it back.
        EXPECT_EQ(progress.collectedCredits[4], 1);
        EXPECT_EQ(progress.s3rLevel, 0.5f);
        EXPECT_EQ(progress.s5sLevel, 0.7f);
        EXPECT_EQ(progress.lastCollectedCredit, 4);
    }
}

TEST_F(DemoProgress, UnlockAllThenARestartKeepsTheUnlocksAndClearsTheCredits)
{
    progress.collectedCredits.assign(10, 0);
    progress.unlockAll();
    EXPECT_EQ(progress.collectedCredits, std::vector<int>(10, 1));
    progress.restart();
    EXPECT_EQ(progress.creditsUnlocked, 1);
    EXPECT_EQ(progress.hiddenUnlocked, 1);
    // The restart zeroes the entries but keeps the list ten long, so credits can be marked again
    // without a new assign.
    EXPECT_EQ(progress.collectedCredits, std::vector<int>(10, 0));
}

TEST_F(DemoProgress, TheTimeLineControlTypeStartsItsFields)
{
    fillEverything();
    // Raised to 1 so that the 0 expected below must come from the control's start, not from
    // fillEverything.
    progress.creditsUnlocked = 1;
    progress.initializeTimeLineControl();
    EXPECT_EQ(progress.rsLatches, (std::array<int, 6>{}));
    EXPECT_EQ(progress.rpLatch, 0);
    EXPECT_EQ(progress.msToggle, 1);
    EXPECT_EQ(progress.s5l1Toggle + progress.s5l2Toggle, 0);
    EXPECT_EQ(progress.s3rLevel + progress.s5sLevel, 0.0f);
    EXPECT_EQ(progress.creditsUnlocked, 0);
    EXPECT_EQ(progress.hiddenUnlocked, 0) << "the display's field is not the control's";
}
} // namespace
