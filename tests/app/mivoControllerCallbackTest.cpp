/*
 * Feeds values to controller callbacks by hand and checks what comes out when the pending list is
 * flushed. An input usually only queues its callback; the flush then passes the shaped value to a
 * child, which is either a recorder writing into the fixture's log or an attribute callback
 * writing into a small node graph. The pending list belongs to the class and not to an object, so
 * it is shared by the tests and has to be left empty. Later tests cover ownership of children,
 * deletion while queued, and the evaluation a global trigger starts in connected nodes.
 */
#include "app/mivoControllerCallback.h"

#include "graph/mivoAttributeBlueprint.h"
#include "tests/support/mivoFakeShell.h"
#include "tests/support/mivoGraphFixture.h"
#include "tests/support/mivoRecordingCallback.h"

#include <functional>
#include <memory>

namespace
{
class ControllerCallbackTest : public mivoGraphFixture
{
protected:
    ControllerCallbackTest() : m_node("node") {}
    // The pending list is static and outlives the test, so a callback still queued here would be
    // flushed by the next one.
    ~ControllerCallbackTest() override { mivoBaseControllerCallback::clearPending(); }

    mivoAttributeHandle plug(const std::string& name) { return m_node.findAttribute(name); }

    float readFloat(const std::string& name)
    {
        mivoStatus status;
        float value = 0.0f;
        plug(name).getFloat(status, value);
        return value;
    }

    // Sets the value first and then marks what depends on it dirty, so the next read of "o"
    // recomputes from the new value.
    void write(const std::string& name, float value)
    {
        mivoStatus status;
        plug(name).setFloat(status, value);
        plug(name).propagateDirty();
    }

    // What reached the recorder during the flush, as one line.
    std::string flushAndTake()
    {
        // Drops what inputs and deletions logged before the flush, so the line holds only what the
        // flush itself caused.
        m_log.clear();
        mivoBaseControllerCallback::flushPending();
        std::string line;
        for (const std::string& entry : m_log)
            line += (line.empty() ? "" : " ") + entry;
        // Leaves the log empty for tests that go on to compare m_log directly.
        m_log.clear();
        return line;
    }

