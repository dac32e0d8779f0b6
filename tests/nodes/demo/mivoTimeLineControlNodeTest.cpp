/*
 * Checks the node that steers the demo's timeline against fake services. A test sets inputs, pulls
 * an output, then compares that output, the calls the fake recorded, the log or the demo progress.
 * A pull first raises the tick input, so it makes the output compute anew; toggles, levels and
 * latches change as they are computed, which makes the number and order of pulls part of what is
 * expected. Dynamic attributes are added first, then linked by createAffects before the pulls that
 * rely on them. The progress is one instance shared by the tests, so the fixture clears it on both
 * sides of a test.
 */
#include "nodes/demo/mivoTimeLineControlNode.h"

#include "core/mivoRandom.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoAttributeFactory.h"
#include "graph/mivoNodeContainer.h"
#include "nodes/demo/mivoDemoProgress.h"
#include "tests/support/mivoFakeDemoServices.h"
#include "tests/support/mivoTestDirectory.h"

#include <cmath>

namespace
{
using Lines = std::vector<std::string>;

class TimeLineControl : public mivoTestFixture
{
protected:
    void SetUp() override
    {
        // The latches, levels and unlocked credits live in this shared instance, not in the node,
        // so a new node alone would still see the values an earlier test left.
        mivoDemoProgress::instance().clear();
        // Cleared before the node is made, because some tests compare the whole log with an exact
        // list of lines.
        clearLog();
        m_node = new mivoTimeLineControlNode("control", &m_scene);
        m_scene.add(m_node);
    }

    void TearDown() override
    {
        m_scene.clear();
        mivoDemoProgress::instance().clear();
    }

    // Looks the attribute up by name at each call, so it also finds dynamic attributes added in
    // the middle of a test.
    mivoAttributeHandle plug(const std::string& name) { return m_node->findAttribute(name); }

    // Writes the value and then marks what depends on it as dirty. Without the second step an
    // output already computed could be read back with its old value.
    void setInt(const std::string& name, int32_t value)
    {
        mivoStatus status;
        plug(name).setInt(status, value);
        plug(name).propagateDirty();
    }
    void setFloat(const std::string& name, float value)
    {
        mivoStatus status;
        plug(name).setFloat(status, value);
        plug(name).propagateDirty();
    }
    void setString(const std::string& name, const std::string& value)
    {
        mivoStatus status;
        plug(name).setString(status, value);
        plug(name).propagateDirty();
    }

    // One frame's pull of an output: the tick makes every output dirty.
    int32_t pullInt(const std::string& name)
    {
        // The tick grows by one at each pull and never repeats within a test. Two pulls in a row
        // are therefore two computations, which the tests of toggles and levels count on.
        setInt("t", ++m_tick);
        int32_t value = 0;
        mivoStatus status;
        plug(name).getInt(status, value);
        EXPECT_TRUE(status.ok()) << name;
        return value;
    }
    float pullFloat(const std::string& name)
    {
        setInt("t", ++m_tick);
        float value = 0.0f;
        mivoStatus status;
        plug(name).getFloat(status, value);
        EXPECT_TRUE(status.ok()) << name;
        return value;
    }

    // Adds a dynamic attribute as a scene script's add line would: an output
    // neither writable nor storable.
    void addDynamic(mivoAttributeBlueprint* blueprint, bool output = false)
    {
        mivoStatus status;
        blueprint->setDynamic(status, true);
        blueprint->setWritable(status, !output);
        blueprint->setStorable(status, !output);
        const mivoAttributeHandle added = createAttributeInstance(m_node, blueprint);
        // A failed ASSERT returns from this helper only, so the calling test goes on without the
        // attribute.
        ASSERT_FALSE(added.isNull());
        m_node->hookAttributeCallbacks(added);
    }
    // Adds the six members that share one suffix: trigger, enable, rule, target name, target
    // offset and the at-most-once switch. The group starts enabled but not triggered, so it does
    // nothing until the test sets its "gttl" input to 1.
    void addGroup(const std::string& group, const std::string& rule, const std::string& target, int32_t offset,
                  int32_t once)
    {
        addDynamic(createIntBlueprint("gttl" + group, 0));
        addDynamic(createIntBlueprint("es" + group, 1));
        addDynamic(createStringBlueprint("r" + group, rule));
        addDynamic(createStringBlueprint("tln" + group, target));
        addDynamic(createIntBlueprint("toff" + group, offset));
        addDynamic(createIntBlueprint("ao" + group, once));
    }
    // Call this after the last dynamic attribute is added, since it links the attributes that the
    // node has at that moment.
    void createAffects()
    {
        mivoStatus status;
        m_node->createDynamicAffections(status);
        ASSERT_TRUE(status.ok());
    }

