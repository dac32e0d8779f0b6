/*
 * Follows attributes from the declarations of a node class to the instances on a node. Building a
 * node sets up its class chain if needed and creates one attribute for each declared blueprint;
 * lookups by name, path or blueprint then return handles to them. Array elements and their
 * children are added when first asked for, and dynamic attributes join a single node. The factory
 * and declarations of a type last as long as its nodes do, so the tests depend on when nodes are
 * built and destroyed.
 */
#include "graph/mivoAttributeFactory.h"

#include "graph/mivoAttribute.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoAttributeMessage.h"
#include "tests/support/mivoGraphFixture.h"

#include <memory>
#include <vector>

namespace
{
using AttributeFactoryTest = mivoGraphFixture;

// The attributes of a derived node: the base class's first, each at the
// index of its blueprint.
TEST_F(AttributeFactoryTest, DeclarationsAcrossATwoLevelTypeChain)
{
    mivoTestDerivedNode node("derived");
    // lookup is the name asked for and pathName the full path the result must report. They differ
    // where a child is found by its short name: "tx" gives "t.tx", and "ptsx" gives "pts[0].ptsx".
    struct Row
    {
        const char* lookup;
        int32_t index;
        const char* pathName;
        int32_t type;
    };
    // A compound takes one index and its children the next ones: t is 3, tx 4 and tz 6, with 5
    // left for the child between them. Inserting a declaration shifts all the indices after it,
    // those of derived classes included.
    const std::vector<Row> rows = {
        {"a", 0, "a", kMivoFloatType},
        {"n", 1, "n", kMivoIntType},
        {"s", 2, "s", kMivoStringType},
        {"t", 3, "t", kMivoCompoundType},
        {"tx", 4, "t.tx", kMivoFloatType},
        {"t.tz", 6, "t.tz", kMivoFloatType},
        {"pts", 7, "pts", kMivoCompoundType},
        {"ptsx", 8, "pts[0].ptsx", kMivoFloatType},
        {"pts[0].ptsy", 9, "pts[0].ptsy", kMivoFloatType},
        {"o", 10, "o", kMivoFloatType},
        {"b", 11, "b", kMivoIntType},
        {"c", 13, "c", kMivoCompoundType},
        {"c.cb", 16, "c.cb", kMivoFloatType},
        {"d", 17, "d", kMivoFloatType},
        {"mat", 18, "mat", kMivoMatrixType},
    };
    const mivoAttributeFactory* factory = mivoDependencyNode::factory(kMivoTestDerivedNodeId);
    ASSERT_NE(factory, nullptr);
    // The base class fills indices 0 to 10, so the derived class starts at 11 and its eight
    // attributes end at 18, which makes 19 in all.
    EXPECT_EQ(factory->baseIndex(), 11);
    EXPECT_EQ(mivoDependencyNode::factory(kMivoTestBaseNodeId)->baseIndex(), 0);
    ASSERT_EQ(node.staticAttributes().size(), 19u);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.lookup);
        EXPECT_EQ(factory->indexOf(row.lookup), row.index);
        mivoAttributeHandle handle = node.findAttribute(row.lookup);
        ASSERT_FALSE(handle.isNull());
        EXPECT_EQ(handle.attribute(), node.staticAttributes()[row.index]);
        EXPECT_EQ(handle.blueprint()->index(), row.index);
        EXPECT_EQ(handle.blueprint()->pathName(), row.pathName);
        EXPECT_EQ(handle.plugName(), row.pathName);
        EXPECT_EQ(handle.blueprint()->type(), row.type);
        EXPECT_EQ(handle.node(), &node);
    }

    // "a" is declared by both classes: the base class's index wins.
    EXPECT_EQ(mivoTestDerivedNode::s_a2->index(), 12);
    float a = 0.0f;
    mivoStatus status;
    node.findAttribute("a").getFloat(status, a);
    EXPECT_EQ(a, 1.5f);
    // The name leads to the base class's attribute, but the second "a" can still be reached
    // through its own blueprint.
    EXPECT_EQ(node.attribute(mivoTestDerivedNode::s_a2).plugName(), "a");

    // Every blueprint gained one reference from this node.
    EXPECT_EQ(mivoTestBaseNode::s_o->refCount(), 1);
    EXPECT_TRUE(node.isOfType(kMivoDependencyNodeId));
    EXPECT_TRUE(node.isOfType(kMivoTestBaseNodeId));
    EXPECT_FALSE(node.isOfType(kMivoCountingNodeId));
    EXPECT_EQ(node.typeId(), kMivoTestDerivedNodeId);
    EXPECT_EQ(node.typeName(), "testDerived");
    EXPECT_TRUE(node.findAttribute("nothing").isNull());
}