    // Gives the time the time-cumulating callbacks measure; it moves only when a test advances it.
    mivoFakeClock m_clock;
    mivoCountingNode m_node;
    // Recorders write here, even while being deleted, so it has to outlive them; callbacks local
    // to a test body do end before the fixture's members.
    std::vector<std::string> m_log;
};

// One frame: the clock moves on, the inputs arrive, the pending callbacks
// are flushed; `passed` is what the shaping callback handed its child then.
struct Frame
{
    int32_t advanceMs;
    std::vector<float> inputs;
    // Recorder entries joined by spaces, empty if nothing was passed. A trailing "*" marks a value
    // that arrived forced.
    std::string passed;
};

struct ShapingCase
{
    const char* name;
    // Builds the callback under test around the child it is given; the result owns that child.
    std::function<mivoBaseControllerCallback*(mivoBaseControllerCallback*)> make;
    std::vector<Frame> frames;
};

TEST_F(ControllerCallbackTest, ShapingCallbacksPassTheirValuesAtEachFlush)
{
    using Child = mivoBaseControllerCallback*;
    // In the time case, 0.5 arriving 20 ms after a flush gives 0.5 * 0.02 = 0.01: the new value
    // counts for the whole interval. The frame without input flushes nothing and its time is kept,
    // so the next 0.5 covers 40 ms and gives 0.02. A second 0 in a row passes nothing. In the
    // cumulate case, two inputs queue the callback twice: the first flush passes 0.5 + 0.25 and
    // empties the sum, the second passes 0.
    const std::vector<ShapingCase> cases = {
        {"cumulate sums, a second queueing flushes 0",
         [](Child c) { return new mivoCumulateCallback(c); },
         {{0, {0.5f, 0.25f}, "0.75 0"}, {0, {}, ""}, {0, {-1.0f}, "-1"}}},
        {"forward keeps the last input above 0.00001",
         [](Child c) { return new mivoForwardCumulateCallback(c); },
         {{0, {0.8f, 0.000001f}, "0.8 0"}, {0, {-0.5f}, "-0.5"}, {0, {0.0f}, "0"}}},
        {"time cumulate passes held value times the seconds since the last flush",
         [](Child c) { return new mivoTimeCumulateCallback(c); },
         {{0, {1.0f}, "0"},
          {20, {1.0f}, "0.02"},
          {20, {0.5f}, "0.01"},
          {20, {}, ""},
          {20, {0.5f}, "0.02"},
          {20, {0.0f}, "0"},
          {20, {0.0f}, ""}}},
        {"trigger: 1 at the press, 0 forced at the next input, nothing more while held",
         [](Child c) { return new mivoTriggerCallback(c); },
         {{0, {1.0f}, "1"}, {0, {1.0f}, "0*"}, {0, {1.0f}, ""}, {0, {0.0f}, ""}, {0, {1.0f}, "1"}}},
        {"trigger released in the next frame",
         [](Child c) { return new mivoTriggerCallback(c); },
         {{0, {1.0f}, "1"}, {0, {0.0f}, "0*"}, {0, {0.0f}, ""}}},
        {"trigger pressed and released within one frame is flushed twice",
         [](Child c) { return new mivoTriggerCallback(c); },
         {{0, {1.0f, 0.0f}, "1* 0"}, {0, {0.0f}, ""}}},
    };
    for (const ShapingCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        std::unique_ptr<mivoBaseControllerCallback> callback(test.make(new mivoRecordingCallback(m_log)));
        for (size_t i = 0; i < test.frames.size(); ++i)
        {
            SCOPED_TRACE("frame " + std::to_string(i));
            const Frame& frame = test.frames[i];
            // The clock moves before the inputs, so they arrive at the same moment as their flush;
            // the first frame of the time case therefore counts 0 seconds.
            m_clock.advance(frame.advanceMs);
            for (float value : frame.inputs)
                callback->input(value);
            EXPECT_EQ(flushAndTake(), frame.passed);
        }
        m_log.clear();
    }
}

TEST_F(ControllerCallbackTest, PendingListFlushesOnceAndSkipsWhatWasDeleted)
{
    // Owned by the callback below it, which deletes it at the end of the test.
    auto* kept = new mivoRecordingCallback(m_log, "kept:");
    mivoCumulateCallback cumulate(kept);
    auto* doomed = new mivoCumulateCallback(new mivoRecordingCallback(m_log, "doomed:"));
    cumulate.input(2.0f);
    doomed->input(3.0f);
    EXPECT_EQ(mivoBaseControllerCallback::pendingCount(), 2u);

    // Deleting a queued callback takes it off the list. Its recorder logs "doomed:deleted" now,
    // which the next flushAndTake clears away.
    delete doomed;
    EXPECT_EQ(mivoBaseControllerCallback::pendingCount(), 1u);
    EXPECT_EQ(flushAndTake(), "kept:2");
    EXPECT_EQ(mivoBaseControllerCallback::pendingCount(), 0u);
    // The list was emptied: a second flush in the same frame passes nothing.
    EXPECT_EQ(flushAndTake(), "");

    // Inputs reaching callbacks during a flush do not queue them.
    mivoCumulateCallback outer(new mivoAttributeCallback(plug("i"), mivoAttributeHandle()));
    outer.input(1.0f);
    mivoBaseControllerCallback::flushPending();
    // The attribute callback got its 1 in the middle of the flush. Had that queued it, its own
    // flush would have written 0 over the value read below.
    EXPECT_EQ(mivoBaseControllerCallback::pendingCount(), 0u);
    EXPECT_FLOAT_EQ(readFloat("i"), 1.0f);

    cumulate.input(1.0f);
    // Discards the queue without flushing, so the input of 1 is never passed on.
    mivoBaseControllerCallback::clearPending();
    EXPECT_EQ(flushAndTake(), "");
}

// A flush that deletes a callback queued after it, as an evaluation during
// the flush may when it re-binds a controller channel.
class DeletingCallback : public mivoBaseControllerCallback
{
public:
    // Holds a reference to the caller's pointer, so the test sees it become null after the
    // deletion.
    explicit DeletingCallback(mivoBaseControllerCallback*& victim) : m_victim(victim) {}
    // The value is of no interest; an input just puts the callback on the list.
    void input(float) override { queueForFlush(this); }
    void flush() override
    {
        // Runs while the pending list is being walked with the victim still waiting in it, so the
        // walk must cope with entries that vanish.
        delete m_victim;
        m_victim = nullptr;
    }

private:
    mivoBaseControllerCallback*& m_victim;
};

TEST_F(ControllerCallbackTest, CallbackDeletedDuringTheFlushIsNotFlushed)
{
    mivoBaseControllerCallback* victim = new mivoCumulateCallback(new mivoRecordingCallback(m_log, "victim:"));
    DeletingCallback deleter(victim);
    // Has to be queued before the victim; the other way round the victim would be flushed before
    // it was deleted.
    deleter.input(1.0f);
    victim->input(5.0f);
    // The deletion is logged by the victim's child, which goes with it; the 5 is never passed.
    EXPECT_EQ(flushAndTake(), "victim:deleted");
    EXPECT_EQ(victim, nullptr);
}

TEST_F(ControllerCallbackTest, CompoundOwnsAndForwardsToItsChildren)
{
    const mivoAttributeHandle target = plug("i");
    auto* compound = new mivoCumulateCallback;
    auto* first = new mivoRecordingCallback(m_log, "a:");
    compound->addChild(first);
    compound->addChild(new mivoRecordingCallback(m_log, "b:", target));
    compound->addChild(new mivoRecordingCallback(m_log, "c:"));
    // "a" and "c" have no target, so the compound answers with that of "b", though it is not the
    // first child.
    EXPECT_EQ(compound->targetHandle(), target);

    compound->setEnabled(true);
    // The compound does not keep the flag itself; it shows up at the children, as the "*" on their
    // values below.
    EXPECT_FALSE(compound->enabled());
    // The qualified call bypasses the summing and queueing of mivoCumulateCallback, so the value
    // reaches the children at once, without a flush.
    compound->mivoCompoundCallback::input(0.5f);
    EXPECT_EQ(m_log, (std::vector<std::string>{"a:0.5*", "b:0.5*", "c:0.5*"}));

    m_log.clear();
    // Removing a child also deletes it, so `first` must not be used after this.
    compound->removeChild(first);
    EXPECT_EQ(m_log, std::vector<std::string>{"a:deleted"});
    EXPECT_EQ(compound->children().size(), 2u);

    m_log.clear();
    // Deletes the children that are left, in the order they were added.
    delete compound;
    EXPECT_EQ(m_log, (std::vector<std::string>{"b:deleted", "c:deleted"}));
}

TEST_F(ControllerCallbackTest, GlobalTriggersOfOneNameFireTogether)
{
    mivoGlobalTriggerCallback first(new mivoRecordingCallback(m_log, "first:"), "jump");
    auto* second = new mivoGlobalTriggerCallback(new mivoRecordingCallback(m_log, "second:"), "jump");
    mivoGlobalTriggerCallback other(new mivoRecordingCallback(m_log, "other:"), "duck");

    first.input(1.0f);
    EXPECT_EQ(flushAndTake(), "first:1 second:1");
    // The press is shared by the name: for the second trigger this is already the next input of a
    // held press, so both pass their forced 0.
    second->input(1.0f);
    EXPECT_EQ(flushAndTake(), "first:0* second:0*");
    other.input(1.0f);
    EXPECT_EQ(flushAndTake(), "other:1");

    // Lets the shared press go; without it the 1 below would count as still held and fire nothing.
    first.input(0.0f);
    // A deleted trigger leaves its name's list, so the next press does not reach it.
    delete second;
    EXPECT_EQ(mivoGlobalTriggerCallback::triggersNamed("jump").size(), 1u);
    m_log.clear();
    first.input(1.0f);
    EXPECT_EQ(flushAndTake(), "first:1");
}

TEST_F(ControllerCallbackTest, AttributeCallbackWritesWhenEnabledOrForced)
{
    struct Case
    {
        const char* name;
        bool hasEnable;
        int32_t enable;
        // Given to setEnabled; it makes the callback write whatever the enable attribute says.
        bool forced;
        bool writes;
    };
    const Case cases[] = {
        {"no enable attribute", false, 0, false, true},
        {"enable 1", true, 1, false, true},
        {"enable 0", true, 0, false, false},
        {"negative enable counts as set", true, -1, false, true},
        {"enable 0, forced", true, 0, true, true},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        mivoStatus status;
        // A value no case writes, so reading 9 afterwards means the callback left the attribute
        // alone.
        write("i", 9.0f);
        plug("j").setInt(status, test.enable);
        plug("j").propagateDirty();
        mivoAttributeCallback callback(plug("i"), test.hasEnable ? plug("j") : mivoAttributeHandle());
        callback.setEnabled(test.forced);

        callback.input(2.5f);
        // The enable attribute is tested for being nonzero, not positive: -1 lets the 2.5 through,
        // and "o" becomes 2.5 - 1 = 1.5.
        EXPECT_FLOAT_EQ(readFloat("i"), test.writes ? 2.5f : 9.0f);
        // The write is marked dirty downstream: "o" = i + j recomputes.
        EXPECT_FLOAT_EQ(readFloat("o"), readFloat("i") + static_cast<float>(test.enable));
        // Queued by its own input: the flush writes 0.
        mivoBaseControllerCallback::flushPending();
        // The forced case reads 0 here although its enable is 0: the force still holds at the
        // flush after the input.
        EXPECT_FLOAT_EQ(readFloat("i"), test.writes ? 0.0f : 9.0f);
    }

    write("i", 4.0f);
    mivoAttributeCallback callback(plug("i"), mivoAttributeHandle());
    // Writes 0 at once, with no flush needed, and marks "o" dirty as an input does.
    callback.reset();
    EXPECT_FLOAT_EQ(readFloat("i"), 0.0f);
    EXPECT_FLOAT_EQ(readFloat("o"), readFloat("j"));

    // With neither target nor enable attribute there is no value to compare; input, reset and
    // flush just have to return.
    mivoAttributeCallback unbound{mivoAttributeHandle(), mivoAttributeHandle()};
    unbound.input(1.0f);
    unbound.reset();
    mivoBaseControllerCallback::flushPending();
}

TEST_F(ControllerCallbackTest, TriggerWritesItsZeroEvenWhileTheChannelIsDisabled)
{
    for (int32_t enable : {0, 1})
    {
        SCOPED_TRACE("enable " + std::to_string(enable));
        mivoStatus status;
        write("i", 5.0f);
        plug("j").setInt(status, enable);
        // The trigger forces its 0 so that a channel disabled in mid-press is not left at 1.
        mivoTriggerCallback trigger(new mivoAttributeCallback(plug("i"), plug("j")));
        std::vector<float> written;
        for (int frame = 0; frame < 3; ++frame)
        {
            trigger.input(1.0f);
            mivoBaseControllerCallback::flushPending();
            written.push_back(readFloat("i"));
        }
        // With enable 0 the 1 of the first frame is refused and the 5 stays; the forced 0 of the
        // second frame is written all the same. The third frame passes nothing, so the 0 remains.
        EXPECT_EQ(written, (std::vector<float>{enable ? 1.0f : 5.0f, 0.0f, 0.0f}));
    }
}

TEST_F(ControllerCallbackTest, FeedbackCallbackGivesItsSourceValue)
{
    write("i", 0.75f);
    mivoFeedbackCallback feedback(plug("i"));
    // A feedback callback only reads: the input neither changes the source nor queues anything,
    // and the reset below leaves the source alone too.
    feedback.input(3.0f);
    EXPECT_EQ(mivoBaseControllerCallback::pendingCount(), 0u);
    EXPECT_FLOAT_EQ(feedback.value(), 0.75f);
    EXPECT_EQ(feedback.targetHandle(), plug("i"));
    feedback.reset();
    EXPECT_FLOAT_EQ(feedback.value(), 0.75f);

    // Pulled through the graph: "o" = i + j.
    mivoFeedbackCallback pulled(plug("o"));
    EXPECT_FLOAT_EQ(pulled.value(), 0.75f + readFloat("j"));

    // Without a source the value is 0.
    EXPECT_FLOAT_EQ(mivoFeedbackCallback(mivoAttributeHandle()).value(), 0.0f);
}

// Stand-ins with the type ids of the demo flow's controller and expression
// nodes: "iv" drives the output "ov"; "in" drives "oe", whose computes are counted.
class ControllerStandIn : public mivoDependencyNode
{
public:
    explicit ControllerStandIn(const std::string& name) : mivoDependencyNode(name, nullptr)
    {
        // Registers the type id by which a flush can tell that the target belongs to a controller
        // node; the destructor takes it back.
        registerNodeType(kMivoControllerNodeTypeId);
    }
    ~ControllerStandIn() override { unregisterNodeType(kMivoControllerNodeTypeId); }

