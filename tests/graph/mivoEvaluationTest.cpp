/*
 * Checks when graph values are recomputed, in which order, and what callbacks see on the way. The
 * small tests share three counting nodes: a value is stored, propagateDirty() marks the links
 * downstream, and a get on an output pulls its dirty inputs and computes. Counts are cleared
 * before the reads they measure, so that only the work of those reads shows. The deep tests build
 * long rows of adders and compare results and event order with values worked out in advance. Order
 * matters: storing alone marks nothing, and links left dirty by an earlier call stop a later plain
 * walk.
 */
#include "core/mivoVector4.h"
#include "graph/mivoAttribute.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoAttributeFactory.h"
#include "graph/mivoBinaryCursor.h"
#include "graph/mivoDirtyPropagation.h"
#include "tests/support/mivoGraphFixture.h"

#include <cmath>
#include <functional>
#include <memory>
#include <sstream>

namespace
{
// Three counting nodes in a row: head.o -> up.i (made during the scenario),
// up.o -> down.i.
class EvaluationTest : public mivoGraphFixture
{
protected:
    // The three nodes are built before the body runs, so plug() can already be used here. This
    // connection leaves down.i and the outputs behind it dirty, which the first step of the step
    // table relies on.
    EvaluationTest() : m_head("head"), m_up("up"), m_down("down")
    {
        mivoStatus status;
        plug("up.o").connect(status, plug("down.i"));
    }

    // "node.plug" to its handle.
    mivoAttributeHandle plug(const std::string& path)
    {
        // Only the first dot splits the path, so a child of a compound keeps its own path:
        // "up.v.v0" gives the node "up" and the attribute "v.v0".
        const size_t dot = path.find('.');
        const std::string node = path.substr(0, dot);
        // Any node name other than "head" and "up" selects m_down, so a misspelt name ends up
        // there as well.
        mivoCountingNode& owner = node == "head" ? m_head : node == "up" ? m_up : m_down;
        return owner.findAttribute(path.substr(dot + 1));
    }

    std::map<std::string, int> computeCounts() const
    {
        std::map<std::string, int> counts;
        for (const mivoCountingNode* node : {&m_head, &m_up, &m_down})
        {
            for (const char* name : {"o", "so", "len", "v"})
            {
                // Zero counts are left out, so an expected map lists just the outputs that
                // computed, and an empty map means that none of the four names did.
                if (const int count = node->computeCount(name))
                    counts[node->name() + "." + name] = count;
            }
        }
        return counts;
    }

    void resetCounts()
    {
        m_head.resetCounts();
        m_up.resetCounts();
        m_down.resetCounts();
    }

    // A fatal assertion may only stand in a function returning void, and it leaves just that
    // function: after a failed connection the calling test runs on.
    void connect(const std::string& source, const std::string& destination)
    {
        mivoStatus status;
        plug(source).connect(status, plug(destination));
        ASSERT_TRUE(status.ok());
    }

    // Both calls are needed for a reader downstream to see the value: setFloat() stores it,
    // propagateDirty() marks what depends on it.
    void setAndPropagate(const std::string& path, float value)
    {
        mivoStatus status;
        plug(path).setFloat(status, value);
        plug(path).propagateDirty();
    }