// Tracks when a class declares its attributes: with its first live node, and again only after the
// last one has gone and a new one is built.
TEST_F(AttributeFactoryTest, EachClassInitialisesOncePerRegistration)
{
    // The counters are static and keep what earlier tests added, so they are cleared before the
    // first node.
    mivoTestBaseNode::s_initializeCount = 0;
    mivoTestDerivedNode::s_initializeCount = 0;
    {
        mivoTestBaseNode base("base");
        auto first = std::make_unique<mivoTestDerivedNode>("first");
        mivoTestDerivedNode second("second");
        EXPECT_EQ(mivoTestBaseNode::s_initializeCount, 1);
        EXPECT_EQ(mivoTestDerivedNode::s_initializeCount, 1);
        // A derived node counts for its base class too: one base node and two derived ones make 3.
        EXPECT_EQ(mivoDependencyNode::instanceCount(kMivoTestBaseNodeId), 3);
        EXPECT_EQ(mivoDependencyNode::instanceCount(kMivoTestDerivedNodeId), 2);
        EXPECT_EQ(m_app.pipeline()->typeInstanceCount(kMivoTestDerivedNodeId), 2);
        // Registered again while its nodes live, the type keeps their count,
        // so the last of them still releases the class's declarations.
        m_app.pipeline()->registerAbstractType(kMivoTestDerivedNodeId, "testDerived");
        EXPECT_EQ(m_app.pipeline()->typeInstanceCount(kMivoTestDerivedNodeId), 2);
        EXPECT_EQ(second.staticAttributes().size(), 19u);
        // One derived node is left, so the factory has to stay. A count reset by the second
        // registration would have dropped it here.
        first.reset();
        EXPECT_NE(mivoDependencyNode::factory(kMivoTestDerivedNodeId), nullptr);
    }
    // The closing brace destroyed second and then base. That took both counts to 0 and both
    // factories with them.
    EXPECT_EQ(mivoDependencyNode::factory(kMivoTestDerivedNodeId), nullptr);
    EXPECT_EQ(mivoDependencyNode::factory(kMivoTestBaseNodeId), nullptr);
    EXPECT_EQ(mivoDependencyNode::instanceCount(kMivoTestBaseNodeId), 0);

    mivoTestDerivedNode again("again");
    EXPECT_EQ(mivoTestBaseNode::s_initializeCount, 2);
    EXPECT_EQ(mivoTestDerivedNode::s_initializeCount, 2);
    EXPECT_TRUE(errorLines().empty());
}

TEST_F(AttributeFactoryTest, ArraysStartWithElementZeroAndItsChildren)
{
    mivoTestBaseNode node("node");
    mivoAttributeHandle pts = node.findAttribute("pts");
    ASSERT_TRUE(pts.hasArrayElements());
    // Element 0 comes with the node, without being asked for.
    ASSERT_EQ(pts.numElements(), 1);
    mivoAttributeHandle element = pts.elementAt(0);
    EXPECT_EQ(element.plugName(), "pts[0]");
    EXPECT_TRUE(element.isArrayElement());
    EXPECT_EQ(element.arrayParent(), pts);
    // An element shares the blueprint of its array, so the blueprint alone cannot tell the two
    // apart; isArrayElement() can.
    EXPECT_EQ(element.blueprint(), mivoTestBaseNode::s_pts);
    // The static children hang under element 0, not under the array.
    ASSERT_EQ(element.numChildren(), 2);
    EXPECT_EQ(element.child(0), node.findAttribute("ptsx"));
    EXPECT_EQ(element.child(1).plugName(), "pts[0].ptsy");
    EXPECT_EQ(node.findAttribute("ptsy").compoundParent(), element);
    EXPECT_EQ(node.findAttribute("pts[0]"), element);
    EXPECT_EQ(node.dynamicAttributes().size(), 1u); // element 0 lives outside the static list
}