    void initializeAttributes() override
    {
        mivoStatus status;
        s_iv = createFloatBlueprint("iv", 0.0f);
        s_ov = createFloatBlueprint("ov", 0.0f);
        // "ov" is filled by compute alone. The affects link below makes a write to "iv" dirty it,
        // and through a connection whatever it feeds.
        s_ov->setWritable(status, false);
        addAttribute(status, s_iv);
        addAttribute(status, s_ov);
        attributeAffects(status, s_iv, s_ov);
    }
    void compute(mivoStatus& status, mivoAttributeHandle attribute) override
    {
        float value = 0.0f;
        mivoAttributeHandle(this, s_iv).getFloat(status, value);
        // `attribute` is the output being asked for, here "ov", the only one that depends on an
        // input.
        attribute.setFloat(status, value);
    }

private:
    // Static, so shared by all nodes of the class; a handle pairs the blueprint with one node.
    static inline mivoAttributeBlueprint* s_iv = nullptr;
    static inline mivoAttributeBlueprint* s_ov = nullptr;
};

class ExpressionStandIn : public mivoDependencyNode
{
public:
    explicit ExpressionStandIn(const std::string& name) : mivoDependencyNode(name, nullptr)
    {
        registerNodeType(kMivoExpressionNodeTypeId);
    }
    ~ExpressionStandIn() override { unregisterNodeType(kMivoExpressionNodeTypeId); }

