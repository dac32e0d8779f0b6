/*
 * Checks a node that draws a chosen region of an image as a quad over the whole viewport. One
 * fixture gives the node a recording renderer, so that tests can inspect the vertices, the render
 * state at the moment of drawing and the defines for its programs without a graphics context. The
 * other draws on real OpenGL: it writes a small picture to disk, feeds it through a file texture
 * node into the clip node, and compares the resulting frame with a stored one and with a pixel
 * worked out by hand.
 */
#include "nodes/demo/mivoClipImageNode.h"

#include "core/mivoDigest.h"
#include "core/mivoMatrix.h"
#include "graph/mivoNodeContainer.h"
#include "media/mivoDDSImage.h"
#include "media/mivoImageLoaders.h"
#include "media/mivoImageManager.h"
#include "nodes/textures/mivo2DFileTextureNode.h"
#include "render/mivoRenderTargetSet.h"
#include "render/mivoTextureHolder.h"
#include "tests/nodes/demo/mivoDemoTestNodes.h"
#include "tests/nodes/demo/mivoQuadRecorder.h"
#include "tests/support/mivoAuthoredShaders.h"
#include "tests/support/mivoGLTestFixture.h"
#include "tests/support/mivoGoldenFrame.h"
#include "tests/support/mivoTestApp.h"
#include "tests/support/mivoTestDirectory.h"

#include <array>
#include <cmath>
#include <filesystem>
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
        // Null if the node's shader is not the test kind, so tests that use it assert on it first.
        m_shader = dynamic_cast<mivoTestShader*>(m_node->shader());
    }
    ~ClipImageNode() override
    {
        // The nodes go while the renderer is still attached. The application is declared before
        // the renderer and outlives it, so its pointer has to be taken back here.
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

    // The region's two corners: (us, vs) lands on the lower left of the viewport and (ue, ve) on
    // the upper right. The third case has vs above ve, which must pass through as a vertical flip
    // and not be sorted.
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
        // Emptied before each draw, so that a size of one means exactly one quad per
        // drawLocator().
        m_renderer.recorder.quads.clear();
        m_node->drawLocator(nullptr);
        ASSERT_EQ(m_renderer.recorder.quads.size(), 1u);
        const QuadRecorder::Quad& quad = m_renderer.recorder.quads[0];
        EXPECT_EQ(quad.format, 17u);
        // Two blocks, not interleaved: first the four texture coordinates, then the four
        // positions, both running counterclockwise from the lower left in the same order. Values
        // are copied without arithmetic, so exact comparison works.
        const std::vector<float> expected = {test.us, test.vs, 0, 1, test.ue, test.vs, 0, 1, test.ue, test.ve, 0, 1,
                                             test.us, test.ve, 0, 1, -1,      -1,      0, 1, 1,       -1,      0, 1,
                                             1,       1,       0, 1, -1,      1,       0, 1};
        EXPECT_EQ(quad.data, expected) << test.us << " " << test.ue;
    }
    // One entry after three draws: the shader is loaded once and then reused.
    EXPECT_EQ(m_shader->loaded, (std::vector<std::string>{"shaders/clipImage.cg"}));
}

TEST_F(ClipImageNode, DrawStateByWriteDepth)
{
    ASSERT_NE(m_shader, nullptr);
    m_shader->addProgramPass(1, 2, 1);
    // The projection expected during the draw. X and y keep a scale of 1, so the corners at -1 and
    // 1 meet the viewport's edges; only depth is scaled.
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
    // Without depth writing the mask loses its lowest bit, 31 becoming 30, and the depth function
    // is -1. With it, both equal the values the renderer holds between draws.
    for (const Case& test : {Case{0, -1, 30}, Case{1, 515, 31}})
    {
        setInt(m_node, "wd", test.writeDepth);
        m_renderer.recorder.quads.clear();
        m_node->drawLocator(nullptr);
        ASSERT_EQ(m_renderer.recorder.quads.size(), 1u);
        // The state as it was when the quad was drawn. The renderer's own state, checked further
        // down, has already been restored by then.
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
        // The quad was drawn with 770 here, so -1 shows that the blend factors were put back as
        // well.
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
            // Of the four combinations just one is true, so a define leaking into the vertex
            // program or into a node without depth writing is caught.
            const bool expected = writeDepth == 1 && kind == 1;
            EXPECT_EQ(defines.find("WRITE_DEPTH = 1; ") != std::string::npos, expected) << writeDepth << " " << kind;
        }
    }
}

// The production's clip program over a frame, on real OpenGL: the picture
// of a file texture times the node's colour, blended by its alpha.
class ClipImageFrame : public mivoGLAppTestFixture
{
protected:
    // Four texels across and down make cells of 16 x 8 pixels for the whole picture, and 32 x 16
    // for its middle four.
    static constexpr int32_t kFrameWidth = 64;
    static constexpr int32_t kFrameHeight = 32;

    void SetUp() override
    {
        mivoGLAppTestFixture::SetUp();
        std::filesystem::create_directories("mivo/texturesWIN32");
        registerImageLoaders();
        m_app.pipeline()->setCurrentScene(&m_scene);
    }
    void TearDown() override
    {
        // The pipeline lets go of the scene before it is emptied, and the base class comes last
        // because the application is still needed until then.
        m_app.pipeline()->setCurrentScene(nullptr);
        m_scene.clear();
        mivoImageManager::clearLoaders();
        mivoGLAppTestFixture::TearDown();
    }

    mivoNodeContainer m_scene;
};