    // Declared before the scene, so it is destroyed after it and is still there while the nodes go
    // away.
    mivoFakeDemoServices m_app;
    mivoNodeContainer m_scene;
    // Not owned here: the scene deletes the node when it is cleared, so the pointer must be
    // replaced or nulled after that.
    mivoTimeLineControlNode* m_node = nullptr;
    int32_t m_tick = 0;
};

TEST_F(TimeLineControl, RegistersItsThirteenRootsInOrderAndRemovesThem)
{
    Lines roots;
    for (const mivoAttributeHandle& root : m_scene.evaluationRoots())
        roots.push_back(root.name());
    EXPECT_EQ(roots, (Lines{"s5rout", "rpout", "ms", "rsout0", "rsout1", "rsout2", "rsout3", "rsout4", "rsout5",
                            "s5l1out", "s5l2out", "s3rout", "s5sout"}));
    // Clearing the scene must also take the node's roots out of the list; otherwise the second
    // node would bring the count to 26.
    m_scene.clear();
    m_node = new mivoTimeLineControlNode("again", &m_scene);
    m_scene.add(m_node);
    EXPECT_EQ(m_scene.evaluationRoots().size(), 13u);
    m_node->setId(7);
    // Removing by id hands the node back to the caller, who deletes it. The pointer is then
    // nulled, and the clear in TearDown finds no node left to delete.
    delete m_scene.removeById(7);
    m_node = nullptr;
    EXPECT_TRUE(m_scene.evaluationRoots().empty());
}

// The speed follows x = forward - rewind. Below a third it is 9 * x^3, from there on x itself; the
// two meet at 1/3, as 9 / 27 = 1/3. So 0.2 gives 9 * 0.008 = 0.072 and 0.33 gives 0.323433, while
// 0.34 stays 0.34. The sign is kept: 0.6 - 0.7 = -0.1 gives -0.009.
TEST_F(TimeLineControl, ScrubsEveryComputationWithTheEasedCurve)
{
    struct Case
    {
        float forward, rewind, speed;
    };
    const std::vector<Case> cases = {
        {0.2f, 0.0f, 0.072f},     {0.5f, 0.0f, 0.5f},   {0.0f, 0.2f, -0.072f}, {0.0f, 0.0f, 0.0f},
        {0.33f, 0.0f, 0.323433f}, {0.34f, 0.0f, 0.34f}, {1.0f, 0.25f, 0.75f},  {0.6f, 0.7f, -0.009f},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(std::to_string(test.forward) + " - " + std::to_string(test.rewind));
        setFloat("ff", test.forward);
        setFloat("rew", test.rewind);
        // Emptied for each case, so that the size check below proves one scrub for one pull, also
        // at speed 0.
        m_app.scrubs.clear();
        pullInt("ms");
        ASSERT_EQ(m_app.scrubs.size(), 1u);
        EXPECT_NEAR(m_app.scrubs[0], test.speed, 1e-6f);
    }
}

TEST_F(TimeLineControl, TogglesThePauseOnThePressAndTheMsToggleWhileHeld)
{
    EXPECT_EQ(pullInt("ms"), 1) << "the type starts the ms toggle at 1";
    setInt("tp", 1);
    EXPECT_EQ(pullInt("ms"), 0);
    EXPECT_EQ(pullInt("ms"), 1);
    EXPECT_EQ(pullInt("ms"), 0);
    // Three pulls with "tp" held flipped the ms toggle three times, 1 to 0 to 1 to 0, but asked
    // for the pause once.
    EXPECT_EQ(m_app.calls, (Lines{"togglePause"}));
    setInt("tp", 0);
    // This pull sees "tp" at 0, which ends the press; the next 1 then counts as a new one and
    // toggles the pause again.
    EXPECT_EQ(pullInt("ms"), 0);
    setInt("tp", 1);
    pullInt("ms");
    EXPECT_EQ(m_app.calls, (Lines{"togglePause", "togglePause"}));
}

TEST_F(TimeLineControl, ResumesOnlyAPauseAndPausesOnlyPlay)
{
    struct Case
    {
        const char* input;
        bool paused;
        Lines calls;
    };
    const std::vector<Case> cases = {
        {"bp", true, {"resume"}},
        {"bp", false, {}},
        {"ip", false, {"togglePause"}},
        {"ip", true, {}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(std::string(test.input) + (test.paused ? " paused" : " playing"));
        m_app.paused = test.paused;
        m_app.calls.clear();
        setInt(test.input, 1);
        pullInt("ms");
        EXPECT_EQ(m_app.calls, test.calls);
        // A "bp" left at 1 would add a resume to the last case, which runs while paused.
        setInt(test.input, 0);
    }
}

TEST_F(TimeLineControl, SetsTheDemoEndAndUnlocksCreditsOutsideLoading)
{
    // The end time alone changes nothing; it is "mtle" that makes the node pass it on.
    setInt("tle", 900);
    pullInt("ms");
    EXPECT_TRUE(m_app.calls.empty());
    setInt("mtle", 1);
    pullInt("ms");
    EXPECT_EQ(m_app.calls, (Lines{"end demo 900"}));

    mivoDemoProgress& progress = mivoDemoProgress::instance();
    setInt("rc", 1);
    m_app.loading = true;
    pullInt("ms");
    EXPECT_EQ(progress.creditsUnlocked, 0);
    // "rc" is still 1, so the first pull after loading does what the pull during loading left
    // undone.
    m_app.loading = false;
    pullInt("ms");
    EXPECT_EQ(progress.creditsUnlocked, 1);
}

TEST_F(TimeLineControl, AMenuRequestLogsTheSceneSavesThePositionAndIsConsumed)
{
    m_app.entryNumber = 2;
    m_app.entryScene = "harbour";
    m_app.at = 12500;
    setInt("pm", 1);
    pullInt("ms");
    EXPECT_EQ(logLines(), (Lines{"INFO: scene nr: 2  name: harbour  time: 12.5"}));
    EXPECT_TRUE(m_app.calls.empty()) << "no timeline is registered under \"menu\"";
    // Starts at 1, so that a read which leaves the variable untouched fails the check below. The 0
    // expected is written by the node itself: the test never resets "pm".
    int32_t request = 1;
    mivoStatus status;
    plug("pm").getInt(status, request);
    EXPECT_EQ(request, 0);

    clearLog();
    // With the target registered, the position is saved before the switch, and the menu starts at
    // offset 0. The logged time is in seconds: 1234 ms reads 1.234.
    m_app.registered.insert("menu");
    m_app.at = 1234;
    setInt("pm", 1);
    pullInt("ms");
    EXPECT_EQ(logLines(), (Lines{"INFO: scene nr: 2  name: harbour  time: 1.234"}));
    EXPECT_EQ(m_app.calls, (Lines{"save", "switch menu 0"}));

    // Without a current entry nothing is logged, but the jump still happens.
    clearLog();
    m_app.calls.clear();
    m_app.entryNumber = 0;
    setInt("pm", 1);
    pullInt("ms");
    EXPECT_TRUE(logLines().empty());
    EXPECT_EQ(m_app.calls, (Lines{"save", "switch menu 0"}));
}

// The trigger stays at 1 through all the cases, and with the at-most-once switch off a matching
// rule fires at each pull. The end itself counts as "after timeLine end", so 60000 fires and 59999
// does not; while paused even 70000 does not. A rule the node does not know, such as "sometimes",
// fires nothing.
TEST_F(TimeLineControl, TriggerGroupsFireByTheirRules)
{
    struct Case
    {
        std::string rule;
        bool paused;
        int32_t at;
        bool fires;
    };
    const std::vector<Case> cases = {
        {"always", false, 0, true},
        {"always", true, 0, true},
        {"in pause mode", true, 0, true},
        {"in pause mode", false, 0, false},
        {"not in pause mode", false, 0, true},
        {"not in pause mode", true, 0, false},
        {"after timeLine end", false, 60000, true},
        {"after timeLine end", false, 59999, false},
        {"after timeLine end", true, 70000, false},
        {"sometimes", false, 0, false},
    };
    addGroup("1", "always", "demo", 4000, 0);
    createAffects();
    setInt("gttl1", 1);
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.rule + (test.paused ? " paused at " : " playing at ") + std::to_string(test.at));
        setString("r1", test.rule);
        m_app.paused = test.paused;
        m_app.at = test.at;
        m_app.calls.clear();
        pullInt("ms");
        EXPECT_EQ(m_app.calls, test.fires ? Lines{"switch demo 4000"} : Lines{});
    }
}