    void initializeAttributes() override
    {
        mivoStatus status;
        s_in = createFloatBlueprint("in", 0.0f);
        s_oe = createFloatBlueprint("oe", 0.0f);
        s_oe->setWritable(status, false);
        addAttribute(status, s_in);
        addAttribute(status, s_oe);
        attributeAffects(status, s_in, s_oe);
    }
    void compute(mivoStatus& status, mivoAttributeHandle attribute) override
    {
        ++computes;
        float value = 0.0f;
        mivoAttributeHandle(this, s_in).getFloat(status, value);
        attribute.setFloat(status, value);
    }

    // Rises once per evaluation, which tells a value that was pulled from one that was only marked
    // dirty.
    int computes = 0;

private:
    static inline mivoAttributeBlueprint* s_in = nullptr;
    static inline mivoAttributeBlueprint* s_oe = nullptr;
};

TEST_F(ControllerCallbackTest, GlobalTriggerFlushEvaluatesTheExpressionsFedByTheControllerOutput)
{
    ControllerStandIn controller("controller");
    ExpressionStandIn fed("fed");
    ExpressionStandIn unfed("unfed");
    mivoStatus status;
    // Completes the path iv -> ov -> in -> oe for `fed`; `unfed` stays unconnected and must not be
    // evaluated.
    controller.findAttribute("ov").connect(status, fed.findAttribute("in"));
    ASSERT_TRUE(status.ok());

    mivoGlobalTriggerCallback trigger(new mivoAttributeCallback(controller.findAttribute("iv"), mivoAttributeHandle()),
                                      "fire");
    trigger.input(1.0f);
    mivoBaseControllerCallback::flushPending();
    // Nobody has read "oe" yet, so this one compute came from the flush, and "oe" is clean after
    // it.
    EXPECT_EQ(fed.computes, 1);
    EXPECT_FALSE(fed.findAttribute("oe").isDirty());
    EXPECT_EQ(unfed.computes, 0);

    // A plain trigger leaves the evaluation to whoever pulls.
    mivoTriggerCallback plain(new mivoAttributeCallback(controller.findAttribute("iv"), mivoAttributeHandle()));
    plain.input(1.0f);
    mivoBaseControllerCallback::flushPending();
    EXPECT_EQ(fed.computes, 1);
    // The write to "iv" dirtied the whole path, but the count stays at 1 until something reads
    // "oe".
    EXPECT_TRUE(fed.findAttribute("oe").isDirty());

    // A target that is not a controller node's input evaluates nothing.
    mivoGlobalTriggerCallback elsewhere(new mivoAttributeCallback(fed.findAttribute("in"), mivoAttributeHandle()),
                                        "elsewhere");
    elsewhere.input(1.0f);
    mivoBaseControllerCallback::flushPending();
    // The target "in" lies on an expression node, so this flush writes it without evaluating "oe".
    EXPECT_EQ(fed.computes, 1);
}
} // namespace
