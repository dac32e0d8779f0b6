#include "nodes/textures/mivo2DRenderableTextureNode.h"

#include "app/mivoPreviewPipeline.h"
#include "graph/mivoNodeContainer.h"
#include "render/mivoShadingProgramContainer.h"
#include "render/mivoTextureHolder.h"
#include "tests/support/mivoFakeViewNode.h"
#include "tests/support/mivoGLTestFixture.h"
#include "tests/support/mivoTestNodes.h"
#include "tests/support/mivoTestShader.h"

#include <cmath>

namespace
{
// Holds one source and one texture node. The scene has both nodes, so the two pointers are valid
// only from makeNodes() to the next m_scene.clear().
class RenderableTexture : public mivoGLAppTestFixture
{
protected:
    void SetUp() override
    {
        mivoGLAppTestFixture::SetUp();
        makeNodes();
    }

    // Also called in the middle of a test, to give a table's next case nodes with default
    // attributes, no connection and an empty list of renders.
    void makeNodes()
    {
        m_scene.clear();
        m_source = new mivoFakeViewNode("source", &m_scene);
        m_scene.add(m_source);
        m_texture = new mivo2DRenderableTextureNode("color", &m_scene);
        m_scene.add(m_texture);
    }

    void TearDown() override
    {
        m_scene.clear();
        mivoGLAppTestFixture::TearDown();
    }

    // A failed assertion leaves only this helper, so the test goes on with an unconnected node.
    void connectSource(const std::string& plug)
    {
        mivoStatus status;
        m_source->findAttribute(plug).connect(status, m_texture->findAttribute("is"));
        ASSERT_TRUE(status.ok());
    }

    void setInt(const std::string& name, int32_t value)
    {
        mivoStatus status;
        const mivoAttributeHandle plug = m_texture->findAttribute(name);
        plug.setInt(status, value);
        plug.propagateDirty();
    }

    mivoTextureHolder* pull() { return m_texture->findAttribute("os").texture(); }