TEST_F(TimeLineControl, TriggerGroupsNeedTriggerEnableTargetAndEveryMember)
{
    addGroup("1", "always", "demo", 100, 0);
    addGroup("2", "always", "nowhere", 200, 0);
    // Group 3 lacks its "toff3".
    addDynamic(createIntBlueprint("gttl3", 1));
    addDynamic(createIntBlueprint("es3", 1));
    addDynamic(createStringBlueprint("r3", "always"));
    addDynamic(createStringBlueprint("tln3", "demo"));
    addDynamic(createIntBlueprint("ao3", 0));
    addGroup("4", "always", "demo", 400, 0);
    createAffects();
    setInt("gttl2", 1);
    setInt("gttl4", 1);
    pullInt("ms");
    EXPECT_EQ(m_app.calls, (Lines{"switch demo 400"})) << "1 is not triggered, 2 has no target, 3 is incomplete";

    m_app.calls.clear();
    // Group 4 is still triggered, so its silence in the next pull comes from the enable input
    // alone. Group 1, triggered now, takes its place.
    setInt("es4", 0);
    setInt("gttl1", 1);
    pullInt("ms");
    EXPECT_EQ(m_app.calls, (Lines{"switch demo 100"}));
}

TEST_F(TimeLineControl, AnAtMostOnceGroupFiresOncePerRestart)
{
    addGroup("3", "always", "demo", 300, 1);
    createAffects();
    setInt("gttl3", 1);
    pullInt("ms");
    pullInt("ms");
    EXPECT_EQ(m_app.calls, (Lines{"switch demo 300"}));
    // The flags are indexed by the number in the group's name: group 3 marks slot 3, and slots 0
    // to 2 exist although no such groups do. The restart sets the flags to 0 but keeps the four
    // slots.
    EXPECT_EQ(m_node->firedFlags(), (std::vector<int32_t>{0, 0, 0, 1}));

    resetDemoSceneNodes(m_scene);
    EXPECT_EQ(m_node->firedFlags(), (std::vector<int32_t>{0, 0, 0, 0}));
    // The trigger was never lowered, so the cleared flag is enough to let the group fire once
    // more; the second pull adds nothing.
    pullInt("ms");
    pullInt("ms");
    EXPECT_EQ(m_app.calls, (Lines{"switch demo 300", "switch demo 300"}));
}

