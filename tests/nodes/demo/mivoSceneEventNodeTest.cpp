#include "nodes/demo/mivoSceneEventNode.h"

#include "core/mivoTimer.h"
#include "graph/mivoAnimCurveNode.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoAttributeFactory.h"
#include "graph/mivoAttributeMessage.h"
#include "graph/mivoNodeContainer.h"
#include "nodes/demo/mivoDemoProgress.h"
#include "nodes/demo/mivoExpressionNode.h"
#include "tests/support/mivoFakeDemoServices.h"
#include "tests/support/mivoOwnProcess.h"
#include "tests/support/mivoTestDirectory.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace
{
using Lines = std::vector<std::string>;

double s_now = 0.0;

// A scene event node with events 0 and 1, each fed by a curve whose value is
// its input (the local time) and a default of -1 and -2.
class SceneEvent : public mivoTestFixture
{
protected:
    void SetUp() override
    {
        s_now = 100.0;
        mivoSceneEventNode::setClock([] { return s_now; });
        m_node = new mivoSceneEventNode("event", &m_scene);
        m_scene.add(m_node);
        for (int event = 0; event < 2; ++event)
        {
            const std::string suffix = std::to_string(event);
            addDynamic(createFloatBlueprint("iev" + suffix, 0.0f));
            addDynamic(createFloatBlueprint("defo" + suffix, -1.0f - float(event)));
            addDynamic(createFloatBlueprint("oev" + suffix, 0.0f), true);
            auto* curve = new mivoAnimCurveNodeTU("curve" + suffix, &m_scene);
            m_scene.add(curve);
            curve->curve().resizeKeys(2);
            *curve->curve().key(0) = mivoAnimCurveKey(0.0f, 0.0f, 0, 0, 0, 0, kMivoTangentLinear, kMivoTangentLinear);
            *curve->curve().key(1) = mivoAnimCurveKey(10.0f, 10.0f, 0, 0, 0, 0, kMivoTangentLinear, kMivoTangentLinear);
            curve->curve().computeTangents();
            mivoStatus status;
            curve->findAttribute("o").connect(status, m_node->findAttribute("iev" + suffix));
            ASSERT_TRUE(status.ok());
        }
        mivoStatus status;
        m_node->createDynamicAffections(status);
    }

    void TearDown() override
    {
        m_scene.clear();
        mivoSceneEventNode::setClock(nullptr);
    }

    void addDynamic(mivoAttributeBlueprint* blueprint, bool output = false)
    {
        mivoStatus status;
        blueprint->setDynamic(status, true);
        const mivoAttributeHandle added = createAttributeInstance(m_node, blueprint);
        ASSERT_FALSE(added.isNull());
        m_node->hookAttributeCallbacks(added);
        EXPECT_EQ(blueprint->isWritable(), !output);
        EXPECT_EQ(blueprint->isStorable(), !output);
    }

    void set(const std::string& name, float value)
    {
        mivoStatus status;
        const mivoAttributeHandle plug = m_node->findAttribute(name);
        if (plug.type() == m_node->findAttribute("evt").type())
            plug.setInt(status, int32_t(value));
        else
            plug.setFloat(status, value);
        plug.propagateDirty();
    }

    // One frame at the given clock: the tick input makes every output dirty.
    float pull(double now, const std::string& output = "oev0")
    {
        s_now = now;
        set("it", float(++m_tick));
        float value = 0.0f;
        mivoStatus status;
        m_node->findAttribute(output).getFloat(status, value);
        return value;
    }

    // The outputs of frames at the given clocks.
    std::vector<float> run(std::initializer_list<double> clocks)
    {
        std::vector<float> values;
        for (const double now : clocks)
            values.push_back(pull(now));
        return values;
    }

    static void expectValues(const std::vector<float>& actual, const std::vector<float>& expected)
    {
        ASSERT_EQ(actual.size(), expected.size());
        for (size_t frame = 0; frame < actual.size(); ++frame)
            EXPECT_NEAR(actual[frame], expected[frame], 1e-5f) << "frame " << frame;
    }

    mivoFakeDemoServices m_app;
    mivoNodeContainer m_scene;
    mivoSceneEventNode* m_node = nullptr;
    int m_tick = 0;
};

TEST_F(SceneEvent, ModeOneRepeatsTheWindowWhileTheConditionHolds)
{
    set("evt", 1);
    set("et", 2.0f);
    set("i", 1.0f);
    // The curve runs 0..2 and starts over as soon as the window has run out.
    expectValues(run({100.0, 100.5, 101.0, 101.5, 102.0, 102.5, 103.0}), {0.0f, 0.5f, 1.0f, 1.5f, 2.0f, 0.0f, 0.5f});
    set("i", 0.0f);
    expectValues(run({103.5, 105.0}), {1.0f, -1.0f});
}

TEST_F(SceneEvent, ModeZeroPlaysOncePerRisingEdgeOrEntryChange)
{
    set("et", 2.0f);
    set("i", 1.0f);
    expectValues(run({100.0, 100.5, 101.0, 102.0, 103.0}), {0.0f, 0.5f, 1.0f, 2.0f, -1.0f});
    m_app.entryChanged = true;
    expectValues(run({103.5}), {0.0f});
    m_app.entryChanged = false;
    expectValues(run({104.0, 106.0}), {0.5f, -1.0f});
    set("i", 0.0f);
    pull(106.5);
    set("i", 2.0f);
    expectValues(run({107.0, 108.25}), {0.0f, 1.25f});
}

TEST_F(SceneEvent, ModeTwoRunsOnAccumulatedConditionTime)
{
    set("evt", 2);
    set("st", 1.0f);
    set("et", 3.0f);
    set("i", 1.0f);
    expectValues(run({100.0, 100.5, 101.0, 102.0}), {1.0f, 1.5f, 2.0f, 3.0f});
    // The local clock stands while the condition does not hold.
    set("i", 0.0f);
    expectValues(run({105.0, 106.0}), {3.0f, 3.0f});
    // 3 s of condition time end the event at local 4; it starts again.
    set("i", 1.0f);
    expectValues(run({106.5, 107.0, 107.5, 108.0}), {3.5f, 4.0f, -1.0f, 1.0f});
}

TEST_F(SceneEvent, OtherModesNeverStart)
{
    set("evt", 3);
    set("i", 5.0f);
    expectValues(run({100.0, 100.5, 101.0}), {-1.0f, -1.0f, -1.0f});
}

TEST_F(SceneEvent, TheEdgeMemoryIsSharedByTheNodesEvents)
{
    set("et", 2.0f);
    pull(100.0, "oev0");
    pull(100.0, "oev1");
    set("i", 1.0f);
    s_now = 100.5;
    set("it", 99.0f);
    float first = 0.0f;
    float second = 0.0f;
    mivoStatus status;
    m_node->findAttribute("oev0").getFloat(status, first);
    m_node->findAttribute("oev1").getFloat(status, second);
    EXPECT_EQ(first, 0.0f) << "the output computed first takes the edge";
    EXPECT_EQ(second, -2.0f);
}

TEST_F(SceneEvent, OnceOnlyEventsStartOnceUntilReset)
{
    set("evt", 1);
    set("ao", 1);
    set("et", 1.0f);
    set("i", 1.0f);
    expectValues(run({100.0, 100.5, 101.0, 101.5, 102.0}), {0.0f, 0.5f, 1.0f, -1.0f, -1.0f});
    resetDemoSceneNodes(m_scene);
    EXPECT_EQ(m_node->events().size(), 1u) << "the record stays";
    expectValues(run({103.0, 103.5, 104.0}), {0.0f, 0.5f, 1.0f});
}

// The demo restart zeroes a scene's expression accumulators before it
// resets its other demo-flow nodes: a callback on that change still sees
// the scene's events as they ran.
TEST_F(SceneEvent, TheRestartZeroesTheExpressionsFirst)
{
    set("evt", 1);
    set("ao", 1);
    set("et", 1.0f);
    set("i", 1.0f);
    run({100.0, 100.5});
    ASSERT_TRUE(m_node->events().at(0).firedOnce);
    m_scene.add(new mivoExpressionNode("counter", &m_scene));
    struct Seen
    {
        const mivoSceneEventNode* node;
        std::vector<bool> fired;
    } seen{m_node, {}};
    mivoCallback* callback = mivoAttributeMessage::addSetCallback(
        mivoExpressionNode::s_accumulator,
        [](mivoAttributeHandle, void* data)
        {
            auto* s = static_cast<Seen*>(data);
            s->fired.push_back(s->node->events().at(0).firedOnce);
        },
        &seen);
    resetDemoSceneNodes(m_scene);
    mivoStatus status;
    mivoMessage::removeCallback(status, callback);
    EXPECT_EQ(seen.fired, std::vector<bool>{true});
    EXPECT_FALSE(m_node->events().at(0).firedOnce);
}

TEST_F(SceneEvent, AnEmptyWindowIsAnErrorAndLeavesTheOutputs)
{
    set("i", 1.0f);
    set("et", 2.0f);
    run({100.0, 100.5});
    EXPECT_FLOAT_EQ(pull(101.0), 1.0f);
    set("st", 2.0f);
    mivoStatus status;
    s_now = 101.5;
    set("it", 50.0f);
    m_node->findAttribute("oev0").evaluate(status);
    EXPECT_FLOAT_EQ(pull(102.0), 1.0f);
    EXPECT_EQ(pull(102.0, "oev1"), 0.0f);
    EXPECT_EQ(logCount("startTime is equal or bigger than endTime"), 3);
}

TEST_F(SceneEvent, AnOutputWithoutInputsKeepsItsValue)
{
    addDynamic(createFloatBlueprint("oev7", 3.0f), true);
    mivoStatus status;
    m_node->removeDynamicAffections(status);
    m_node->createDynamicAffections(status);
    set("evt", 1);
    set("i", 1.0f);
    expectValues(run({100.0}), {0.0f});
    for (const double now : {100.0, 100.5})
        EXPECT_EQ(pull(now, "oev7"), 3.0f);
    EXPECT_EQ(m_node->events().size(), 8u);
}

// Days into a run the clock still tells frames a millisecond apart, so a
// running event is neither cancelled as if the clock had stood still nor
// stalled.
TEST_F(SceneEvent, MillisecondFramesStayDistinctDaysIntoTheRun)
{
    set("evt", 1);
    set("et", 2.0f);
    set("i", 1.0f);
    const double days = 3.5 * 24 * 3600;
    expectValues(run({days, days + 0.001, days + 0.002, days + 0.25}), {0.0f, 0.001f, 0.002f, 0.25f});
    ASSERT_EQ(m_node->events().size(), 1u);
    EXPECT_TRUE(m_node->events()[0].active);
    EXPECT_EQ(m_node->events()[0].startTime, days);
}

// Through the node, in a process of its own so that nothing read the
// events' clock before: the node's first computation is the clock's first
// reading, so the event it starts begins at 0 s, although the engine's
// millisecond count has moved on by then, and its output is the window's
// start.
TEST_F(SceneEvent, TheProcessClockStartsAtTheNodesFirstReading)
{
    if (mivoRunInOwnProcess(mivoVideoHold::kNone))
        return;
    mivoSceneEventNode::setClock(nullptr);
    const uint64_t before = getTimeMilliseconds();
    while (getTimeMilliseconds() < before + 2)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    set("evt", 1);
    set("st", 0.5f);
    set("et", 2.0f);
    set("i", 1.0f);
    // The time handed to pull is the replaced clock's, which no longer counts.
    EXPECT_FLOAT_EQ(pull(0.0), 0.5f);
    ASSERT_EQ(m_node->events().size(), 1u);
    EXPECT_TRUE(m_node->events()[0].active);
    EXPECT_EQ(m_node->events()[0].startTime, 0.0);
}

// The process clock counts from the first reading and keeps sub-millisecond
// steps in double: frames a few milliseconds apart stay distinct however long
// the machine has been up.
TEST(SceneEventClock, CountsSecondsSinceTheFirstReading)
{
    const double first = mivoSceneEventNode::now();
    EXPECT_GE(first, 0.0);
    EXPECT_LT(first, 24.0 * 3600.0);
    EXPECT_GE(mivoSceneEventNode::now(), first);

    // On a machine up for three and a half days, the first two readings of
    // a fresh clock, a frame apart, are 0 and one frame: the origin is the
    // first reading, not the boot.
    const uint64_t uptime = uint64_t(302400000);
    mivoSceneEventNode::ProcessClock clock;
    EXPECT_EQ(clock.seconds(uptime), 0.0);
    EXPECT_DOUBLE_EQ(clock.seconds(uptime + 16), 0.016);
    EXPECT_DOUBLE_EQ(clock.seconds(uptime + 1016), 1.016);
}
} // namespace
