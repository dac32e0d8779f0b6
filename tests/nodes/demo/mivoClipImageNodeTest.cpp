#include "nodes/demo/mivoClipImageNode.h"

#include "core/mivoMatrix.h"
#include "graph/mivoNodeContainer.h"
#include "tests/nodes/demo/mivoDemoTestNodes.h"
#include "tests/nodes/demo/mivoQuadRecorder.h"
#include "tests/support/mivoTestApp.h"
#include "tests/support/mivoTestDirectory.h"

#include <cmath>
#include <vector>

namespace
{
class ClipImageNode : public mivoTestFixture
{
protected:
    ClipImageNode()
    {
        m_app.setRenderer(&m_renderer);
        m_node = new mivoClipImageNode("clip", &m_scene);
        m_scene.add(m_node);
        m_shader = dynamic_cast<mivoTestShader*>(m_node->shader());
    }
    ~ClipImageNode() override
    {
        m_scene.clear();
        m_app.setRenderer(nullptr);
    }

    mivoTestApp m_app;
    QuadRenderer m_renderer;
    mivoNodeContainer m_scene;
    mivoClipImageNode* m_node;
    mivoTestShader* m_shader;
};

TEST_F(ClipImageNode, QuadCoversTheViewportWithTheChosenRegion)
{
    ASSERT_NE(m_shader, nullptr);
    m_shader->addProgramPass(1, 2, 1);
    EXPECT_EQ(m_node->ownBox().bounded, 0);

    struct Case
    {
        float us, vs, ue, ve;
    };
    for (const Case& test :
         {Case{0.0f, 0.0f, 1.0f, 1.0f}, Case{0.25f, 0.0f, 0.75f, 1.0f}, Case{0.1f, 0.9f, 0.6f, 0.2f}})
    {
        setFloat(m_node, "us", test.us);
        setFloat(m_node, "vs", test.vs);
        setFloat(m_node, "ue", test.ue);
        setFloat(m_node, "ve", test.ve);
        m_renderer.recorder.quads.clear();
        m_node->drawLocator(nullptr);
        ASSERT_EQ(m_renderer.recorder.quads.size(), 1u);
        const QuadRecorder::Quad& quad = m_renderer.recorder.quads[0];
        EXPECT_EQ(quad.format, 17u);
        const std::vector<float> expected = {test.us, test.vs, 0, 1, test.ue, test.vs, 0, 1, test.ue, test.ve, 0, 1,
                                             test.us, test.ve, 0, 1, -1,      -1,      0, 1, 1,       -1,      0, 1,
                                             1,       1,       0, 1, -1,      1,       0, 1};
        EXPECT_EQ(quad.data, expected) << test.us << " " << test.ue;
    }
    EXPECT_EQ(m_shader->loaded, (std::vector<std::string>{"shaders/clipImage.cg"}));
}

TEST_F(ClipImageNode, DrawStateByWriteDepth)
{
    ASSERT_NE(m_shader, nullptr);
    m_shader->addProgramPass(1, 2, 1);
    mivoMatrix ortho;
    ortho.m[0] = 1.0f;
    ortho.m[5] = 1.0f;
    ortho.m[10] = -0.1f;
    ortho.m[15] = 1.0f;

    struct Case
    {
        int32_t writeDepth;
        int32_t depthFunction;
        int32_t mask;
    };
    for (const Case& test : {Case{0, -1, 30}, Case{1, 515, 31}})
    {
        setInt(m_node, "wd", test.writeDepth);
        m_renderer.recorder.quads.clear();
        m_node->drawLocator(nullptr);
        ASSERT_EQ(m_renderer.recorder.quads.size(), 1u);
        const mivoRenderState& state = m_renderer.recorder.quads[0].state;
        EXPECT_EQ(state.depthFunction, test.depthFunction) << test.writeDepth;
        EXPECT_EQ(state.renderingMask[0], test.mask) << test.writeDepth;
        EXPECT_EQ(state.srcBlendFactor, 770);
        EXPECT_EQ(state.destBlendFactor, 771);
        for (int i = 0; i < 16; ++i)
        {
            EXPECT_FLOAT_EQ(state.modelView.m[i], mivoMatrix::identity.m[i]) << i;
            EXPECT_NEAR(state.projection.m[i], ortho.m[i], 1e-6f) << i;
        }
        // Everything back afterwards.
        EXPECT_EQ(m_renderer.renderState().depthFunction, 515);
        EXPECT_EQ(m_renderer.renderState().srcBlendFactor, -1);
        EXPECT_EQ(m_renderer.renderState().renderingMask[0], 31);
    }

    // Only the fragment program of a depth-writing node gets the define.
    for (int32_t writeDepth : {0, 1})
    {
        setInt(m_node, "wd", writeDepth);
        for (int32_t kind : {0, 1})
        {
            std::string defines;
            m_node->appendProgramDefines(m_shader->program(kind, 0), defines);
            const bool expected = writeDepth == 1 && kind == 1;
            EXPECT_EQ(defines.find("WRITE_DEPTH = 1; ") != std::string::npos, expected) << writeDepth << " " << kind;
        }
    }
}

TEST_F(ClipImageNode, DissolvePowerIsTheReciprocalLevel)
{
    EXPECT_EQ(getFloat(m_node, "dslvp"), 4.0f);
    setFloat(m_node, "dslvl", 0.5f);
    EXPECT_EQ(getFloat(m_node, "dslvp"), 2.0f);
    setFloat(m_node, "dslvl", 0.0f);
    EXPECT_TRUE(std::isinf(getFloat(m_node, "dslvp")));
}
} // namespace