TEST_F(TimeLineControl, ATimeLineTestReportsTheCurrentTimeLine)
{
    addDynamic(createStringBlueprint("itl0", "demo"));
    // Added as an input, the test output is made a computed one.
    mivoAttributeBlueprint* test = createIntBlueprint("itlout0", 0);
    addDynamic(test);
    // addDynamic had just set both flags to true for this blueprint, so it is adding the attribute
    // to the node that turned them off, before createAffects runs.
    EXPECT_FALSE(test->isWritable());
    EXPECT_FALSE(test->isStorable());
    createAffects();
    EXPECT_EQ(pullInt("itlout0"), 1);
    m_app.currentName = "menu";
    EXPECT_EQ(pullInt("itlout0"), 0);
    setString("itl0", "menu");
    int32_t value = 0;
    mivoStatus status;
    // Read without pullInt on purpose: the tick would make the output dirty anyway and hide
    // whether "itl0" does so by itself.
    plug("itlout0").getInt(status, value);
    EXPECT_EQ(value, 1) << "the name input dirties its own test";
}

TEST_F(TimeLineControl, LatchesHoldUntilTheRestartAndNeverWhileLoading)
{
    setInt("rs3", 1);
    m_app.loading = true;
    EXPECT_EQ(pullInt("rsout3"), 0);
    m_app.loading = false;
    EXPECT_EQ(pullInt("rsout3"), 1);
    // Lowering the input does not release the latch, and latch 2, whose input was never set, stays
    // at 0.
    setInt("rs3", 0);
    EXPECT_EQ(pullInt("rsout3"), 1);
    EXPECT_EQ(pullInt("rsout2"), 0);

    setInt("rp", 1);
    EXPECT_EQ(pullInt("rpout"), 1);
    setInt("rp", 0);
    mivoDemoProgress::instance().restart();
    EXPECT_EQ(pullInt("rsout3"), 0);
    EXPECT_EQ(pullInt("rpout"), 1) << "a restarted run reads the rp latch as set";
}