    mivoCountingNode m_head;
    mivoCountingNode m_up;
    mivoCountingNode m_down;
};

// Each step acts, compares the dirty links with the expected list, then reads one output and
// compares its value and the computes that the read caused.
TEST_F(EvaluationTest, ComputeRunsOncePerChangeAndOnlyWhenPulled)
{
    struct Step
    {
        const char* what;
        std::function<void()> action;
        // Must keep the order of the observed list further down, because the two vectors are
        // compared element by element.
        std::vector<std::string> dirty; // among up.o, up.so, down.i, down.o, down.so
        const char* read;
        std::map<std::string, int> computes;
        // What the read must return, which may be an old value: after the plain change of up.i to
        // 3, down.so still gives 4, twice the earlier 2, where a recompute would give 6.
        float value;
    };
    // The steps build on each other and cannot be reordered: an output that a step does not read
    // keeps its dirty links and its stored value. The cycle step depends on this. down.o last
    // computed 2, when up.i was 2, so the ring hands that stored 2 on to head.i; up.o then adds
    // the 5 in up.j, and down.o ends at 7.
    const std::vector<Step> steps = {
        {"connecting dirties the destination and its outputs",
         [] {},
         {"down.i", "down.o", "down.so"},
         "down.o",
         {{"up.o", 1}, {"down.o", 1}},
         0.0f},
        {"a second read computes nothing", [] {}, {"down.so"}, "down.o", {}, 0.0f},
        {"a value stored without propagation stays unseen",
         [&]
         {
             // The 2 is stored in up.i but no link is marked, so down.o goes on returning 0 until
             // the next step propagates.
             mivoStatus status;
             plug("up.i").setFloat(status, 2.0f);
         },
         {"down.so"},
         "down.o",
         {},
         0.0f},
        {"propagation dirties the chain, a read computes each output once",
         [&] { plug("up.i").propagateDirty(); },
         {"up.o", "up.so", "down.i", "down.o", "down.so"},
         "down.o",
         {{"up.o", 1}, {"down.o", 1}},
         2.0f},
        {"a structural output computes on its first read",
         [] {},
         {"up.so", "down.so"},
         "down.so",
         {{"down.so", 1}},
         4.0f},
        {"plain changes pull its inputs but do not recompute it",
         [&] { setAndPropagate("up.i", 3.0f); },
         {"up.o", "up.so", "down.i", "down.o", "down.so"},
         "down.so",
         {{"up.o", 1}},
         4.0f},
        {"a new connection reaches it structurally through links already dirty",
         [&]
         {
             // This plain propagation makes all the observed links dirty first, so the connection
             // that follows has to pass through dirty links to reach down.so. The 1 stored here
             // gives way to the 0 copied from head.o, hence the expected 0.
             setAndPropagate("up.i", 1.0f);
             connect("head.o", "up.i");
         },
         {"up.o", "up.so", "down.i", "down.o", "down.so"},
         "down.so",
         {{"head.o", 1}, {"up.o", 1}, {"down.so", 1}},
         0.0f},
        {"an integer read from a script propagates structurally",
         [&]
         {
             // up.i holds 0 from head.o, so a 5 in up.j makes up.o 5 and down.so twice that, 10.
             // head.o is still clean and does not compute.
             std::istringstream script("5");
             mivoBinaryCursor cursor;
             mivoStatus status;
             plug("up.j").unSerialize(status, script, cursor);
         },
         {"up.o", "up.so", "down.i", "down.o", "down.so"},
         "down.so",
         {{"up.o", 1}, {"down.so", 1}},
         10.0f},
        {"a cycle computes each output once and ends",
         [&] { connect("down.o", "head.i"); },
         {"up.o", "up.so", "down.i", "down.o", "down.so"},
         "down.o",
         {{"head.o", 1}, {"up.o", 1}, {"down.o", 1}},
         7.0f},
        {"after the cycle nothing is left to compute", [] {}, {"up.so", "down.so"}, "down.o", {}, 7.0f},
    };

    const std::vector<std::string> observed = {"up.o", "up.so", "down.i", "down.o", "down.so"};
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        step.action();
        std::vector<std::string> dirty;
        // Asking for the dirty state comes before the read, since the read itself cleans links.
        for (const std::string& path : observed)
        {
            if (plug(path).isDirty())
                dirty.push_back(path);
        }
        EXPECT_EQ(dirty, step.dirty);

        // Computes caused by the action are dropped here, so the counts belong to the read alone.
        resetCounts();
        // The status starts as a failure and the value as -1, which no step expects, so a read
        // that wrote neither would be noticed.
        mivoStatus status(mivoStatus::kFailure);
        float value = -1.0f;
        plug(step.read).getFloat(status, value);
        EXPECT_TRUE(status.ok());
        EXPECT_EQ(value, step.value);
        EXPECT_EQ(computeCounts(), step.computes);
        EXPECT_FALSE(plug(step.read).isDirty());
    }
}

