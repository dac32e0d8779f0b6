#include "app/mivoWindow.h"
#include "graph/mivoDagPath.h"
#include "graph/mivoView.h"
#include "tests/support/mivoDagFixture.h"
#include "tests/support/mivoMathExpect.h"

#include <cmath>
#include <numbers>

namespace
{
// A scene drawn through a view whose frustum is the cube |x|, |y|, |z| <= 10.
class DrawTraversalTest : public mivoDagFixture
{
protected:
    DrawTraversalTest() : m_view(nullptr)
    {
        const float planes[6][4] = {{1, 0, 0, 10},  {-1, 0, 0, 10}, {0, 1, 0, 10},
                                    {0, -1, 0, 10}, {0, 0, 1, 10},  {0, 0, -1, 10}};
        for (int i = 0; i < 6; ++i)
            m_view.frustum().planes[i] = {planes[i][0], planes[i][1], planes[i][2], planes[i][3]};
        m_app.window()->setCurrentView(&m_view);
        // A prepared scene without render layers draws every node.
        m_scene.setRenderLayerAttribute(1);
    }

    mivoTestShapeNode* boxed(const std::string& name, mivoDagNode* parent, float min, float max)
    {
        mivoTestShapeNode* node = shape(name, parent);
        node->setOwnBox({min, min, min, 1}, {max, max, max, 1});
        return node;
    }

    std::vector<std::string> draw()
    {
        mivoTestShapeNode::drawLog.clear();
        computeBoxes();
        m_world->dagPath()->visit(2, 0);
        return mivoTestShapeNode::drawLog;
    }

    // Puts the node in render layer 5 through a connected membership element.
    void joinLayerFive(mivoDagNode* node)
    {
        setInt(node, "rlio[0].rli", 5);
        mivoStatus status;
        m_layer.findAttribute("rlid").connect(status, node->findAttribute("rlio[0]"));
    }