TEST_F(TimeLineControl, LatchOutputsBeyondTheSixLatchesSetNothing)
{
    // A number read by a single digit would turn "12" into latch 1 or 2, and "-1" would point
    // before the array. The check after the loop would show a latch set by mistake.
    for (const std::string suffix : {"6", "12", "-1"})
    {
        SCOPED_TRACE(suffix);
        addDynamic(createIntBlueprint("rs" + suffix, 1));
        // Starts at 7, as does the variable read into below, so the 0 expected proves that compute
        // wrote the output.
        addDynamic(createIntBlueprint("rsout" + suffix, 7), true);
        // Computed directly: a script's extra latch output has no affects of
        // its own, and is computed when something it feeds pulls it.
        mivoStatus status;
        m_node->compute(status, plug("rsout" + suffix));
        EXPECT_TRUE(status.ok());
        int32_t value = 7;
        plug("rsout" + suffix).getInt(status, value);
        EXPECT_EQ(value, 0);
    }
    const std::array<int, 6> none{};
    EXPECT_EQ(mivoDemoProgress::instance().rsLatches, none);
}

TEST_F(TimeLineControl, TogglesFlipWhileTheirInputIsSetEvenWhileLoading)
{
    m_app.loading = true;
    setInt("s5l1", 1);
    EXPECT_EQ(pullInt("s5l1out"), 1);
    EXPECT_EQ(pullInt("s5l1out"), 0);
    EXPECT_EQ(pullInt("s5l1out"), 1);
    setInt("s5l2", 1);
    // Pulling this output leaves the other toggle alone although "s5l1" is still 1: were it
    // flipped too, "s5l1out" would read 0 below instead of 1.
    EXPECT_EQ(pullInt("s5l2out"), 1);
    setInt("s5l1", 0);
    setInt("s5l2", 0);
    EXPECT_EQ(pullInt("s5l1out"), 1);
    EXPECT_FLOAT_EQ(pullFloat("s5rout"), 3.0f);
}

