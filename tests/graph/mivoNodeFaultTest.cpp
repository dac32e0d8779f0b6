#include "app/mivoWindow.h"
#include "graph/mivoAttributeMessage.h"
#include "graph/mivoDagPath.h"
#include "graph/mivoView.h"
#include "tests/support/mivoDagFixture.h"
#include "tests/support/mivoThrowingNode.h"

#include <functional>
#include <stdexcept>

// A node type that throws from its compute, its draw, its view render or its
// texture pull costs that node's output for the frame, with one logged line
// naming it; the caller sees nothing and the rest of the scene evaluates and
// draws.
namespace
{
class NodeFaultTest : public mivoDagFixture
{
protected:
    NodeFaultTest() : m_view(nullptr)
    {
        // A view that sees everything, and a scene without render layers.
        for (int i = 0; i < 6; ++i)
            m_view.frustum().planes[i] = {0, 0, 0, 1};
        m_view.setCullingDisabled(true);
        m_app.window()->setCurrentView(&m_view);
        m_scene.setRenderLayerAttribute(1);

        m_thrower = add<mivoThrowingNode>("thrower", m_world);
        m_thrower->setOwnBox({1, 1, 1, 1}, {2, 2, 2, 1});
        shape("child", m_thrower)->setOwnBox({1, 1, 1, 1}, {2, 2, 2, 1});
        shape("after", m_world)->setOwnBox({1, 1, 1, 1}, {2, 2, 2, 1});
        m_sum = new mivoAdderNode("sum", &m_scene);
        m_scene.add(m_sum);
        mivoStatus status;
        m_thrower->findAttribute("o").connect(status, m_sum->findAttribute("a"));
        setFloat(m_sum, "b", 1.0f);
    }

    float read(mivoDependencyNode* node, const std::string& name)
    {
        float value = -1.0f;
        mivoStatus status;
        node->findAttribute(name).getFloat(status, value);
        return value;
    }

    std::vector<std::string> drawn()
    {
        mivoTestShapeNode::drawLog.clear();
        computeBoxes();
        m_world->dagPath()->visit(2, 0);
        return mivoTestShapeNode::drawLog;
    }

    int faultLines() { return logCount("thrower (throwingNode): its "); }

