/*
 * Checks how attributes of different nodes are linked and what follows from a link: who may
 * connect, which callbacks fire, how links are written as script lines, and how dirt travels along
 * them. Three nodes with fixed ids serve as sources and destinations, reached through handles
 * looked up by attribute path. A destination holds at most one source, while a source may feed
 * several destinations. Outcomes are reported through a status, which has to be looked at after
 * each call.
 */
#include "graph/mivoAttribute.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoAttributeFactory.h"
#include "graph/mivoDirtyPropagation.h"
#include "tests/support/mivoGraphFixture.h"

#include <sstream>

namespace
{
class ConnectionTest : public mivoGraphFixture
{
protected:
    ConnectionTest() : m_first("first"), m_second("second"), m_third("third")
    {
        // Script lines name nodes by id, so the expected text further down depends on these
        // numbers.
        m_first.setId(1);
        m_second.setId(2);
        m_third.setId(3);
    }

    // As members of the derived fixture they are destroyed before the base fixture, in reverse
    // order of declaration.
    mivoTestBaseNode m_first;
    mivoTestBaseNode m_second;
    mivoTestBaseNode m_third;
};

TEST_F(ConnectionTest, ConnectAndDisconnectRules)
{
    const mivoAttributeHandle a1 = m_first.findAttribute("a");
    const mivoAttributeHandle a3 = m_third.findAttribute("a");
    const mivoAttributeHandle b = m_second.findAttribute("a");
    struct Step
    {
        const char* what;
        bool connect;
        mivoAttributeHandle source, destination;
        bool succeeds;
        mivoAttributeHandle sourceAfter;
    };
    // The steps share one graph and build on each other, so their order matters. An occupied
    // destination refuses a3 until a1 is disconnected, and repeating an existing connection counts
    // as success. An empty handle in the last column means no source.
    const std::vector<Step> steps = {
        {"to itself", true, b, b, false, {}},
        {"first source", true, a1, b, true, a1},
        {"same source again", true, a1, b, true, a1},
        {"second source", true, a3, b, false, a1},
        {"disconnect a pair that is not connected", false, a3, b, false, a1},
        {"disconnect", false, a1, b, true, {}},
        {"disconnect again", false, a1, b, false, {}},
        {"another source once free", true, a3, b, true, a3},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        // A fresh status per step keeps one refusal from colouring the next result.
        mivoStatus status;
        if (step.connect)
            step.source.connect(status, step.destination);
        else
            step.source.disconnect(status, step.destination);
        EXPECT_EQ(status.ok(), step.succeeds);
        EXPECT_EQ(b.source(), step.sourceAfter);
    }
    // One disconnect was enough although a1 was connected twice, so the repeat added no second
    // link.
    EXPECT_EQ(a1.numDestinations(), 0);
    EXPECT_FALSE(a1.isSource());
    EXPECT_EQ(a3.numDestinations(), 1);
    EXPECT_EQ(a3.destination(0), b);
    // An index past the end gives a null handle, not an error.
    EXPECT_TRUE(a3.destination(1).isNull());
    EXPECT_TRUE(b.isDestination(false));
    EXPECT_TRUE(errorLines().empty());
}

TEST_F(ConnectionTest, CallbacksWalkCompoundAncestorsAndArraysOnConnectOnly)
{
    mivoCallbackRecorder recorder;
    recorder.watchConnected(mivoTestBaseNode::s_a);
    recorder.watchConnected(mivoTestBaseNode::s_pts);
    recorder.watchConnected(mivoTestBaseNode::s_pts->child(0));

    const mivoAttributeHandle source = m_first.findAttribute("a");
    const mivoAttributeHandle destination = m_second.findAttribute("pts[1].ptsx");
    mivoStatus status;
    source.connect(status, destination);
    ASSERT_TRUE(status.ok());
    // The destination side is told first, from the leaf up through its element to the array, and
    // the source last. Elements report through the callback watched on the array's blueprint.
    EXPECT_EQ(recorder.events, (std::vector<std::string>{
                                   "connected second.pts[1].ptsx destination",
                                   "connected second.pts[1] destination",
                                   "connected second.pts destination",
                                   "connected first.a source",
                               }));

    recorder.events.clear();
    source.disconnect(status, destination);
    ASSERT_TRUE(status.ok());
    // The array itself hears nothing on a disconnect, so a callback that counts connects against
    // disconnects on it will not come out even.
    EXPECT_EQ(recorder.events, (std::vector<std::string>{
                                   "disconnected second.pts[1].ptsx destination",
                                   "disconnected second.pts[1] destination",
                                   "disconnected first.a source",
                               }));
}

TEST_F(ConnectionTest, DestinationsAreFoundThroughChildren)
{
    mivoStatus status;
    m_first.findAttribute("a").connect(status, m_second.findAttribute("ty"));
    const mivoAttributeHandle t = m_second.findAttribute("t");
    // With true the question extends to the children, and "ty" is connected; with false only a
    // link to "t" itself counts.
    EXPECT_TRUE(t.isDestination(true));
    EXPECT_FALSE(t.isDestination(false));
    EXPECT_FALSE(m_second.findAttribute("pts").isDestination(true));
}

TEST_F(ConnectionTest, ScriptLinesForConnectionsAndArraySizes)
{
    mivoStatus status;
    m_first.findAttribute("a").connect(status, m_second.findAttribute("pts[1].ptsx"));
    m_first.findAttribute("a").connect(status, m_third.findAttribute("t.tx"));
    std::ostringstream connections;
    m_first.findAttribute("a").attribute()->writeConnections(status, connections);
    EXPECT_TRUE(status.ok());
    EXPECT_EQ(connections.str(), "CA 1 a 2 pts[1].ptsx\nCA 1 a 3 t.tx\n");

    const mivoAttributeHandle pts = m_first.findAttribute("pts");
    std::ostringstream sizes;
    // Asking for an element creates it along with those before it: index 2 makes three elements,
    // index 3 makes four.
    pts.elementAt(1);
    pts.elementAt(2);
    pts.attribute()->writeArrayInfo(status, sizes); // 3 elements: no line
    EXPECT_TRUE(status.ok());
    pts.elementAt(3);
    pts.attribute()->writeArrayInfo(status, sizes);
    EXPECT_TRUE(status.ok());
    // Both calls wrote to the same stream, so this single line also shows that the first call
    // added nothing.
    EXPECT_EQ(sizes.str(), "\tAI pts 4\n");

    m_first.findAttribute("a").attribute()->writeArrayInfo(status, sizes);
    EXPECT_TRUE(status.failed()); // not an array
}

TEST_F(ConnectionTest, DynamicAffectsLinkWhatTheNodeNames)
{
    mivoTestDerivedNode node("derived");
    mivoAttributeBlueprint* blueprint = createFloatBlueprint("w", 0);
    mivoStatus status;
    // The blueprint is made dynamic before an instance is created from it.
    blueprint->setDynamic(status, true);
    const mivoAttributeHandle w = createAttributeInstance(&node, blueprint);
    const mivoAttributeHandle d = node.findAttribute("d");
    float value = 0.0f;
    // The reads matter for their side effect: they clean the attribute, so that a later dirty
    // state can only come from the step under test.
    d.getFloat(status, value); // first read: clean afterwards
    EXPECT_FALSE(d.isDirty());
    EXPECT_FALSE(node.hasDynamicAffections());

    node.createDynamicAffections(status);
    EXPECT_TRUE(status.ok());
    EXPECT_TRUE(node.hasDynamicAffections());
    EXPECT_TRUE(d.isDirty()); // making the link marks it
    d.getFloat(status, value);
    EXPECT_FALSE(d.isDirty());
    w.setFloat(status, 3.0f);
    w.propagateDirty();
    EXPECT_TRUE(d.isDirty());

    // Dirt is kept per incoming link, so removing the link from w also removes the mark it left,
    // and d counts as clean without being read again.
    node.removeDynamicAffections(status);
    EXPECT_FALSE(node.hasDynamicAffections());
    EXPECT_FALSE(d.isDirty()); // the dirty link went with it
    ASSERT_NE(d.attribute()->incomingAffects(), nullptr);
    EXPECT_EQ(d.attribute()->incomingAffects()->size(), 1u); // the declared b -> d
}

TEST_F(ConnectionTest, DestroyingAnAttributeLeavesNoLinkBehind)
{
    mivoStatus status;
    const mivoAttributeHandle source = m_first.findAttribute("a");
    // Held by pointer, so that the removal below hits this very instance and not another made from
    // the same blueprint.
    mivoAttribute* lonely = createAttributeInstance(&m_second, mivoTestBaseNode::s_a).attribute();
    source.connect(status, mivoAttributeHandle(lonely));
    // The attribute is now destination and source at once, so its end has to clear a link on
    // either side.
    mivoAttributeHandle(lonely).connect(status, m_third.findAttribute("a"));
    ASSERT_EQ(source.numDestinations(), 1);

    // The node gives up the attribute before it is destroyed, or it would be left with a pointer
    // to freed memory.
    m_second.removeAttribute(lonely);
    mivoAttribute::destroyAttribute(lonely);
    EXPECT_EQ(source.numDestinations(), 0);
    EXPECT_TRUE(m_third.findAttribute("a").source().isNull());
}
} // namespace