TEST_F(TimeLineControl, LevelsRiseAndFallAndFreezeWhileLoading)
{
    setFloat("s5s", 1.0f);
    EXPECT_FLOAT_EQ(pullFloat("s5sout"), 0.995f);
    // The numbers fit a level that adds the input, is multiplied by 0.995 and is then capped at
    // 1.2: (0 + 1) * 0.995 = 0.995, then (0.995 + 1) * 0.995 = 1.985, cut to 1.2. With input 0 the
    // level only decays, and with -5 it drops to about -3.79.
    EXPECT_FLOAT_EQ(pullFloat("s5sout"), 1.2f);
    EXPECT_FLOAT_EQ(pullFloat("s5sout"), 1.2f);
    EXPECT_FLOAT_EQ(pullFloat("s5rout"), 2.0f);
    setFloat("s5s", 0.0f);
    EXPECT_FLOAT_EQ(pullFloat("s5sout"), 1.2f * 0.995f);
    setFloat("s5s", -5.0f);
    EXPECT_LT(pullFloat("s5sout"), -3.0f) << "no lower bound";

    setFloat("s3r", 100.0f);
    // An input of 100 gives 0.25, and the following checks hold the output between 0 and 1 at both
    // ends.
    EXPECT_FLOAT_EQ(pullFloat("s3rout"), 0.25f);
    setFloat("s3r", 400.0f);
    EXPECT_FLOAT_EQ(pullFloat("s3rout"), 1.0f);
    setFloat("s3r", -1000.0f);
    EXPECT_FLOAT_EQ(pullFloat("s3rout"), 0.0f);

    // Both inputs would raise their levels if they were computed, so the unchanged outputs below
    // show that loading freezes them.
    setFloat("s3r", 200.0f);
    setFloat("s5s", 1.0f);
    m_app.loading = true;
    const float s5s = mivoDemoProgress::instance().s5sLevel;
    EXPECT_FLOAT_EQ(pullFloat("s3rout"), 0.0f);
    EXPECT_FLOAT_EQ(pullFloat("s5sout"), s5s);
}

TEST_F(TimeLineControl, StateOutputsFollowThePauseAndEntryAndFreezeWhileLoading)
{
    m_app.entryNumber = 1;
    m_app.paused = true;
    m_app.halted = true;
    m_app.entrySpeed = -1.0f;
    EXPECT_EQ(pullInt("iipm"), 1);
    EXPECT_EQ(pullInt("iispm"), 1);
    EXPECT_EQ(pullInt("iirs"), 1);
    // A second generator with the same seed predicts the node's draws. The first one matches only
    // if the node's generator has not drawn before, so the three pulls above must not use it up.
    mivoRandom expected(0);
    const float first = expected.uniform(0.0f, 1.0f);
    const float second = expected.uniform(0.0f, 1.0f);
    EXPECT_EQ(pullFloat("rng"), first);

    m_app.loading = true;
    // Each source is turned round during loading, so an output that still followed it would read
    // 0.
    m_app.paused = false;
    m_app.halted = false;
    m_app.entrySpeed = 1.0f;
    EXPECT_EQ(pullInt("iipm"), 1);
    EXPECT_EQ(pullInt("iispm"), 1);
    EXPECT_EQ(pullInt("iirs"), 1);
    EXPECT_EQ(pullFloat("rng"), first);

    m_app.loading = false;
    m_app.entryNumber = 0;
    EXPECT_EQ(pullInt("iirs"), 1) << "without an entry the output keeps its value";
    EXPECT_EQ(pullFloat("rng"), first);
    // With an entry again and loading over, the outputs take up the changes made above, and the
    // entry's positive speed ends the reverse state.
    m_app.entryNumber = 1;
    EXPECT_EQ(pullInt("iipm"), 0);
    EXPECT_EQ(pullInt("iispm"), 0);
    EXPECT_EQ(pullInt("iirs"), 0);
    // The generator is seeded once per process: a restart does not repeat it.
    mivoDemoProgress::instance().restart();
    // It is the second draw, not a later one, so the pulls during loading and without an entry
    // took nothing from the generator.
    EXPECT_EQ(pullFloat("rng"), second);
}
} // namespace