// With i = 2 and j = 3 the compound reads as (2, 3). Reading the parent computes once and cleans
// the links of both children.
TEST_F(EvaluationTest, CompoundOutputsComputeOnceForAllTheirChildren)
{
    setAndPropagate("up.i", 2.0f);
    mivoStatus status;
    plug("up.j").setInt(status, 3);
    plug("up.j").propagateDirty();
    EXPECT_TRUE(plug("up.v.v0").isDirty());
    EXPECT_TRUE(plug("up.v.v1").isDirty());

    resetCounts();
    // The start values differ from the results, which shows what the read writes: x and y are
    // replaced, while z keeps 9 and w keeps 5.
    mivoVector4 read(9.0f, 9.0f, 9.0f, 5.0f);
    plug("up.v").getVector(status, read);
    EXPECT_TRUE(status.ok());
    EXPECT_EQ(read.x, 2.0f);
    EXPECT_EQ(read.y, 3.0f);
    EXPECT_EQ(read.z, 9.0f); // no third child
    EXPECT_EQ(read.w, 5.0f);
    EXPECT_EQ(computeCounts(), (std::map<std::string, int>{{"up.v", 1}}));
    EXPECT_FALSE(plug("up.v.v1").isDirty());
}

TEST_F(EvaluationTest, OutputsWithoutAConnectionRecordNeverCompute)
{
    mivoAttributeBlueprint* blueprint = createFloatBlueprint("loose", 4.0f);
    mivoStatus status;
    // Not being writable is what makes this attribute an output; the blueprint's default of 4 is
    // the value the read returns.
    blueprint->setWritable(status, false);
    blueprint->setDynamic(status, true);
    const mivoAttributeHandle loose = createAttributeInstance(&m_up, blueprint);
    // The rest of the test is about an output without such a record, so it stops here if there is
    // one.
    ASSERT_EQ(loose.attribute()->connections(), nullptr);

    resetCounts();
    float value = 0.0f;
    loose.getFloat(status, value);
    EXPECT_EQ(value, 4.0f);
    EXPECT_EQ(m_up.totalComputeCount(), 0);
    // The read counts as an evaluation although nothing was computed.
    EXPECT_FALSE(loose.attribute()->isNeverEvaluated());

    // A never-evaluated output with a record computes on its first read
    // although none of its links is dirty.
    const mivoAttributeHandle length = plug("up.len");
    EXPECT_FALSE(length.isDirty());
    int32_t size = -1;
    length.getInt(status, size);
    EXPECT_EQ(m_up.computeCount("len"), 1);
    length.getInt(status, size);
    EXPECT_EQ(m_up.computeCount("len"), 1);
}

// Membership is followed through a full round: in the set from creation, out after a read, still
// out after a structural change that does not lead to "so", and in again after a new connection to
// "i", which does.
TEST_F(EvaluationTest, StructuralOutputsLeaveTheSetWhenComputed)
{
    const mivoAttributeHandle so = plug("up.so");
    EXPECT_TRUE(inStructuralSet(so.attribute())); // from creation
    float value = 0.0f;
    mivoStatus status;
    so.getFloat(status, value);
    EXPECT_FALSE(inStructuralSet(so.attribute()));

    std::istringstream script("\"text\"");
    mivoBinaryCursor cursor;
    plug("up.k").unSerialize(status, script, cursor); // structural, but "k" does not reach "so"
    EXPECT_FALSE(inStructuralSet(so.attribute()));
    connect("head.o", "up.i");
    EXPECT_TRUE(inStructuralSet(so.attribute()));
}

// The first change walks from up.i to down.o. The second finds the link from up.i to up.o still
// dirty, since nothing was read in between, and so reports just the plug it starts from.
TEST_F(EvaluationTest, DirtiedCallbacksStopAtLinksAlreadyDirty)
{
    mivoCallbackRecorder recorder;
    recorder.watchDirtied(mivoCountingNode::s_i);
    recorder.watchDirtied(mivoCountingNode::s_o);
    mivoStatus status;
    float value = 0.0f;
    // Needed because the constructor's connection left down.i dirty; without this read the first
    // walk would stop before down.i.
    plug("down.o").getFloat(status, value); // everything clean

    setAndPropagate("up.i", 1.0f);
    setAndPropagate("up.i", 2.0f);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"dirtied up.i", "dirtied up.o", "dirtied down.i",
                                                         "dirtied down.o", "dirtied up.i"}));
}

