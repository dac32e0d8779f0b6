#include "nodes/demo/mivoTimeLineDisplayNode.h"

#include "core/mivoDigest.h"
#include "graph/mivoNodeContainer.h"
#include "nodes/demo/mivoControllerNode.h"
#include "nodes/demo/mivoDemoProgress.h"
#include "nodes/demo/mivoHintNode.h"
#include "nodes/demo/mivoPadHints.h"
#include "render/mivoRenderTargetSet.h"
#include "render/mivoTextResource.h"
#include "render/mivoTextureHolder.h"
#include "render/opengl/mivoOpenGLRenderer.h"
#include "tests/nodes/demo/mivoDemoTestNodes.h"
#include "tests/nodes/demo/mivoQuadRecorder.h"
#include "tests/support/mivoFakeDemoServices.h"
#include "tests/support/mivoGLTestFixture.h"
#include "tests/support/mivoGoldenFrame.h"
#include "tests/support/mivoProductionData.h"
#include "tests/support/mivoTestDirectory.h"

#include <filesystem>

namespace
{
int32_t intOf(mivoDependencyNode* node, const std::string& name)
{
    mivoStatus status;
    int32_t value = -1;
    node->findAttribute(name).getInt(status, value);
    return value;
}

class TimeLineDisplay : public mivoTestFixture
{
protected:
    void SetUp() override
    {
        mivoDemoProgress::instance().clear();
        m_app.setRenderer(&m_renderer);
        m_display = new mivoTimeLineDisplayNode("display", &m_scene);
        m_scene.add(m_display);
    }
    void TearDown() override
    {
        m_scene.clear();
        m_app.setRenderer(nullptr);
        mivoDemoProgress::instance().clear();
    }

