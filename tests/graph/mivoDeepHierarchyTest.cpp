// Hierarchies far deeper than any call stack could follow, and scenes of
// very many nodes: loading, evaluating, boxing, drawing, searching and
// unloading cost the same for every node, however deep it lies.

#include "app/mivoPreviewPipeline.h"
#include "app/mivoWindow.h"
#include "graph/mivoDagNode.h"
#include "graph/mivoDagPath.h"
#include "graph/mivoView.h"
#include "tests/support/mivoSceneFixture.h"
#include "tests/support/mivoTestDagNodes.h"

#include <string>

namespace
{
// Deep enough that one call per level overflows the stack.
constexpr int32_t kDepth = 20000;
constexpr int32_t kEndId = kDepth + 2;

class DeepHierarchyTest : public mivoSceneFixture
{
protected:
    DeepHierarchyTest() : m_view(nullptr)
    {
        // A frustum around the chain's end: x from 9990 to 10010.
        const float planes[6][4] = {{1, 0, 0, -9990}, {-1, 0, 0, 10010}, {0, 1, 0, 10},
                                    {0, -1, 0, 10},   {0, 0, 1, 10},     {0, 0, -1, 10}};
        for (int i = 0; i < 6; ++i)
            m_view.frustum().planes[i] = {planes[i][0], planes[i][1], planes[i][2], planes[i][3]};
    }

    // Loads "world" > t2 > t3 > ... > t<kDepth + 1> > "end" from a scene
    // script, each transform moved by 0.5 along x; "end" has a box of 2
    // around the chain's end at x = 10000.
    void loadChain()
    {
        std::string text = "CN testShape 1 world -e\n";
        std::string binary;
        for (int32_t id = 2; id <= kDepth + 1; ++id)
        {
            text += "CN transform " + std::to_string(id) + " t" + std::to_string(id) + " -p " + std::to_string(id - 1) +
                    "\nSA tx\n";
            binary += binaryFloats({0.5f});
        }
        text += "CN testShape " + std::to_string(kEndId) + " end -p " + std::to_string(kDepth + 1) + "\n";
        ASSERT_TRUE(loadFiles("deep", text, binary).ok());
        end()->setOwnBox({9999.0f, -1.0f, -1.0f, 1.0f}, {10001.0f, 1.0f, 1.0f, 1.0f});
    }

    mivoDagNode* node(int32_t id) { return static_cast<mivoDagNode*>(m_scene.findById(id)); }
    mivoTestShapeNode* end() { return static_cast<mivoTestShapeNode*>(node(kEndId)); }
    mivoDagPath* root() { return node(1)->dagPath(); }