// Contrasts elementAt, which takes a position among the existing elements, with elementByIndex,
// which takes the number in the brackets. Both create an element when they find none, so even a
// lookup can make the array grow.
TEST_F(AttributeFactoryTest, ElementsAndChildrenAreMadeAndNamedOnDemand)
{
    mivoTestBaseNode node("node");
    mivoAttributeHandle pts = node.findAttribute("pts");

    // Only position 0 is filled, so this makes a new element. It is named pts[5] but sits at
    // position 1.
    mivoAttributeHandle five = pts.elementAt(5);
    EXPECT_EQ(pts.numElements(), 2);
    EXPECT_EQ(five.plugName(), "pts[5]");
    // Found by its number, so nothing is added and the count stays at 2.
    EXPECT_EQ(pts.elementByIndex(5), five);
    EXPECT_EQ(pts.numElements(), 2);
    // Position 5 still lies past the end: another element.
    EXPECT_NE(pts.elementAt(5), five);
    EXPECT_EQ(pts.numElements(), 3);

    mivoAttributeHandle two = pts.elementByIndex(2);
    EXPECT_EQ(two.plugName(), "pts[2]");
    // Unlike element 0, an element made on demand starts without children; each is created when
    // first requested.
    EXPECT_EQ(two.numChildren(), 0);
    // The 1 refers to the blueprint's second child, not to a position in the element's still empty
    // list, so this makes ptsy and not ptsx.
    mivoAttributeHandle y = two.child(1);
    ASSERT_FALSE(y.isNull());
    EXPECT_EQ(y.plugName(), "pts[2].ptsy");
    EXPECT_EQ(y.name(), "ptsy");
    EXPECT_EQ(y.compoundParent(), two);
    EXPECT_EQ(two.child(1), y); // made once, though it sits at position 0
    EXPECT_EQ(two.child("ptsx").plugName(), "pts[2].ptsx");
    EXPECT_EQ(two.childForBlueprint(mivoTestBaseNode::s_pts->child(1)), y);
    EXPECT_EQ(two.numChildren(), 2);
    EXPECT_EQ(pts.numChildren(), 0); // children of elements hang under their element only

    // Paths resolve through elements and children, making what is missing.
    EXPECT_EQ(node.findAttribute("pts[2].ptsy"), y);
    // Neither the element nor its child exists yet; one path lookup makes both.
    mivoAttributeHandle far = node.findAttribute("pts[7].ptsx");
    ASSERT_FALSE(far.isNull());
    EXPECT_EQ(far.plugName(), "pts[7].ptsx");
    EXPECT_EQ(pts.elementByIndex(7), far.compoundParent());
    // An unknown name gives a null handle and, as the last check shows, no error line.
    EXPECT_TRUE(node.findAttribute("pts[7].nothing").isNull());
    EXPECT_TRUE(node.findAttribute("nothing[2]").isNull());
    EXPECT_TRUE(errorLines().empty());
}

// The highest element number is 65535, the largest value that sixteen bits hold. Larger ones must
// be refused, not cut down: 65536 would otherwise wrap to 0 and return the existing pts[0].
TEST_F(AttributeFactoryTest, ElementIndicesBeyondSixteenBitsAreRefused)
{
    mivoTestBaseNode node("node");
    mivoAttributeHandle pts = node.findAttribute("pts");
    EXPECT_TRUE(node.findAttribute("pts[70000].ptsx").isNull());
    EXPECT_TRUE(node.findAttribute("pts[65536]").isNull());
    EXPECT_TRUE(pts.elementByIndex(65536).isNull());
    // Still only element 0, so the refused requests left nothing behind.
    EXPECT_EQ(pts.numElements(), 1);
    EXPECT_EQ(node.findAttribute("pts[65535]").plugName(), "pts[65535]");
    // One line for each refusal, in call order. The path lookups add "parseError" and name the
    // element without the child after it; elementByIndex reports the range error alone.
    EXPECT_EQ(errorLines(), (std::vector<std::string>{"parseError array index out of range: pts[70000]",
                                                      "parseError array index out of range: pts[65536]",
                                                      "array index out of range: pts[65536]"}));
}

TEST_F(AttributeFactoryTest, DynamicAttributesJoinOneNodeOnly)
{
    mivoTestBaseNode node("node");
    mivoTestBaseNode other("other");
    mivoAttributeBlueprint* blueprint = createFloatBlueprint("extra", 0.25f);
    mivoStatus status;
    // Marked dynamic before the instance is made, as isDynamic() and isRemovable() on the handle
    // answer from this flag.
    blueprint->setDynamic(status, true);
    mivoAttributeHandle extra = createAttributeInstance(&node, blueprint);
    ASSERT_FALSE(extra.isNull());
    EXPECT_TRUE(extra.isDynamic());
    EXPECT_EQ(extra.plugName(), "extra");
    EXPECT_EQ(node.findAttribute("extra"), extra);
    EXPECT_EQ(node.attribute(blueprint), extra);
    // Both nodes have the same class, but a dynamic attribute belongs to the node it was created
    // on.
    EXPECT_TRUE(other.findAttribute("extra").isNull());
    extra.isRemovable(status);
    EXPECT_TRUE(status.ok());

    mivoCallbackRecorder recorder;
    // The watch has to be in place before the removal, which is what sends the event.
    recorder.watchAboutToRemove(blueprint);
    removeAttributeInstance(&node, extra);
    EXPECT_TRUE(node.findAttribute("extra").isNull());
    EXPECT_EQ(recorder.events, std::vector<std::string>{"removing node.extra"});

    // A static attribute cannot be removed.
    mivoAttributeHandle a = node.findAttribute("a");
    // Removing a static attribute is ignored: the handle is still found and all 11 slots remain,
    // so the indices of the blueprints keep matching the list.
    node.removeAttribute(a.attribute());
    EXPECT_EQ(node.findAttribute("a"), a);
    EXPECT_EQ(node.staticAttributes().size(), 11u);
}