    mivoNodeContainer m_scene;
    mivoFakeViewNode* m_source = nullptr;
    mivo2DRenderableTextureNode* m_texture = nullptr;
};

// At "texw" 1920 and the default height, quality 0 gives 800 x 450, quality 1 gives 1280 x 720 and
// quality 2 the full size. A width of 1280 is kept as it is even at quality 0, and so is the size
// behind a plug without the quality rule.
TEST_F(RenderableTexture, TheSourcePlugChoosesTheTarget)
{
    const struct
    {
        const char* plug;
        int32_t quality;
        int32_t textureWidth;
        int32_t width;
        int32_t height;
        int32_t format;
        int32_t components;
        bool multisample;
        int32_t minification;
        const char* renderedLayer; // null: nothing rendered
    } cases[] = {
        {"os", 0, 1920, 800, 450, 4, 4, true, 3, "rl"},
        {"os", 1, 1920, 1280, 720, 4, 4, true, 3, "rl"},
        {"os", 2, 1920, 1920, 1080, 4, 4, true, 3, "rl"},
        {"os", 0, 1280, 1280, 1080, 4, 4, true, 3, "rl"},
        {"ct2", 0, 1920, 1920, 1080, 4, 4, false, 3, "rl2"},
        {"ods", 0, 1920, 1920, 1080, 7, 1, false, 3, nullptr}, // not a camera: no quality rule
        {"dt2", 1, 1920, 1920, 1080, 7, 1, false, 3, nullptr},
        {"opps", 0, 1920, 800, 450, 4, 4, true, 4, nullptr},
        {"olds", 0, 1920, 1920, 1080, 4, 4, false, 3, ""},
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE(std::string(item.plug) + " at quality " + std::to_string(item.quality));
        makeNodes();
        // The settings belong to the app and outlive makeNodes(), so every case sets its own
        // quality.
        m_app.pipeline()->settings().quality = item.quality;
        m_source->renderedPass = std::string(item.plug) == "olds" ? 2 : 1;
        setInt("texw", item.textureWidth);
        setInt("mag", 4);
        connectSource(item.plug);

        mivoTextureHolder* holder = pull();
        ASSERT_EQ(holder, m_texture->holder());
        EXPECT_EQ(holder->width(), item.width);
        EXPECT_EQ(holder->height(), item.height);
        EXPECT_EQ(holder->textureFormat(), item.format);
        EXPECT_EQ(holder->textureComponents(), item.components);
        EXPECT_EQ(holder->isMultisample(), item.multisample);
        EXPECT_EQ(holder->samplerState3(), item.minification);
        EXPECT_EQ(holder->samplerState4(), 3); // linear, whatever "mag" says
        if (item.renderedLayer)
        {
            // Fatal, because the next lines read the first render.
            ASSERT_EQ(m_source->renders.size(), 1u);
            EXPECT_EQ(m_source->renders[0].layer, item.renderedLayer);
            EXPECT_TRUE(m_source->renders[0].ownViewCurrent);
        }
        else
        {
            EXPECT_TRUE(m_source->renders.empty());
        }
    }
}

// The holder itself is still returned; it just has no texture, and the source is not asked to
// render.
TEST_F(RenderableTexture, AnUnknownPlugMakesNoTarget)
{
    connectSource("xyz");
    EXPECT_EQ(pull()->texture(), nullptr);
    EXPECT_TRUE(m_source->renders.empty());
}

// Without a source the quality has no say in the size, and "mag" is taken over as set, unlike in
// the connected cases above.
TEST_F(RenderableTexture, WithoutASourceAPlainTargetOfItsOwnSize)
{
    for (const int32_t quality : {0, 1, 2})
    {
        SCOPED_TRACE(quality);
        m_app.pipeline()->settings().quality = quality;
        setInt("mag", 4);
        mivoTextureHolder* holder = pull();
        EXPECT_EQ(holder->width(), 1920);
        EXPECT_EQ(holder->height(), 1080);
        EXPECT_EQ(holder->textureFormat(), 1);
        EXPECT_FALSE(holder->isMultisample());
        EXPECT_EQ(holder->samplerState3(), 3);
        EXPECT_EQ(holder->samplerState4(), 4);
        EXPECT_EQ(holder->pictureRegion[3], 1.0f);
    }
}

// A target is made up to the texels of 4096 x 3072 (a production may render
// its scene at 4096 x 2160); past them the size is refused. The depth plug
// renders nothing, which keeps the large target cheap.
TEST_F(RenderableTexture, TargetsUpToTheTexelsOf4096By3072AreMade)
{
    // 4096 x 3072 is 12,582,912 texels. One row more is 4096 texels too many, and the message
    // gives the height that would still fit the width.
    const struct
    {
        int32_t width;
        int32_t height;
        const char* refusal; // null: made
    } cases[] = {
        {4096, 3072, nullptr},
        {4096, 3073, "\"texh\" 3073 is above its limit 3072; refused"},
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE(std::to_string(item.width) + "x" + std::to_string(item.height));
        makeNodes();
        clearLog();
        connectSource("ods");
        // A small target comes first, so that a refused size has an earlier one to fall back on:
        // the holder must then still be 16 x 16.
        setInt("texw", 16);
        setInt("texh", 16);
        ASSERT_EQ(pull()->width(), 16);
        setInt("texw", item.width);
        setInt("texh", item.height);
        const mivoTextureHolder* holder = pull();
        EXPECT_EQ(holder->width(), item.refusal ? 16 : item.width);
        EXPECT_EQ(holder->height(), item.refusal ? 16 : item.height);
        // A size that is made must not log any refusal, so there the bare word is counted and
        // expected 0 times.
        EXPECT_EQ(logCount(item.refusal ? item.refusal : "refused"), item.refusal ? 1 : 0) << logText();
        // The nodes let go of the large target before the purge, so that it does not stay around
        // for the next case.
        m_scene.clear();
        renderer().purgeUnusedResources();
    }
}

// A margin of 90 at the top and bottom leaves 1080 - 180 = 900 rows. The region holds x, y, width
// and height as fractions of the target.
TEST_F(RenderableTexture, ThePictureRegionIsTheSourcesViewport)
{
    m_source->margin = 90;
    connectSource("os");
    const mivoTextureHolder* holder = pull();
    EXPECT_EQ(holder->pictureRegion[0], 0.0f);
    EXPECT_EQ(holder->pictureRegion[1], 90.0f / 1080.0f);
    EXPECT_EQ(holder->pictureRegion[2], 1.0f);
    EXPECT_EQ(holder->pictureRegion[3], 900.0f / 1080.0f);
}

TEST_F(RenderableTexture, EveryFrameRendersAgainOnceMarkedDirty)
{
    connectSource("os");
    pull();
    // The second pull finds the output clean and must not render the source again.
    pull();
    EXPECT_EQ(m_source->renders.size(), 1u);
    m_texture->findAttribute("is").propagateDirty();
    pull();
    EXPECT_EQ(m_source->renders.size(), 2u);
}

// The picture takes the full width of the scaled window. In 1280 x 1024 it is 1280 * 9 / 16 = 720
// high, which leaves (1024 - 720) / 2 = 152 below it. In 2560 x 1080 it would be 1440 high, so
// only 1080 / 1440 = 0.75 of its rows fit, from 0.125 to 0.875. Halves are cut off: 607.5 becomes
// 607 and 656.5 becomes 656.
TEST_F(RenderableTexture, DrawToScreenLetterboxesOrCrops)
{
    connectSource("os");
    const struct
    {
        int32_t width;
        int32_t height;
        float scale;
        int32_t x, y, w, h;
        float t0, t1; // the rows of the picture shown
    } cases[] = {
        {1280, 1024, 1.0f, 0, 152, 1280, 720, 0.0f, 1.0f},     // wider picture: bars above and below
        {2560, 1080, 1.0f, 0, 0, 2560, 1080, 0.125f, 0.875f},  // narrower: the whole window, cropped
        {1280, 720, 0.5f, 320, 180, 640, 360, 0.0f, 1.0f},     // half the window, centred
        {1080, 1920, 1.0f, 0, 656, 1080, 607, 0.0f, 1.0f},     // upright window: wide bars
        {3840, 1080, 0.5f, 960, 270, 1920, 540, 0.25f, 0.75f}, // cropped within the region
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE(std::to_string(item.width) + "x" + std::to_string(item.height));
        // A viewport that fits no case, so that the values read afterwards can only come from
        // drawToScreen().
        renderer().setViewport(1, 2, 3, 4);
        m_texture->drawToScreen(item.width, item.height, item.scale);
        const mivoRenderState& state = renderer().renderState();
        EXPECT_EQ(state.viewportX, item.x);
        EXPECT_EQ(state.viewportY, item.y);
        EXPECT_EQ(state.viewportWidth, item.w);
        EXPECT_EQ(state.viewportHeight, item.h);

        // placeOnScreen() is asked for the same case directly, since the render state shows the
        // viewport but not the rows of the picture that were used.
        mivo2DRenderableTextureNode::ScreenPlacement placement;
        ASSERT_TRUE(mivo2DRenderableTextureNode::placeOnScreen(item.width, item.height, item.scale, 1920, 1080, 1920,
                                                               1080, placement));
        EXPECT_EQ(placement.x, item.x);
        EXPECT_EQ(placement.y, item.y);
        EXPECT_EQ(placement.width, item.w);
        EXPECT_EQ(placement.height, item.h);
        EXPECT_FLOAT_EQ(placement.s1, 1.0f);
        EXPECT_FLOAT_EQ(placement.t0, item.t0);
        EXPECT_FLOAT_EQ(placement.t1, item.t1);
    }
}

TEST_F(RenderableTexture, DrawToScreenOfNothingDrawsNothing)
{
    // No source: the error, and the renderer untouched.
    renderer().setViewport(1, 2, 3, 4);
    m_texture->drawToScreen(640, 480, 1.0f);
    EXPECT_EQ(logCount("ERROR: no camera"), 1);

    // A minimised window or an empty texture leaves no region to draw into:
    // the frame is not even rendered.
    connectSource("os");
    // One size is zero in each entry: the window's height, its width, then the texture's height.
    // The first entry names the array type that the other two are converted to.
    for (const auto& [width, height, textureHeight] : {std::array{640, 0, 1080}, {0, 480, 1080}, {640, 480, 0}})
    {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + ", texh " + std::to_string(textureHeight));
        setInt("texh", textureHeight);
        m_texture->drawToScreen(width, height, 1.0f);
        // Still the 3 set at the start of the test, so the viewport was not touched.
        EXPECT_EQ(renderer().renderState().viewportWidth, 3);
        EXPECT_TRUE(m_source->renders.empty());
    }
    // Only the missing source is an error; the three empty sizes return without logging one.
    EXPECT_EQ(logCount("ERROR:"), 1);
}