    mivoView m_view;
    mivoThrowingNode* m_thrower = nullptr;
    mivoAdderNode* m_sum = nullptr;
};

using Names = std::vector<std::string>;

// Each place the engine calls a node: the call made twice while the node
// throws reaches the node both times, returns normally, and writes one line
// that names the node, its type, the call and what it threw.
TEST_F(NodeFaultTest, EachCallsFaultStopsAtTheCallAndIsLoggedOnce)
{
    struct Case
    {
        const char* call;
        uint8_t throws;
        std::function<void(mivoThrowingNode&)> make;
        int mivoThrowingNode::*calls;
        const char* line;
    };
    const Case cases[] = {
        {"compute", mivoThrowingNode::kInCompute,
         [&](mivoThrowingNode& node)
         {
             setFloat(&node, "i", static_cast<float>(node.computes));
             read(&node, "o");
         },
         &mivoThrowingNode::computes, "its compute threw \"std::bad_alloc\"; the output keeps its last value"},
        {"draw", mivoThrowingNode::kInDraw, [&](mivoThrowingNode&) { drawn(); }, &mivoThrowingNode::draws,
         "its draw threw \"vertex buffer lost\"; the node is left out of the frame"},
        {"unculled draw", mivoThrowingNode::kInDraw, [&](mivoThrowingNode&) { m_world->dagPath()->visitAll(); },
         &mivoThrowingNode::draws, "its draw threw \"vertex buffer lost\""},
        {"texture pull", mivoThrowingNode::kInTexturePull,
         [&](mivoThrowingNode& node) { EXPECT_EQ(node.findAttribute("ot").texture(), nullptr); },
         &mivoThrowingNode::texturePulls,
         "its texture pull threw an exception of unknown type; the attribute gives no texture"},
        {"view render", mivoThrowingNode::kInViewRender,
         [&](mivoThrowingNode& node)
         {
             mivoView own(&node);
             mivoStatus status;
             node.renderLayerView(status, &own, mivoAttributeHandle());
             EXPECT_TRUE(status.failed());
             // The window's view is the one it was before the render.
             EXPECT_EQ(m_app.window()->currentView(), &m_view);
         },
         &mivoThrowingNode::viewRenders, "its view render threw \"no render target\"; the view keeps what was drawn"},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        SCOPED_TRACE(c.call);
        // A node of its own for each case: a node's fault is logged once
        // per kind of call.
        const std::string name = "faulty" + std::to_string(i);
        auto* node = add<mivoThrowingNode>(name, m_world);
        node->setOwnBox({1, 1, 1, 1}, {2, 2, 2, 1});
        node->throws = c.throws;
        EXPECT_NO_THROW(c.make(*node));
        EXPECT_NO_THROW(c.make(*node));
        EXPECT_EQ((*node).*c.calls, 2);
        EXPECT_EQ(logCount(name + " (throwingNode): " + c.line), 1) << logText();
        EXPECT_EQ(logCount(name + " ("), 1) << logText();
    }
}

TEST_F(NodeFaultTest, AFailedComputeKeepsTheLastValueAndTheGraphGoesOn)
{
    setFloat(m_thrower, "i", 2.0f);
    EXPECT_EQ(read(m_sum, "sum"), 5.0f);

    m_thrower->throws = mivoThrowingNode::kInCompute;
    setFloat(m_thrower, "i", 10.0f);
    EXPECT_EQ(read(m_sum, "sum"), 5.0f);
    // The node downstream still computes from what the output held.
    setFloat(m_sum, "b", 2.0f);
    EXPECT_EQ(read(m_sum, "sum"), 6.0f);

    // Once the fault is gone the output follows its input again.
    m_thrower->throws = 0;
    setFloat(m_thrower, "i", 7.0f);
    EXPECT_EQ(read(m_sum, "sum"), 16.0f);
    EXPECT_EQ(faultLines(), 1);
}

// A fault that passes through evaluations from outside any compute (here a
// set callback of the value a connection copies, which no net catches)
// leaves every attribute it crossed able to evaluate again.
TEST_F(NodeFaultTest, AFaultPassingThroughEvaluationsLeavesWhatItCrossedEvaluable)
{
    static bool s_throwOnSet = false;
    mivoCallback* callback = mivoAttributeMessage::addSetCallback(
        mivoAdderNode::s_a,
        [](mivoAttributeHandle, void*)
        {
            if (s_throwOnSet)
                throw std::runtime_error("set refused");
        },
        nullptr);
    mivoAdderNode* total = new mivoAdderNode("total", &m_scene);
    m_scene.add(total);
    mivoStatus status;
    m_sum->findAttribute("sum").connect(status, total->findAttribute("b"));

    setFloat(m_thrower, "i", 1.0f);
    EXPECT_EQ(read(total, "sum"), 3.0f);
    s_throwOnSet = true;
    setFloat(m_thrower, "i", 2.0f);
    try
    {
        read(total, "sum");
    }
    catch (const std::runtime_error&)
    {
        // A callback's fault is not the compute's: it may reach the reader.
    }

    s_throwOnSet = false;
    setFloat(m_thrower, "i", 4.0f);
    EXPECT_EQ(read(total, "sum"), 9.0f);
    EXPECT_EQ(read(m_sum, "a"), 8.0f);
    mivoMessage::removeCallback(status, callback);
}

TEST_F(NodeFaultTest, ANodeThatFailsToDrawIsLeftOutAndTheRestIsDrawn)
{
    EXPECT_EQ(drawn(), (Names{"|world|thrower|child", "|world|thrower", "|world|after", "|world"}));
    m_thrower->throws = mivoThrowingNode::kInDraw;
    EXPECT_EQ(drawn(), (Names{"|world|thrower|child", "|world|after", "|world"}));
    m_thrower->throws = 0;
    EXPECT_EQ(drawn(), (Names{"|world|thrower|child", "|world|thrower", "|world|after", "|world"}));
}

TEST_F(NodeFaultTest, ATexturePullThatFailsGivesNoTextureThroughAConnectionToo)
{
    mivoCountingNode reader("reader", &m_scene);
    mivoStatus status;
    m_thrower->findAttribute("ot").connect(status, reader.findAttribute("j"));
    EXPECT_EQ(reader.findAttribute("j").texture(), &m_thrower->texture);
    m_thrower->throws = mivoThrowingNode::kInTexturePull;
    EXPECT_EQ(reader.findAttribute("j").texture(), nullptr);
    m_thrower->throws = 0;
    EXPECT_EQ(reader.findAttribute("j").texture(), &m_thrower->texture);
    EXPECT_EQ(faultLines(), 1);
}
} // namespace