// An attribute of every kind goes back to the pool it was made from: the
// next one made of its kind takes its place.
TEST_F(AttributeFactoryTest, DestroyedAttributesGoBackToTheirOwnPools)
{
    mivoTestBaseNode node("node");
    for (mivoAttributeBlueprint* blueprint :
         {createFloatBlueprint("f", 0.5f), createIntBlueprint("i", 3), createMatrixBlueprint("m", mivoMatrix::identity),
          createStringBlueprint("s", "text"), createVectorBlueprint("v", 1, 2, 3), createMeshBlueprint("mesh")})
    {
        SCOPED_TRACE(blueprint->name());
        // Held here as well, so that the blueprints outlive both attributes.
        std::vector<mivoAttributeBlueprint*> held{blueprint};
        // The children need a reference each because their compound does not own them; for "v"
        // that makes four blueprints held.
        for (int i = 0; i < blueprint->numChildren(); ++i)
            held.push_back(blueprint->child(i));
        for (mivoAttributeBlueprint* each : held)
            each->addRef();
        mivoAttribute* first = createAttributeInstance(&node, blueprint).attribute();
        ASSERT_NE(first, nullptr);
        // Removal only takes the attribute off the node and destroyAttribute gives its memory
        // back. In the other order the node would still list a freed attribute.
        node.removeAttribute(first);
        mivoAttribute::destroyAttribute(first);

        mivoAttribute* second = createAttributeInstance(&node, blueprint).attribute();
        // Compares addresses only, since first has been destroyed. A slot returned to the wrong
        // pool would not come back for this kind.
        EXPECT_EQ(second, first);
        node.removeAttribute(second);
        mivoAttribute::destroyAttribute(second);
        // Walks held and not the child list, because the parent comes first in it and may be
        // deleted before its children's turn.
        for (mivoAttributeBlueprint* each : held)
            each->release();
    }
}

TEST_F(AttributeFactoryTest, RegistrationErrorsAreLogged)
{
    mivoStatus status;
    const std::unique_ptr<mivoAttributeBlueprint> late(createFloatBlueprint("late", 0));
    // No class is declaring attributes at this point, so the call fails. It adds no line to the
    // log expected below, and the blueprint stays with the unique_ptr.
    mivoDependencyNode::addAttribute(status, late.get());
    EXPECT_TRUE(status.failed());

    {
        // Time-driven attributes need a scene to drive them.
        mivoFailingNode node("timed");
        EXPECT_FALSE(node.findAttribute("tm").isNull());
        // The first call balances the node's own registration. The second has nothing left to undo
        // and reports a leak, as the destructor's does.
        node.unregisterNodeType(kMivoFailingNodeId);
        node.unregisterNodeType(kMivoFailingNodeId);
        // The destructor unregisters once more.
    }
    // The leak message is listed once here although it was raised twice; logCount below sees both.
    EXPECT_EQ(errorLines(), (std::vector<std::string>{
                                "there is no current container while removing attributes driven by time",
                                "error: resource reference leak for type: failingNode",
                            }));
    // Both extra unregistrations report: the second is counted.
    EXPECT_EQ(logCount("ERROR: error: resource reference leak for type: failingNode<br>"), 2);
}

TEST_F(AttributeFactoryTest, DestroyedNodesAnnounceEveryAttribute)
{
    mivoCallbackRecorder recorder;
    // The node comes before the watches because s_a and s_sum are set up when the class declares
    // its attributes, which its first node triggers.
    auto node = std::make_unique<mivoAdderNode>("adder");
    recorder.watchAboutToRemove(mivoAdderNode::s_a);
    recorder.watchAboutToRemove(mivoAdderNode::s_sum);
    // Destroying the node must announce its attributes in the order of declaration, with the
    // node's name still readable.
    node.reset();
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"removing adder.a", "removing adder.sum"}));
}
} // namespace