    mivoView m_view;
};

TEST_F(DeepHierarchyTest, ADeepChainLoadsEvaluatesBoxesDrawsAndUnloads)
{
    loadChain();
    ASSERT_NE(end(), nullptr);
    EXPECT_TRUE(errorLines().empty());

    // Evaluated from the top down.
    EXPECT_FLOAT_EQ(end()->dagPath()->worldMatrix().row(3).x, 10000.0f);

    // The root's box is the end's, carried up through every level.
    mivoStatus status;
    mivoBoundingBox box;
    node(1)->boundingBox(status, root(), box);
    EXPECT_TRUE(box.bounded && box.nonEmpty);
    mivoVector4 min, max;
    box.getMinMax(min, max);
    EXPECT_FLOAT_EQ(min.x, 9999.0f);
    EXPECT_FLOAT_EQ(max.x, 10001.0f);

    // Drawn through the view: the end, then the root; found by its name.
    m_app.window()->setCurrentView(&m_view);
    m_scene.setRenderLayerAttribute(1);
    mivoTestShapeNode::drawLog.clear();
    root()->visit(2, 0);
    const std::string endName = end()->dagPath()->pathName();
    EXPECT_EQ(endName.rfind("|world|t2|t3|t4|", 0), 0u);
    EXPECT_EQ(endName.substr(endName.size() - 25), "|t19999|t20000|t20001|end");
    EXPECT_EQ(mivoTestShapeNode::drawLog, (std::vector<std::string>{endName, "|world"}));
    EXPECT_EQ(root()->findByPathName(endName), end()->dagPath());
    EXPECT_EQ(root()->findByPathName(endName + "x"), nullptr);

    // Prepared as a loaded scene is: every box, every node drawn once.
    mivoTestShapeNode::drawLog.clear();
    m_scene.prepare(0);
    EXPECT_EQ(mivoTestShapeNode::drawLog.size(), 2u);
    m_app.window()->setCurrentView(nullptr);

    // The whole chain instanced again, under a second child of the root.
    runScript("CN transform 1000000 second -p 1 PA 2 |world|second");
    ASSERT_EQ(end()->dagPaths().size(), 2u);
    EXPECT_EQ(end()->dagPaths()[1]->pathName(), "|world|second" + endName.substr(6));
    EXPECT_FLOAT_EQ(end()->dagPaths()[1]->worldMatrix().row(3).x, 10000.0f);

    // Unloaded newest first, as a scene goes.
    m_scene.clear();
    EXPECT_TRUE(m_scene.nodes().empty());
    EXPECT_TRUE(errorLines().empty());
}

TEST_F(DeepHierarchyTest, RemovingTheRootTakesEveryInstanceBelowIt)
{
    loadChain();
    // The oldest node first: its forced removal goes down the whole chain.
    mivoDependencyNode* world = m_scene.removeById(1);
    ASSERT_NE(world, nullptr);
    delete world;
    EXPECT_TRUE(node(2)->dagPaths().empty());
    EXPECT_TRUE(end()->dagPaths().empty());
    m_scene.clear();
    EXPECT_TRUE(errorLines().empty());
}

// Very many siblings under one parent unload a few path-list steps each,
// whichever goes first: the newest child (as a scene unloads), whose path is
// found at the end of its parent's list and is not looked for there again
// when it is deleted, or the parent, whose children all leave its list at
// once. Counted, not timed: a search of the siblings per path would take
// tens of millions of steps here.
TEST_F(DeepHierarchyTest, ManySiblingsUnloadAFewPathStepsEach)
{
    constexpr int32_t kSiblings = 5000;
    std::string text = "CN transform 1 world -e\n";
    for (int32_t id = 2; id <= kSiblings + 1; ++id)
        text += "CN transform " + std::to_string(id) + " t" + std::to_string(id) + " -p 1\n";
    for (const bool parentFirst : {false, true})
    {
        SCOPED_TRACE(parentFirst ? "the parent first" : "newest first");
        ASSERT_TRUE(loadFiles("siblings", text, "").ok());
        ASSERT_EQ(root()->children()->size(), size_t(kSiblings));
        const uint64_t before = mivoDagPaths::removalSteps();
        if (parentFirst)
        {
            delete m_scene.removeById(1);
            EXPECT_TRUE(node(kSiblings + 1)->dagPaths().empty());
        }
        m_scene.clear();
        EXPECT_LE(mivoDagPaths::removalSteps() - before, uint64_t(4) * kSiblings);
        EXPECT_TRUE(m_scene.nodes().empty());
        EXPECT_TRUE(errorLines().empty());
    }
}

// Scenes of very many nodes of one type unload as fast as they loaded: a
// scene goes newest node first, and each node leaves its lists at once, its
// entries found at their ends. Counted, not timed: a search of the whole
// list per node would take millions of steps here.
TEST_F(DeepHierarchyTest, ManyNodesOfOneTypeUnloadAFewListStepsEach)
{
    constexpr int32_t kNodes = 4000;
    mivoPreviewPipeline& pipeline = *m_app.pipeline();
    // Time nodes: each has an attribute that follows the scene's time.
    for (int32_t id = 1; id <= kNodes; ++id)
        ASSERT_NE(createNode(&m_scene, "time", "t", id, -1, pipeline), nullptr);
    EXPECT_EQ(m_scene.timeDrivenAttributes().size(), size_t(kNodes));
    m_scene.setTimeMs(1500);
    const uint64_t before = m_scene.listRemovalSteps();
    m_scene.clear();
    EXPECT_LE(m_scene.listRemovalSteps() - before, uint64_t(4) * kNodes);
    EXPECT_TRUE(m_scene.nodes().empty());
    EXPECT_TRUE(m_scene.nodesOfType(kMivoTimeNodeId).empty());
    EXPECT_TRUE(m_scene.timeDrivenAttributes().empty());
}
} // namespace