// The walk starts at the child "ty", goes up to its parent "t" and then down to the siblings. "ty"
// is not reported a second time.
TEST_F(EvaluationTest, PropagationWalksTheWholeCompound)
{
    mivoTestBaseNode node("node");
    mivoCallbackRecorder recorder;
    recorder.watchDirtied(mivoTestBaseNode::s_t);
    for (int i = 0; i < 3; ++i)
        recorder.watchDirtied(mivoTestBaseNode::s_t->child(i));
    node.findAttribute("ty").propagateDirty();
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"dirtied node.t.ty", "dirtied node.t", "dirtied node.t.tx",
                                                         "dirtied node.t.tz"}));
    EXPECT_TRUE(node.findAttribute("t").isDirty());
    EXPECT_TRUE(node.findAttribute("tx").isDirty());
    EXPECT_TRUE(node.findAttribute("ty").isDirty()); // through its own link to "t"
}

// The first read copies up.o into down.i and fires the set callback. That leaves the link clean,
// so the second read copies nothing and one event remains.
TEST_F(EvaluationTest, ACopyAcrossAConnectionRunsTheSetCallbacks)
{
    mivoCallbackRecorder recorder;
    recorder.watchSet(mivoCountingNode::s_i);
    mivoStatus status;
    float value = 0.0f;
    plug("down.i").getFloat(status, value);
    plug("down.i").getFloat(status, value);
    EXPECT_EQ(recorder.events, std::vector<std::string>{"set down.i"});
}

// The failed compute does not reach the caller: the status is fine and the stored -1 comes back in
// place of the initial 0. The output also becomes clean, so the failure is not tried again on
// every read.
TEST_F(EvaluationTest, AFailingComputeKeepsTheStoredValue)
{
    mivoFailingNode failing("failing");
    mivoStatus status;
    plug("up.o").connect(status, failing.findAttribute("i"));
    float value = 0.0f;
    failing.findAttribute("o").getFloat(status, value);
    EXPECT_TRUE(status.ok());
    EXPECT_EQ(value, -1.0f);
    EXPECT_EQ(failing.computeCount, 1);
    EXPECT_FALSE(failing.findAttribute("o").isDirty());
}

// Adders in a row: node k's "sum" feeds node k + 1's "a" (and "b" too when
// doubled). Deep graphs must neither exhaust the stack nor change the order
// of what evaluation does.
class DeepGraphTest : public mivoGraphFixture
{
protected:
    // The status is not returned; a caller sees a failed read only through the value, which starts
    // at 0.
    static float readFloat(const mivoDependencyNode* node, const mivoAttributeBlueprint* blueprint)
    {
        mivoStatus status;
        float value = 0.0f;
        mivoAttributeHandle(node, blueprint).getFloat(status, value);
        return value;
    }

    void build(int count, bool doubled)
    {
        // The handles hold plain node pointers. They stay valid when the vector grows, since each
        // node lives in its own allocation.
        m_nodes.reserve(static_cast<size_t>(count));
        mivoStatus status;
        for (int i = 0; i < count; ++i)
        {
            m_nodes.push_back(std::make_unique<mivoAdderNode>("n" + std::to_string(i)));
            // Node 0 has nothing before it, so its two inputs stay free for setHead().
            if (i == 0)
                continue;
            const mivoAttributeHandle sum(m_nodes[size_t(i) - 1].get(), mivoAdderNode::s_sum);
            sum.connect(status, mivoAttributeHandle(m_nodes.back().get(), mivoAdderNode::s_a));
            ASSERT_TRUE(status.ok());
            if (doubled)
                sum.connect(status, mivoAttributeHandle(m_nodes.back().get(), mivoAdderNode::s_b));
        }
    }

    // Needs a graph that has been built. Both inputs are stored before either is propagated, and
    // nothing is computed until someone reads.
    void setHead(float a, float b)
    {
        mivoStatus status;
        const mivoAttributeHandle inputA(m_nodes.front().get(), mivoAdderNode::s_a);
        const mivoAttributeHandle inputB(m_nodes.front().get(), mivoAdderNode::s_b);
        inputA.setFloat(status, a);
        inputB.setFloat(status, b);
        inputA.propagateDirty();
        inputB.propagateDirty();
    }

