/*
 * Exercises the scene as a registry of dependency nodes: lookup by name, path, id and type,
 * attributes driven by time, script output, the choice of render layer and counted requirements.
 * Each test starts from the fixture's world node, adds DAG nodes below it through the fixture and
 * others through plain(), which hands them to the scene. A node taken out again by a remove call
 * belongs to the test, which deletes it. Expected lists and script text follow creation order and
 * ids, so adding or reordering nodes in a test changes what it must expect.
 */
#include "graph/mivoDependencyNodes.h"

#include "app/mivoWindow.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoAttributeFactory.h"
#include "graph/mivoBinaryCursor.h"
#include "graph/mivoView.h"
#include "tests/support/mivoDagFixture.h"

#include <sstream>

namespace
{
// Adds to the DAG fixture a way to make nodes that have no parent and no path. Their ids are
// picked by hand and must stay clear of those the fixture deals out from 1 upwards, because a
// second node with the same id hides the first from findById.
class DependencyNodesTest : public mivoDagFixture
{
protected:
    // A node outside the DAG, owned by the scene.
    template <class T> T* plain(const std::string& name, int32_t id)
    {
        T* node = new T(name, &m_scene);
        // Set before add(), so the scene receives the node with its final id.
        node->setId(id);
        m_scene.add(node);
        return node;
    }
};

// Two nodes share the name "pCube1", so a DAG node is told apart by its parent's path, while a
// node outside the DAG is found with an empty path.
TEST_F(DependencyNodesTest, NodesAreFoundByNameAndPathAndById)
{
    mivoTestShapeNode* g1 = shape("group1", m_world);
    mivoTestShapeNode* g2 = shape("group2", m_world);
    mivoTestShapeNode* cube1 = shape("pCube1", g1);
    mivoTestShapeNode* cube2 = shape("pCube1", g2);
    mivoTestBaseNode* time = plain<mivoTestBaseNode>("time1", 50);

    EXPECT_EQ(m_scene.findByName("pCube1", "|world|group1"), cube1);
    EXPECT_EQ(m_scene.findByName("pCube1", "|world|group2"), cube2);
    // An empty path does not mean "anywhere": it finds no DAG node, even though two have this
    // name.
    EXPECT_EQ(m_scene.findByName("pCube1", ""), nullptr);
    EXPECT_EQ(m_scene.findByName("time1", ""), time);
    EXPECT_EQ(m_scene.findById(cube2->id()), cube2);
    EXPECT_EQ(m_scene.findById(999), nullptr);

    struct Case
    {
        const char* path;
        // Null when the path must not resolve; the attribute name is then null too and is not
        // compared.
        mivoDependencyNode* node;
        const char* attribute;
    };
    // A path needs a leading bar, even for a node outside the DAG, and an attribute after the
    // first dot. In "|world|group2|pCube1.t.ty" the attribute part goes through a parent
    // attribute, and the handle found is the last one, "ty".
    const std::vector<Case> cases = {
        {"|world|group1|pCube1.tx", cube1, "tx"},
        {"|world|group2|pCube1.t.ty", cube2, "ty"},
        {"|time1.o", time, "o"},
        {"|world|group1.pvis", g1, "pvis"},
        {"time1.o", nullptr, nullptr},
        {"|world|group1|pCube1", nullptr, nullptr},
        {"|world|group3|pCube1.tx", nullptr, nullptr},
        {"|time1.nothing", nullptr, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        const mivoAttributeHandle found = m_scene.findAttributeByPath(c.path);
        // Stops the test on a mismatch, so a null handle is not asked for its node below.
        ASSERT_EQ(found.isNull(), c.node == nullptr);
        if (c.node != nullptr)
        {
            EXPECT_EQ(found.node(), c.node);
            EXPECT_EQ(found.name(), c.attribute);
        }
    }
    EXPECT_EQ(m_scene.findAttribute(50, "n").node(), time);
    EXPECT_TRUE(m_scene.findAttribute(51, "n").isNull());
}

// The two removals differ: removeById also drops the id entry, while removeByName takes the node
// off the name lookup and leaves its id entry in place.
TEST_F(DependencyNodesTest, RemovalKeepsOrForgetsTheId)
{
    mivoTestBaseNode* first = plain<mivoTestBaseNode>("first", 7);
    mivoTestBaseNode* second = plain<mivoTestBaseNode>("second", 8);
    mivoTestBaseNode* sameId = plain<mivoTestBaseNode>("sameId", 8);
    // Both nodes carry id 8, and the one added last answers for it.
    EXPECT_EQ(m_scene.findById(8), sameId);

    EXPECT_EQ(m_scene.removeById(7), first);
    EXPECT_EQ(m_scene.findById(7), nullptr);
    EXPECT_EQ(m_scene.removeById(7), nullptr);
    EXPECT_EQ(m_scene.removeByName("sameId", ""), sameId);
    // The id still leads to the removed node, so the node must not be deleted before this check.
    EXPECT_EQ(m_scene.findById(8), sameId);
    EXPECT_EQ(m_scene.findByName("second", ""), second);
    EXPECT_EQ(m_scene.removeByName("sameId", ""), nullptr);
    // Removal only hands the nodes back; "second" stays with the scene.
    delete first;
    delete sameId;
}

// Each node is listed under every type of its chain, so an iterator over a
// base type sees the derived nodes too; deleted nodes leave the lists.
TEST_F(DependencyNodesTest, IteratorsWalkATypeWithItsSubclasses)
{
    mivoDagNode* plainDag = add<mivoDagNode>("plainDag", m_world);
    mivoTransformNode* transform = add<mivoTransformNode>("transform", m_world);
    mivoTestShapeNode* leaf = shape("leaf", transform);
    mivoTestBaseNode* base = plain<mivoTestBaseNode>("base", 40);
    mivoTestDerivedNode* derived = plain<mivoTestDerivedNode>("derived", 41);

    // Collects the nodes in the iterator's order, which the comparisons below expect to be
    // creation order.
    const auto walk = [this](int32_t typeId)
    {
        std::vector<mivoDependencyNode*> nodes;
        for (mivoDependencyNodeIterator it(&m_scene, typeId); !it.isDone(); it.next())
            nodes.push_back(it.node());
        return nodes;
    };
    using Nodes = std::vector<mivoDependencyNode*>;
    EXPECT_EQ(walk(kMivoDagNodeId), (Nodes{m_world, plainDag, transform, leaf}));
    // The world node is a test shape, whose chain includes the transform type, so it is listed
    // here; plainDag stops at the DAG type and is not.
    EXPECT_EQ(walk(kMivoTransformNodeId), (Nodes{m_world, transform, leaf}));
    EXPECT_EQ(walk(kMivoTestBaseNodeId), (Nodes{base, derived}));
    EXPECT_EQ(walk(kMivoDependencyNodeId), (Nodes{m_world, plainDag, transform, leaf, base, derived}));
    EXPECT_EQ(walk(kMivoCameraNodeId), Nodes{});

    mivoDependencyNodeIterator it(&m_scene, kMivoTestBaseNodeId);
    it.next();
    it.next();
    // Two steps pass both base and derived. Past the end node() gives null, and reset() starts
    // again at the first entry.
    EXPECT_TRUE(it.isDone());
    EXPECT_EQ(it.node(), nullptr);
    it.reset();
    EXPECT_EQ(it.node(), base);
    EXPECT_TRUE(mivoDependencyNodeIterator(nullptr, kMivoDagNodeId).isDone());

    delete m_scene.removeById(transform->id());
    // The leaf was a child of the deleted transform but stays listed: only the deleted node leaves
    // the type lists.
    EXPECT_EQ(walk(kMivoTransformNodeId), (Nodes{m_world, leaf}));
    EXPECT_EQ(walk(kMivoDagNodeId), (Nodes{m_world, plainDag, leaf}));

    for (mivoDependencyNode* node : {static_cast<mivoDependencyNode*>(leaf), static_cast<mivoDependencyNode*>(derived)})
    {
        EXPECT_TRUE(node->isOfType(kMivoDependencyNodeId));
        EXPECT_FALSE(node->isOfType(kMivoCameraNodeId));
    }
    EXPECT_EQ(leaf->typeChain(), (std::vector<int32_t>{kMivoDependencyNodeId, kMivoDagNodeId, kMivoTransformNodeId,
                                                       kMivoTestShapeNodeId}));
    EXPECT_EQ(plainDag->typeName(), "dagNode");
}

TEST_F(DependencyNodesTest, TimeDrivenAttributesFollowTheirNodes)
{
    mivoFailingNode* one = plain<mivoFailingNode>("one", 101);
    mivoFailingNode* two = plain<mivoFailingNode>("two", 102);
    // Gives the owners of the time-driven handles in list order, checking on the way that each
    // handle is the "tm" attribute.
    const auto nodesOfHandles = [this]
    {
        std::vector<mivoDependencyNode*> nodes;
        for (const mivoAttributeHandle& handle : m_scene.timeDrivenAttributes())
        {
            EXPECT_EQ(handle.name(), "tm");
            nodes.push_back(handle.node());
        }
        return nodes;
    };
    EXPECT_EQ(nodesOfHandles(), (std::vector<mivoDependencyNode*>{one, two}));
    delete m_scene.removeById(101);
    EXPECT_EQ(nodesOfHandles(), (std::vector<mivoDependencyNode*>{two}));
    EXPECT_TRUE(errorLines().empty());

    // Without a scene the attribute exists but nothing drives it.
    mivoFailingNode loose("loose");
    EXPECT_FALSE(loose.findAttribute("tm").isNull());
    // Read while the loose node is still alive, so the message does not come from its destructor.
    EXPECT_EQ(errorLines(), (std::vector<std::string>{"there is no current container while removing attributes "
                                                      "driven by time"}));
}

// Extra data written right after the create line.
class KeysMethod : public mivoSerializeMethodBase
{
public:
    void write(mivoStatus& status, std::ostream& script, std::ostream&) override
    {
        // Written before the status is set, so the text is in the script even when the method
        // reports failure.
        script << "\tKEYS\n";
        status.set(fail ? mivoStatus::kFailure : mivoStatus::kSuccess);
    }
    void read(mivoStatus& status, std::istream&, mivoBinaryCursor&, int32_t) override
    {
        status.set(mivoStatus::kSuccess);
    }
    bool fail = false;
};

// Builds one small scene that needs each kind of line: a node with two parents, a changed
// attribute, extra data, a dynamic attribute and a connection. The writers then run in the order
// whose joined output is compared as one string.
TEST_F(DependencyNodesTest, CreateBlocksAndTheSceneWriters)
{
    mivoTestShapeNode* a = shape("a", m_world);
    mivoTestShapeNode* b = shape("b", m_world);
    mivoTestShapeNode* n = shape("n", a);
    mivoStatus status;
    // Gives n a second parent, so it is reached through both a and b.
    n->addParent(status, b->dagPath());
    setInt(n, "ro", 3);
    mivoTestDerivedNode* derived = plain<mivoTestDerivedNode>("derived", 20);
    // The pointer is kept so that the test can make the same method fail later on.
    KeysMethod* keys = new KeysMethod;
    derived->addSerializeMethod(keys);
    setInt(derived, "b", 5);
    mivoAttributeBlueprint* extra = createIntBlueprint("extra", 4);
    extra->setDynamic(status, true);
    createAttributeInstance(derived, extra);
    derived->createDynamicAffections(status);
    derived->findAttribute("b").connect(status, n->findAttribute("pvis"));
    ASSERT_TRUE(status.ok());

    std::ostringstream script;
    std::ostringstream binary;
    // Goes depth first, which puts n (id 4) before b (id 3). n gets a single create block, under
    // a; its place under b becomes the line "PA 4 |world|b".
    m_world->dagPath()->serialize(status, script, binary);
    EXPECT_TRUE(status.ok());
    m_scene.writeParentLines(script);
    m_scene.writeNonDagNodes(script, binary);
    // A connection line names both ends by id, as in "CA 20 b 4 pvis", and comes after the create
    // lines of nodes 20 and 4.
    m_scene.writeConnections(status, script);
    EXPECT_TRUE(status.ok());
    EXPECT_EQ(script.str(), "CN testShape 1 world -e\n"
                            "CN testShape 2 a  -p 1\n"
                            "CN testShape 4 n  -p 2\n"
                            "\tSA ro 3\n"
                            "CN testShape 3 b  -p 1\n"
                            "PA 4 |world|b\n"
                            "CN testDerived 20 derived -e\n"
                            "\tKEYS\n"
                            "\tSA b 5\n"
                            "\tSA mat 1 0 0 0 0 1 0 0 0 0 1 0 1 2 3 1\n"
                            "\tAA extra int 4 w=t s=t\n"
                            "CDA\n"
                            "CA 20 b 4 pvis\n");
    EXPECT_TRUE(binary.str().empty());

    // The first failure stops the block.
    keys->fail = true;
    std::ostringstream stopped;
    derived->writeCreateNodeLine(status, stopped, binary);
    EXPECT_TRUE(status.failed());
    // The create line and the method's own text remain, but no attribute lines follow, and the
    // failure reaches the caller through the status.
    EXPECT_EQ(stopped.str(), "CN testDerived 20 derived -e\n\tKEYS\n");
}

// A view renders with the window's current view set to it and the scene's
// render layer set to the one chosen; both are restored afterwards.
TEST_F(DependencyNodesTest, RenderLayerViewChoosesTheLayerAndRestores)
{
    mivoTestViewNode* viewer = plain<mivoTestViewNode>("viewer", 30);
    mivoView view(viewer);
    mivoView outer(viewer);
    m_app.window()->setCurrentView(&outer);
    m_scene.setRenderLayerId(3);
    m_scene.setRenderLayerAttribute(0);

    mivoStatus status;
    // With no handle, nothing connected to "rl" and no layer manager, the render runs with layer
    // id 0 and the global flag 1. The outer view, id 3 and flag 0 set above must then be back.
    viewer->renderLayerView(status, &view, mivoAttributeHandle());
    EXPECT_TRUE(status.ok());
    ASSERT_EQ(viewer->renders.size(), 1u);
    EXPECT_EQ(viewer->renders[0].view, &view);
    EXPECT_EQ(viewer->renders[0].name, "");
    EXPECT_EQ(viewer->renders[0].layerId, 0);
    EXPECT_EQ(viewer->renders[0].layerGlobal, 1);
    EXPECT_EQ(m_app.window()->currentView(), &outer);
    EXPECT_EQ(m_scene.renderLayerId(), 3);
    EXPECT_EQ(m_scene.renderLayerAttribute(), 0);

    // The manager's current entry names the layer; its index becomes the
    // remembered id.
    mivoTestLayerManagerNode* manager = plain<mivoTestLayerManagerNode>("renderLayerManager", 31);
    mivoTestLayerNode* layer = plain<mivoTestLayerNode>("layer1", 32);
    setInt(manager, "crl", 1);
    setInt(manager, "rlmi[1]", 7);
    // The manager's element drives the layer's "rlid", so the layer's id becomes 7 while its index
    // in the manager is 1.
    manager->findAttribute("rlmi[1]").connect(status, layer->findAttribute("rlid"));
    viewer->renderLayerView(status, &view, mivoAttributeHandle());
    EXPECT_EQ(viewer->renders[1].layerId, 7);
    EXPECT_EQ(viewer->renders[1].layerGlobal, 0);
    // Now 1, the index, and neither the 7 used while rendering nor the 3 remembered before.
    EXPECT_EQ(m_scene.renderLayerId(), 1);
    EXPECT_EQ(m_scene.renderLayerHandle().node(), layer);

    // A layer connected into the node's own "rl", or into the handle given,
    // comes first; a handle names the render.
    mivoTestLayerNode* own = plain<mivoTestLayerNode>("own", 33);
    setInt(own, "rlid", 9);
    setInt(own, "g", 1);
    // The manager and its layer 7 are still present, so the 9 seen in the next renders shows that
    // the node's own connection wins.
    own->findAttribute("rlid").connect(status, viewer->findAttribute("rl"));
    viewer->renderLayerView(status, &view, mivoAttributeHandle());
    viewer->renderLayerView(status, &view, viewer->findAttribute("rl"));
    EXPECT_EQ(viewer->renders[2].layerId, 9);
    EXPECT_EQ(viewer->renders[2].layerGlobal, 1);
    EXPECT_EQ(viewer->renders[3].name, "rl");
    EXPECT_EQ(viewer->renders[3].layerId, 9);

    // A remembered id of -1 is not restored.
    m_scene.setRenderLayerId(-1);
    viewer->renderLayerView(status, &view, mivoAttributeHandle());
    // The 9 set for the render stays behind, since -1 means there is no earlier id to put back.
    EXPECT_EQ(m_scene.renderLayerId(), 9);
}

// The calls are static and name no pipeline, yet the counts land in the application's. Two
// additions and one removal leave 1; the next removal erases the entry instead of keeping a zero,
// and one more logs an error.
TEST_F(DependencyNodesTest, RequirementsAreCountedInThePipeline)
{
    mivoDependencyNode::addRequirement("floatTextures");
    mivoDependencyNode::addRequirement("floatTextures");
    mivoDependencyNode::removeRequirement("floatTextures");
    EXPECT_EQ(m_app.pipeline()->requirements().at("floatTextures"), 1);
    mivoDependencyNode::removeRequirement("floatTextures");
    EXPECT_EQ(m_app.pipeline()->requirements().count("floatTextures"), 0u);
    mivoDependencyNode::removeRequirement("floatTextures");
    EXPECT_EQ(errorLines(), (std::vector<std::string>{"failed to find requirement to remove!"}));
}
} // namespace