// Mid-fade ("alph" 0.5) in a warm colour over a blue-grey frame, once with
// the whole picture and once with its middle quarter stretched over the
// view. The picture is 4 x 4 texels, sampled nearest, texel (x, y) of
// colour (80 x, 80 y, 200): the whole shows sixteen cells, the middle four.
TEST_F(ClipImageFrame, AFadingPictureInItsColourAndRegionOverTheFrame)
{
    // The picture is stored under the digest of its name, while the texture node below is given
    // the plain name.
    mivoDDSImage picture("mivo/texturesWIN32/" + md5DigestOfString("textures/cells.dds").toHexString());
    picture.allocate(4, 4, 1, 3, UNCOMPRESSED_BYTES, false, 1);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
        {
            // Rows follow each other without padding, three bytes a texel: texel (2, 1) starts at
            // byte (1 * 4 + 2) * 3 = 18. The largest component, 80 * 3 = 240, still fits a byte.
            uint8_t* texel = picture.levelData(0, 0) + (y * 4 + x) * 3;
            texel[0] = static_cast<uint8_t>(80 * x);
            texel[1] = static_cast<uint8_t>(80 * y);
            texel[2] = 200;
        }
    picture.saveImage();

    // The programs' bindings name the nodes by their ids.
    auto* file = new mivo2DFileTextureNode("cells", &m_scene);
    file->setId(1);
    m_scene.add(file);
    setString(file, "fn", "textures/cells.dds");
    setInt(file, "cm", 0);
    setInt(file, "min", 4);
    setInt(file, "mag", 4);
    setFloat(file, "ts", 1.0f);
    setFloat(file, "tt", 1.0f);
    auto* clip = new mivoClipImageNode("fade", &m_scene);
    clip->setId(2);
    m_scene.add(clip);
    mivoStatus status;
    for (const char* channel : {"r", "g", "b"})
    {
        // Connects the texture's outputs "osr", "osg" and "osb" to the clip node's inputs "aimgr",
        // "aimgg" and "aimgb".
        file->findAttribute(std::string("os") + channel)
            .connect(status, clip->findAttribute(std::string("aimg") + channel));
        ASSERT_TRUE(status.ok()) << channel;
    }
    setFloat(clip, "colr", 1.0f);
    setFloat(clip, "colg", 0.8f);
    setFloat(clip, "colb", 0.6f);
    setFloat(clip, "alph", 0.5f);
    ASSERT_TRUE(mivoAuthoredShaders::author(clip, "", "sp", "clipImage.cg"));

    // For the whole picture the corner texel is (0, 0, 200): blue gives 200 * 0.6 * 0.5 = 60 plus
    // half the frame's 102, so 111. For the region it is texel (1, 1), (80, 80, 200): red gives 80
    // * 0.5 = 40 plus half of 51, about 66.
    const struct
    {
        const char* golden;
        float us, vs, ue, ve;
        // The lower left pixel: half the colour times the texel, half the frame.
        std::array<int, 3> lowerLeft;
    } rows[] = {{"clipImageMidFade", 0.0f, 0.0f, 1.0f, 1.0f, {26, 39, 111}},
                {"clipImageRegion", 0.25f, 0.25f, 0.75f, 0.75f, {66, 71, 111}}};
    mivoTextureHolder target;
    target.createRenderTarget(status, kFrameWidth, kFrameHeight, UNCOMPRESSED_BYTES, 4, "clipFrame", false);
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.golden);
        setFloat(clip, "us", row.us);
        setFloat(clip, "vs", row.vs);
        setFloat(clip, "ue", row.ue);
        setFloat(clip, "ve", row.ve);
        renderer().setRenderTargets(status, mivoRenderTargetSet(&target, nullptr, nullptr, 0));
        renderer().setViewport(0, 0, kFrameWidth, kFrameHeight);
        // Cleared for each row, since the picture is blended and would otherwise mix with the
        // previous row's result.
        renderer().setClearColor(0.2f, 0.3f, 0.4f, 1.0f);
        renderer().clear(1);
        clip->drawLocator(nullptr);
        const mivoGoldenFrame::Frame frame = mivoGoldenFrame::readBack(renderer(), kFrameWidth, kFrameHeight);
        renderer().setRenderTargets(status, mivoRenderTargetSet());
        EXPECT_TRUE(mivoGoldenFrame::matches(frame, row.golden));
        // Pixel (2, 2), four bytes a pixel. It lies well inside the corner cell in both rows, away
        // from the cell edges.
        const uint8_t* pixel = &frame.rgba[(size_t(2) * kFrameWidth + 2) * 4];
        // The tolerance absorbs rounding in the blend. Alpha is left out.
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(pixel[c], row.lowerLeft[c], 3) << "channel " << c;
    }
    EXPECT_EQ(logText().find("ERROR"), std::string::npos) << logText();
}

TEST_F(ClipImageNode, DissolvePowerIsTheReciprocalLevel)
{
    // The power is 1 / level, so a default of 4 means a default level of 0.25. A level of 0 yields
    // infinity by floating-point division and is not treated as an error.
    EXPECT_EQ(getFloat(m_node, "dslvp"), 4.0f);
    setFloat(m_node, "dslvl", 0.5f);
    EXPECT_EQ(getFloat(m_node, "dslvp"), 2.0f);
    setFloat(m_node, "dslvl", 0.0f);
    EXPECT_TRUE(std::isinf(getFloat(m_node, "dslvp")));
}
} // namespace