    mivoView m_view;
    mivoTestLayerNode m_layer{"layer"};
};

using Names = std::vector<std::string>;

TEST_F(DrawTraversalTest, OnlyWhatMeetsTheViewIsDrawnChildrenFirst)
{
    boxed("inside", m_world, 1, 2);
    boxed("outside", m_world, 20, 21);
    mivoTestShapeNode* crossing = boxed("crossing", m_world, 9, 11);
    boxed("far", crossing, 30, 31);
    EXPECT_EQ(draw(), (Names{"|world|inside", "|world|crossing", "|world"}));
}

// A box inside the view stops the tests below it; one outside prunes its
// whole subtree.
TEST_F(DrawTraversalTest, InsideBoxesAreNotTestedFurtherDown)
{
    mivoTestShapeNode* group = shape("group", m_world);
    shape("child", group);
    mivoTestShapeNode* hidden = shape("hidden", m_world);
    shape("below", hidden);
    group->setOwnBox({1, 1, 1, 1}, {2, 2, 2, 1});
    hidden->setOwnBox({1, 1, 1, 1}, {2, 2, 2, 1});
    computeBoxes();
    // Boxes as a stale preparation may have left them.
    group->dagPath()->boundingBox() = mivoBoundingBox({1, 1, 1, 1}, {2, 2, 2, 1});
    (*group->dagPath()->children())[0]->boundingBox() = mivoBoundingBox({50, 50, 50, 1}, {60, 60, 60, 1});
    hidden->dagPath()->boundingBox() = mivoBoundingBox({50, 50, 50, 1}, {60, 60, 60, 1});
    (*hidden->dagPath()->children())[0]->boundingBox() = mivoBoundingBox({1, 1, 1, 1}, {2, 2, 2, 1});
    m_world->dagPath()->boundingBox() = mivoBoundingBox({-50, -50, -50, 1}, {50, 50, 50, 1});

    mivoTestShapeNode::drawLog.clear();
    m_world->dagPath()->visit(2, 0);
    EXPECT_EQ(mivoTestShapeNode::drawLog, (Names{"|world|group|child", "|world|group", "|world"}));
}

TEST_F(DrawTraversalTest, DisabledCullingStillSkipsEmptyBoxes)
{
    boxed("outside", m_world, 20, 21);
    mivoTestShapeNode* hidden = boxed("hidden", m_world, 1, 2);
    boxed("visibleChild", hidden, 1, 2);
    setInt(hidden, "pvis", 0);
    m_view.setCullingDisabled(true);
    EXPECT_EQ(draw(), (Names{"|world|outside", "|world"}));
}

TEST_F(DrawTraversalTest, UnboundedBoxesAreAlwaysDrawn)
{
    mivoTestShapeNode* sky = shape("sky", m_world);
    sky->setUnbounded();
    boxed("outside", sky, 20, 21);
    EXPECT_EQ(draw(), (Names{"|world|sky", "|world"}));
}

// With a layer that is not global, a node outside it is not drawn while its
// children still are when they belong; a member draws its whole subtree.
TEST_F(DrawTraversalTest, RenderLayersSelectWhatIsDrawn)
{
    mivoTestShapeNode* member = boxed("member", m_world, 1, 2);
    boxed("memberChild", member, 1, 2);
    mivoTestShapeNode* other = boxed("other", m_world, 1, 2);
    mivoTestShapeNode* otherChild = boxed("otherChild", other, 1, 2);
    joinLayerFive(member);
    joinLayerFive(otherChild);

    m_scene.setRenderLayerId(5);
    m_scene.setRenderLayerAttribute(0);
    EXPECT_EQ(draw(), (Names{"|world|member|memberChild", "|world|member", "|world|other|otherChild"}));

    m_scene.setRenderLayerId(6);
    EXPECT_EQ(draw(), Names{});

    m_scene.setRenderLayerAttribute(1);
    EXPECT_EQ(draw(), (Names{"|world|member|memberChild", "|world|member", "|world|other|otherChild", "|world|other",
                             "|world"}));
}

TEST_F(DrawTraversalTest, NothingIsDrawnWithoutACurrentView)
{
    boxed("inside", m_world, 1, 2);
    m_app.window()->setCurrentView(nullptr);
    EXPECT_EQ(draw(), Names{});

    // The unculled traversal needs no view and draws everything once.
    mivoTestShapeNode* hidden = boxed("hidden", m_world, 50, 60);
    setInt(hidden, "pvis", 0);
    m_world->dagPath()->visitAll();
    EXPECT_EQ(mivoTestShapeNode::drawLog, (Names{"|world|inside", "|world|hidden", "|world"}));
}

TEST_F(DrawTraversalTest, ViewsGiveTheirMatricesAndLeaveTheWindow)
{
    mivoMatrix world;
    world.rotateY(std::numbers::pi_v<float> / 2.0f);
    world.translate(1, 2, 3);
    world.m[0] *= 2.0f; // a scaled axis is orthonormalised away
    m_view.setWorldMatrix(world);

    mivoVector4 point;
    m_view.position(point);
    expectVectorNear(point, {1, 2, 3, 1}, 1e-6f);
    mivoVector4 direction;
    m_view.viewDirection(direction);
    expectVectorNear(direction, {-1, 0, 0, 1}, 1e-6f);
    mivoMatrix view;
    m_view.viewMatrix(view);
    // The view matrix turns world directions into the view's; it carries no translation.
    expectVectorNear(view.transformVector({-1, 0, 0, 1}), {0, 0, -1, 1}, 1e-6f);
    expectVectorNear(view.transformVector({0, 0, 0, 1}), {0, 0, 0, 1}, 1e-6f);
    mivoMatrix copy;
    m_view.getWorldMatrix(copy);
    expectMatrixEq(copy, world);

    mivoView* other = new mivoView(m_world);
    m_app.window()->setMainView(other);
    m_app.window()->setCurrentView(other);
    delete other;
    EXPECT_EQ(m_app.window()->mainView(), nullptr);
    EXPECT_EQ(m_app.window()->currentView(), nullptr);
}
} // namespace