TEST_F(RenderableTexture, SamplingCodeOfTheOutput)
{
    // The player's containers name no samplers: the lookup reads "tex2D(,C.xy)".
    mivoTestBaseNode surface("surface");
    mivoTestShader shader(&surface, "sp");
    // Each call needs a pass number of its own: it adds a new pass to the shader, and the code
    // returned is then that of a fresh fragment program.
    const auto generate = [&](int32_t pass, uint8_t inlineFlag)
    {
        mivoShadingProgramContainer* fragment = shader.addProgramPass(pass, pass + 1, 0)->program(1);
        mivoStatus status;
        m_texture->generateOutputCode(status, m_texture->findAttribute("os"), fragment, inlineFlag);
        EXPECT_TRUE(status.ok());
        return fragment->code();
    };

    // Into a new float4, after the vertex value it reads.
    const std::string requested = generate(1, 0);
    EXPECT_NE(requested.find("texCoord0 ="), std::string::npos) << requested;
    EXPECT_NE(requested.find("=tex2D(,texCoord0.xy);\n"), std::string::npos) << requested;
    // Inline, the lookup itself is the value: no statement of its own.
    EXPECT_EQ(generate(3, 1).find("tex2D"), std::string::npos);
    // "tct" 8 reads texCoord0 without asking for it; tiling never applies.
    setInt("tct", 8);
    setInt("ts", 4);
    const std::string unrequested = generate(5, 0);
    EXPECT_EQ(unrequested.find("texCoord0 ="), std::string::npos) << unrequested;
    EXPECT_NE(unrequested.find("=tex2D(,texCoord0.xy);\n"), std::string::npos) << unrequested;
}
} // namespace