    mivoFakeDemoServices m_app;
    QuadRenderer m_renderer;
    mivoNodeContainer m_scene;
    mivoTimeLineDisplayNode* m_display = nullptr;
};

TEST_F(TimeLineDisplay, TheTimeTextFillsEveryFieldWithLeadingZeros)
{
    const std::pair<int32_t, const char*> table[] = {
        {0, "00:00:000"},      {1, "00:00:001"},      {61001, "01:01:001"},
        {410000, "06:50:000"}, {599999, "09:59:999"}, {6000000, "100:00:000"},
    };
    for (const auto& [ms, text] : table)
        EXPECT_EQ(mivoTimeLineDisplayNode::timeText(ms), text) << ms;
}

TEST_F(TimeLineDisplay, TheTypeNamesItsPicturesByTheDigestsOfTheirExactPaths)
{
    const std::vector<std::string>& paths = mivoTimeLineDisplayNode::picturePaths();
    ASSERT_EQ(paths.size(), 18u);
    EXPECT_EQ(paths[0], "/textures/buttons/greetings.jpg");
    EXPECT_EQ(paths[7], "textures/buttons/BAR_SIGIL1.jpg");
    EXPECT_EQ(paths[8], "textures/buttons/ICON_SIGIL1.jpg");
    EXPECT_EQ(paths[16], "textures/buttons/ICON_SIGIL5.jpg");
    EXPECT_EQ(paths[17], "textures/fonts.jpg");
    // The leading "/" is part of what is digested.
    EXPECT_NE(md5DigestOfString(paths[0]).toHexString(),
              md5DigestOfString("textures/buttons/greetings.jpg").toHexString());
    EXPECT_EQ(mivoTimeLineDisplayNode::shaderNames(),
              (std::vector<std::string>{"hint", "timeLineDisplay", "greetings", "greetings2", "bar"}));
    for (const std::string& path : paths)
        EXPECT_NE(mivoTimeLineDisplayNode::picture(path), nullptr) << path;
    // Ten credits, once, however often the type starts again.
    EXPECT_EQ(mivoDemoProgress::instance().collectedCredits.size(), 10u);
    m_scene.clear();
    m_display = new mivoTimeLineDisplayNode("again", &m_scene);
    m_scene.add(m_display);
    EXPECT_EQ(mivoDemoProgress::instance().collectedCredits.size(), 10u);
}

TEST_F(TimeLineDisplay, OutputsReportThePanelFlagsAndTheCredits)
{
    mivoDemoProgress& progress = mivoDemoProgress::instance();
    struct Case
    {
        const char* name;
        mivoCreditBarFlags flags;
        std::vector<int> credits;
        int din, dout, col, dvis, dr, df;
    };
    const Case cases[] = {
        {"nothing", {}, std::vector<int>(10, 0), 0, 0, 0, 0, 0, 0},
        {"fading in", {true, false, false}, std::vector<int>(10, 0), 1, 0, 0, 0, 0, 0},
        {"fading out", {true, false, true}, std::vector<int>(10, 0), 0, 1, 0, 1, 0, 0},
        {"new credit shown", {false, true, true}, {0, 1, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 0, 1, 1, 1, 0},
        {"a credit marked 2 is not one", {}, {2, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 0, 0, 0, 0, 0},
        {"every credit", {}, std::vector<int>(10, 1), 0, 0, 0, 0, 1, 1},
    };
    int32_t tick = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        progress.creditBarFlags = c.flags;
        progress.collectedCredits = c.credits;
        progress.hiddenUnlocked = 0;
        setInt(m_display, "t", ++tick);
        EXPECT_EQ(intOf(m_display, "din"), c.din);
        EXPECT_EQ(intOf(m_display, "dout"), c.dout);
        EXPECT_EQ(intOf(m_display, "col"), c.col);
        EXPECT_EQ(intOf(m_display, "dvis"), c.dvis);
        EXPECT_EQ(intOf(m_display, "dr"), c.dr);
        EXPECT_EQ(intOf(m_display, "df"), c.df);
        EXPECT_EQ(progress.hiddenUnlocked, c.df);
        EXPECT_EQ(intOf(m_display, "msout"), 1);
    }
}

TEST_F(TimeLineDisplay, TheOverlayShowsOnlyWhilePausedOrLoadingAndSlidesWithThePause)
{
    mivoDemoProgress::instance().rsLatches = {1, 1, 0, 0, 0, 0};
    struct Case
    {
        const char* name;
        bool paused, loading;
        float transition;
        size_t quads;
    };
    // Bands 2, bars 2 + section bar and fill 2, icons 5, and the read-outs'
    // glyphs (none without a font), then the primary, TRIANGLE, SELECT and
    // SQUARE buttons when the hint tables exist (not here).
    const Case cases[] = {
        {"playing", false, false, 1.0f, 0},
        {"paused", true, false, 1.0f, 29},
        {"half-way", true, false, 0.5f, 29},
        {"loading", false, true, 0.0f, 29},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_app.paused = c.paused;
        m_app.loading = c.loading;
        m_app.transition = c.transition;
        m_app.at = 205000;
        m_renderer.recorder.quads.clear();
        m_display->draw(nullptr);
        const auto& quads = m_renderer.recorder.quads;
        ASSERT_EQ(quads.size(), c.quads);
        if (quads.empty())
            continue;
        // The bottom band ends 135 f up, the top band begins 135 f down.
        EXPECT_FLOAT_EQ(quads[0].data[9], 135.0f * c.transition);
        EXPECT_FLOAT_EQ(quads[1].data[1], 1080.0f - 135.0f * c.transition);
        // The fill runs half the bar at half the bar's length, its texture too.
        const auto& fill = quads[4];
        EXPECT_FLOAT_EQ(fill.data[16 + 4], 1219.0f + 220.0f);
        EXPECT_FLOAT_EQ(fill.data[4], 0.5f);
        EXPECT_FLOAT_EQ(fill.data[17], 102.0f + 135.0f * (c.transition - 1.0f));
    }
}

TEST_F(TimeLineDisplay, GathersTheScenesPadButtonsInUseAtEveryDraw)
{
    QuadRenderer renderer;
    auto* hint = new mivoHintNode("hints", &m_scene);
    m_scene.add(hint);
    auto* controller = new mivoControllerNode("pad", &m_scene);
    m_scene.add(controller);
    addDynamicString(controller, "is0", "pad1.CROSS");
    addDynamicString(controller, "is1", "pad1.L1");
    addDynamicInt(controller, "es1", 0);
    addDynamicString(controller, "is2", "pad1.START");
    m_display->draw(nullptr);
    EXPECT_EQ(m_display->buttonsInUse(), (std::set<std::string>{"CROSS"}));
    EXPECT_EQ(mivoDemoProgress::instance().padHintSet, (std::set<std::string>{"CROSS"}));
}

// The overlay over a paused frame, on the real programs and pictures of the
// production.
class PauseOverlayFrame : public mivoGLTestFixture
{
protected:
    static constexpr int32_t kFrameWidth = 960;
    static constexpr int32_t kFrameHeight = 540;

    static int64_t clock() { return s_now; }

    void SetUp() override
    {
        mivoGLTestFixture::SetUp();
        mivoDemoProgress::instance().clear();
        mivoProductionData::installCacheFolders();
        m_app.pipeline()->registerEngineNodeTypes();
        m_app.pipeline()->settings().quality = 0;
        m_app.setRenderer(createRenderer());
        s_now = 1000;
        mivoTimeLineDisplayNode::setClock(&clock);
    }
    void TearDown() override
    {
        m_scene.clear();
        mivoTimeLineDisplayNode::setClock(nullptr);
        m_app.setRenderer(nullptr);
        mivoDemoProgress::instance().clear();
        mivoGLTestFixture::TearDown();
    }

    mivoOpenGLRenderer& renderer() { return *m_renderer; }

    static inline int64_t s_now = 0;
    mivoFakeDemoServices m_app;
    mivoNodeContainer m_scene;
};

TEST_F(PauseOverlayFrame, BandsBarsIconsTimesAndPadHintsOverThePausedPicture)
{
    auto* hint = new mivoHintNode("hints", &m_scene);
    m_scene.add(hint);
    setFloat(hint, "psc1", 1.0f);
    auto* controller = new mivoControllerNode("pad", &m_scene);
    m_scene.add(controller);
    addDynamicString(controller, "is0", "pad1.CROSS");
    addDynamicString(controller, "is1", "pad1.SHAKE_X");
    addDynamicString(controller, "is2", "pad1.ANALOG_LEFT_X");
    auto* display = new mivoTimeLineDisplayNode("display", &m_scene);
    m_scene.add(display);
    setFloat(display, "sp", 0.4f);
    ASSERT_TRUE(mivoTimeLineDisplayNode::font().isLoaded());

    mivoDemoProgress& progress = mivoDemoProgress::instance();
    progress.rsLatches = {1, 1, 1, 0, 0, 0};
    m_app.paused = true;
    m_app.transition = 1.0f;
    m_app.at = 123456;

    mivoTextureHolder target;
    mivoStatus status;
    target.createRenderTarget(status, kFrameWidth, kFrameHeight, UNCOMPRESSED_BYTES, 4, "pausedFrame", false);
    ASSERT_TRUE(status.ok());
    renderer().setRenderTargets(status, mivoRenderTargetSet(&target, nullptr, nullptr, 0));
    renderer().setViewport(0, 0, kFrameWidth, kFrameHeight);
    // The paused picture: a dusk sky.
    renderer().setClearColor(0.55f, 0.35f, 0.3f, 1.0f);
    renderer().clear(1);
    // Two draws 200 ms apart: the SHAKE hint pulses and jitters by the clock.
    display->draw(nullptr);
    renderer().clear(1);
    s_now += 200;
    display->draw(nullptr);
    const mivoGoldenFrame::Frame frame = mivoGoldenFrame::readBack(renderer(), kFrameWidth, kFrameHeight);
    renderer().setRenderTargets(status, mivoRenderTargetSet());
    EXPECT_TRUE(mivoGoldenFrame::matches(frame, "pauseOverlay"));
    EXPECT_EQ(logText().find("ERROR"), std::string::npos) << logText();
}
} // namespace
