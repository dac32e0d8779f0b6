/*
 * Checks the quad that a display credit node draws, first as recorded numbers and then as a
 * rendered picture. The first fixture puts one node in a scene with a recording renderer; its
 * tests set attributes, call drawLocator and compare the vertex floats, the blend state and the
 * log. The second fixture loads a production scene with a real renderer, draws the title into a
 * render target and compares the pixels with a golden frame.
 */
#include "nodes/demo/mivoDisplayCreditNode.h"

#include "graph/mivoNodeContainer.h"
#include "render/mivoRenderTargetSet.h"
#include "render/mivoTextureHolder.h"
#include "render/opengl/mivoOpenGLRenderer.h"
#include "tests/nodes/demo/mivoDemoTestNodes.h"
#include "tests/nodes/demo/mivoQuadRecorder.h"
#include "tests/support/mivoGLTestFixture.h"
#include "tests/support/mivoGoldenFrame.h"
#include "tests/support/mivoProductionData.h"
#include "tests/support/mivoTestApp.h"

#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace
{
class DisplayCreditNode : public mivoTestFixture
{
protected:
    DisplayCreditNode()
    {
        // Set before the node is constructed, so that the renderer is already in place when the
        // node's shader is read below.
        m_app.setRenderer(&m_renderer);
        m_node = new mivoDisplayCreditNode("credit", &m_scene);
        m_scene.add(m_node);
        // Null if the node's shader has another type; the test that uses m_shader asserts it
        // first.
        m_shader = dynamic_cast<mivoTestShader*>(m_node->shader());
    }
    ~DisplayCreditNode() override
    {
        // The nodes go while the renderer is still set. The app then lets go of m_renderer, which
        // as a later member is destroyed before m_app.
        m_scene.clear();
        m_app.setRenderer(nullptr);
    }

    // Draws the node and returns its one quad. The reference points into the recorder's list,
    // which the next call clears, so finish with one quad before drawing again. If nothing was
    // drawn, at(0) throws instead of reading past the end.
    const QuadRecorder::Quad& drawOnce()
    {
        m_renderer.recorder.quads.clear();
        m_node->drawLocator(nullptr);
        EXPECT_EQ(m_renderer.recorder.quads.size(), 1u);
        return m_renderer.recorder.quads.at(0);
    }

    mivoTestApp m_app;
    QuadRenderer m_renderer;
    mivoNodeContainer m_scene;
    mivoDisplayCreditNode* m_node;
    mivoTestShader* m_shader;
};

TEST_F(DisplayCreditNode, DefaultsCoverTheScreenWithTheWholePictureMultiplied)
{
    ASSERT_NE(m_shader, nullptr);
    m_shader->addProgramPass(1, 2, 1);
    const QuadRecorder::Quad& quad = drawOnce();
    EXPECT_EQ(quad.format, 49u);
    const std::vector<float> window = {0, 0, 0, 1, 1, 0, 0, 1, 1, 1, 0, 1, 0, 1, 0, 1};
    const std::vector<float> corners = {-1, -1, 0, 1, 1, -1, 0, 1, 1, 1, 0, 1, -1, 1, 0, 1};
    // A quad holds 48 floats, four for each corner: 0 to 15 the plain window, 16 to 31 the turned
    // coordinates, 32 to 47 the screen corners. The corners run (0,0), (1,0), (1,1), (0,1).
    EXPECT_EQ(std::vector<float>(quad.data.begin(), quad.data.begin() + 16), window);
    // With the default angle the turned coordinates equal the window; the tolerance allows for
    // rounding in the rotation.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(quad.data[16 + i], window[i], 1e-6f) << i;
    EXPECT_EQ(std::vector<float>(quad.data.begin() + 32, quad.data.end()), corners);
    // GL_ZERO, GL_SRC_COLOR: the frame times the program's colour.
    EXPECT_EQ(quad.state.srcBlendFactor, 0);
    EXPECT_EQ(quad.state.destBlendFactor, 768);
    EXPECT_EQ(quad.state.depthFunction, -1);
    EXPECT_EQ(quad.state.renderingMask[0], 30);
    // The quad was recorded with factor 0, yet the renderer reads -1 afterwards: the draw must not
    // leave its blend state behind.
    EXPECT_EQ(m_renderer.renderState().srcBlendFactor, -1);
    EXPECT_EQ(m_shader->loaded, (std::vector<std::string>{"shaders/displayCredit.cg"}));
}

TEST_F(DisplayCreditNode, TheTurnedCoordinatesAndTheCorners)
{
    struct Case
    {
        const char* what;
        float angle, centre0, centre1;
        float x0, y0, x1, y1;
        // Turned coordinates of the first and second corner.
        float s0, t0, s1, t1;
    };
    const float quarter = std::numbers::pi_v<float> / 2.0f;
    // First case, first corner: (0,0) lies (-0.5,-0.5) from the centre, or (-1,-0.5) with u
    // doubled. A quarter turn makes that (0.5,-1); halving u again and adding the centre gives
    // (0.75,-0.5). The last case has no turn and moves only the screen corners.
    const Case cases[] = {
        {"a quarter turn about the centre, in doubled u", quarter, 0.5f, 0.5f, -1, -1, 1, 1, 0.75f, -0.5f, 0.75f, 1.5f},
        {"a half turn about the origin", 2.0f * quarter, 0.0f, 0.0f, -1, -1, 1, 1, 0.0f, 0.0f, -1.0f, 0.0f},
        {"the upper-right quarter of the screen", 0.0f, 0.5f, 0.5f, 0, 0, 1, 1, 0.0f, 0.0f, 1.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        setFloat(m_node, "ra", c.angle);
        setFloat(m_node, "rc0", c.centre0);
        setFloat(m_node, "rc1", c.centre1);
        setFloat(m_node, "v00", c.x0);
        setFloat(m_node, "v01", c.y0);
        setFloat(m_node, "v10", c.x1);
        setFloat(m_node, "v11", c.y1);
        const QuadRecorder::Quad& quad = drawOnce();
        EXPECT_NEAR(quad.data[16], c.s0, 1e-5f);
        EXPECT_NEAR(quad.data[17], c.t0, 1e-5f);
        EXPECT_NEAR(quad.data[20], c.s1, 1e-5f);
        EXPECT_NEAR(quad.data[21], c.t1, 1e-5f);
        // The plain window stays as it is.
        EXPECT_FLOAT_EQ(quad.data[4], 1.0f);
        EXPECT_FLOAT_EQ(quad.data[32], c.x0);
        EXPECT_FLOAT_EQ(quad.data[33], c.y0);
        EXPECT_FLOAT_EQ(quad.data[40], c.x1);
        EXPECT_FLOAT_EQ(quad.data[41], c.y1);
    }
}

// A window corner far outside the picture, or no number, is refused: the
// credit draws nothing, says so once, and draws its window again once the
// corner is put back.
TEST_F(DisplayCreditNode, AWindowCornerBeyondItsLimitIsRefusedUntilPutBack)
{
    const float infinity = std::numeric_limits<float>::infinity();
    const struct
    {
        float value;
        const char* bound;
    } values[] = {
        {256.5f, "above its limit 256"},
        {65536.0f, "above its limit 256"},
        {2147483647.0f, "above its limit 256"},
        {-2147483648.0f, "not within -256 to 256"},
        {1e30f, "above its limit 256"},
        {-1e30f, "not within -256 to 256"},
        {std::numeric_limits<float>::quiet_NaN(), "not within -256 to 256"},
        {infinity, "above its limit 256"},
        {-infinity, "not within -256 to 256"},
    };
    // The plain window's values at the corner that carries each attribute.
    const struct
    {
        const char* name;
        int offset;
        // The offset is four floats for each corner plus the component: "ve" is the v of the third
        // corner, 2 * 4 + 1 = 9.
        float putBack;
    } corners[] = {{"us", 0, 0.0f}, {"vs", 1, 0.0f}, {"ue", 4, 1.0f}, {"ve", 9, 1.0f}};
    for (const auto& corner : corners)
        for (const auto& value : values)
        {
            SCOPED_TRACE(std::string(corner.name) + " " + std::to_string(value.value));
            clearLog();
            setFloat(m_node, corner.name, value.value);
            m_renderer.recorder.quads.clear();
            m_node->drawLocator(nullptr);
            // The second draw with the same bad value must add no second message to the log.
            m_node->drawLocator(nullptr);
            EXPECT_TRUE(m_renderer.recorder.quads.empty());
            EXPECT_EQ(logCount("\"" + std::string(corner.name) + "\" "), 1) << logText();
            EXPECT_EQ(logCount(value.bound), 1) << logText();
            // Putting the corner back also renews the report, as the next value for the same
            // attribute is expected to be logged again.
            setFloat(m_node, corner.name, corner.putBack);
            EXPECT_EQ(drawOnce().data[corner.offset], corner.putBack);
        }
    // The limit itself draws.
    setFloat(m_node, "us", -256.0f);
    setFloat(m_node, "ue", 256.0f);
    const QuadRecorder::Quad& quad = drawOnce();
    EXPECT_EQ(quad.data[0], -256.0f);
    EXPECT_EQ(quad.data[4], 256.0f);
}

// The production's title over a sky, from the harbour scene in data/, at
// the time it is fully shown.
class DisplayCreditFrame : public mivoGLAppTestFixture
{
protected:
    void SetUp() override
    {
        mivoGLAppTestFixture::SetUp();
        mivoProductionData::installCacheFolders();
        // The node types are registered before the test loads the scene script that names them.
        m_app.pipeline()->registerEngineNodeTypes();
    }
    void TearDown() override
    {
        // The nodes are removed before the base fixture takes its own set-up down.
        m_scene.clear();
        mivoGLAppTestFixture::TearDown();
    }

    mivoNodeContainer m_scene;
};

TEST_F(DisplayCreditFrame, TheTitleMultipliesTheFrame)
{
    mivoStatus status;
    m_scene.load(status, "mivo/harbour/harbour.pa");
    ASSERT_TRUE(status.ok()) << logText();
    m_scene.setTime(2.0f);
    mivoDisplayCreditNode* title = nullptr;
    for (mivoDependencyNode* node : m_scene.nodesOfType(mivoDisplayCreditNode::kTypeId))
        if (node->name() == "titleCredit")
            title = static_cast<mivoDisplayCreditNode*>(node);
    ASSERT_NE(title, nullptr);

    constexpr int32_t kFrameWidth = 480;
    constexpr int32_t kFrameHeight = 270;
    mivoTextureHolder target;
    target.createRenderTarget(status, kFrameWidth, kFrameHeight, UNCOMPRESSED_BYTES, 4, "titleFrame", false);
    renderer().setRenderTargets(status, mivoRenderTargetSet(&target, nullptr, nullptr, 0));
    renderer().setViewport(0, 0, kFrameWidth, kFrameHeight);
    // The title multiplies what is already there, so the frame needs a colour: on black the
    // product would be black whatever the title drew.
    renderer().setClearColor(0.55f, 0.7f, 0.9f, 1.0f);
    renderer().clear(1);
    title->drawLocator(nullptr);
    const mivoGoldenFrame::Frame frame = mivoGoldenFrame::readBack(renderer(), kFrameWidth, kFrameHeight);
    // Unbinds the target, a local of this test, before it is destroyed.
    renderer().setRenderTargets(status, mivoRenderTargetSet());
    EXPECT_TRUE(mivoGoldenFrame::matches(frame, "displayCredit"));
    EXPECT_EQ(logText().find("ERROR"), std::string::npos) << logText();
}
} // namespace