    float readLast() const { return readFloat(m_nodes.back().get(), mivoAdderNode::s_sum); }

    std::vector<std::unique_ptr<mivoAdderNode>> m_nodes;
};

// The head sum is 0.5 and each of the other 99999 nodes adds 1, giving 99999.5. With the head at 2
// the last node gives 2 + 99999 = 100001, and node 50000 gives 50002. A float holds these numbers
// exactly, so plain equality works.
TEST_F(DeepGraphTest, AChainOfAHundredThousandNodesPropagatesAndEvaluates)
{
    build(100000, false);
    setHead(0.5f, 0.0f);
    mivoStatus status;
    // Stored without propagation, which is enough here because no sum has been read yet.
    for (size_t i = 1; i < m_nodes.size(); ++i)
        mivoAttributeHandle(m_nodes[i].get(), mivoAdderNode::s_b).setFloat(status, 1.0f);
    EXPECT_EQ(readLast(), 99999.5f);
    EXPECT_FALSE(mivoAttributeHandle(m_nodes[1].get(), mivoAdderNode::s_a).isDirty());

    setHead(2.0f, 0.0f);
    EXPECT_TRUE(mivoAttributeHandle(m_nodes.back().get(), mivoAdderNode::s_sum).isDirty());
    EXPECT_EQ(readLast(), 100001.0f);
    EXPECT_EQ(readFloat(m_nodes[50000].get(), mivoAdderNode::s_sum), 50002.0f);
}

TEST_F(DeepGraphTest, DeepEvaluationKeepsTheOrderOfCopiesAndComputes)
{
    constexpr int kCount = 400;
    build(kCount, false);
    // Cleans the whole chain, so that the propagation below can run through to the last node
    // instead of stopping at a link still dirty from build().
    readLast();
    mivoCallbackRecorder recorder;
    recorder.watchSet(mivoAdderNode::s_a);
    recorder.watchSet(mivoAdderNode::s_sum);
    recorder.watchDirtied(mivoAdderNode::s_sum);
    mivoStatus status;
    const mivoAttributeHandle head(m_nodes.front().get(), mivoAdderNode::s_a);
    head.setFloat(status, 1.0f);
    head.propagateDirty();
    std::vector<std::string> expected;
    expected.push_back("set n0.a");
    for (int i = 0; i < kCount; ++i)
        expected.push_back("dirtied n" + std::to_string(i) + ".sum");
    EXPECT_EQ(recorder.events, expected);

    recorder.events.clear();
    expected.clear();
    // The pull starts at the last node, yet the work runs from the head down: each node first
    // receives its "a", then sets its "sum". Node 0 has no incoming copy, so there are 400 sums
    // and 399 copies, 799 events.
    for (int i = 0; i < kCount; ++i)
    {
        if (i > 0)
            expected.push_back("set n" + std::to_string(i) + ".a");
        expected.push_back("set n" + std::to_string(i) + ".sum");
    }
    EXPECT_EQ(readLast(), 1.0f);
    EXPECT_EQ(recorder.events, expected);
}

// Node 0 gives 1 + 0 = 1 and each later node doubles it, so node 119 gives 2 to the power 119,
// which a float represents exactly. The second read must find everything clean.
TEST_F(DeepGraphTest, EveryNodeOfADeepLadderComputesOnce)
{
    // Two connections into each node: the values double at every level, and
    // a walk that visited what it met twice would double its work too.
    build(120, true);
    mivoCallbackRecorder recorder;
    recorder.watchSet(mivoAdderNode::s_sum);
    setHead(1.0f, 0.0f);
    EXPECT_EQ(readLast(), std::ldexp(1.0f, 119));
    // One set event for each sum. setHead() stores only "a" and "b", which are not watched.
    EXPECT_EQ(recorder.events.size(), 120u);
    recorder.events.clear();
    EXPECT_EQ(readLast(), std::ldexp(1.0f, 119));
    EXPECT_TRUE(recorder.events.empty());
}
} // namespace
