#include "nodes/demo/mivoTimeLineDisplayNode.h"

#include "core/mivoDigest.h"
#include "core/mivoLog.h"
#include "graph/mivoNodeContainer.h"
#include "media/mivoPNGImage.h"
#include "nodes/demo/mivoControllerNode.h"
#include "nodes/demo/mivoCreditNotifierNode.h"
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
#include "tests/support/mivoGLDrawing.h"
#include "tests/support/mivoGLTestFixture.h"
#include "tests/support/mivoGoldenFrame.h"
#include "tests/support/mivoProductionData.h"
#include "tests/support/mivoTestDirectory.h"

#include <algorithm>
#include <cstdlib>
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

// The read-outs' characters that the display's font lacks are named when the
// font is loaded, once, with the node and the font's file.
TEST_F(TimeLineDisplay, TheReadOutsCharactersTheFontLacksAreNamedOnce)
{
    // Every digit and the colon but the 7.
    writeFile("fonts.fdes", "100 50 10\n0 0 0 5 5\n1 0 0 5 5\n2 0 0 5 5\n3 0 0 5 5\n4 0 0 5 5\n5 0 0 5 5\n"
                            "6 0 0 5 5\n8 0 0 5 5\n9 0 0 5 5\n: 0 0 5 5\n");
    m_scene.clear();
    m_display = new mivoTimeLineDisplayNode("clock", &m_scene);
    m_scene.add(m_display);
    ASSERT_TRUE(mivoTimeLineDisplayNode::font().isLoaded());
    mivoLogFlush();
    EXPECT_EQ(logCount("WARNING: characters the font has no glyph for are drawn as gaps: U+0037 (7) in the time "
                       "read-outs of node clock with font description .//fonts.fdes<br>"),
              1)
        << logText();
    EXPECT_EQ(logCount("drawn as gaps"), 1) << logText();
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
        m_app.at = 108000;
        m_app.end = 216000;
        m_renderer.recorder.quads.clear();
        m_display->draw(nullptr);
        const auto& quads = m_renderer.recorder.quads;
        ASSERT_EQ(quads.size(), c.quads);
        if (quads.empty())
            continue;
        // The bottom band ends 135 f up, the top band begins 135 f down.
        EXPECT_FLOAT_EQ(quads[0].data[9], 135.0f * c.transition);
        EXPECT_FLOAT_EQ(quads[1].data[1], 1080.0f - 135.0f * c.transition);
        // The fill runs half the bar at half the timeline's end, its texture too.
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

TEST(PanelFade, RisesHoldsAndFalls)
{
    const std::pair<int32_t, float> table[] = {{-5, 0.0f},    {0, 0.0f},    {1000, 0.5f}, {1999, 0.9995f},
                                               {2000, 1.0f},  {8000, 1.0f}, {9000, 0.5f}, {9999, 0.0005f},
                                               {10000, 0.0f}, {12000, 0.0f}};
    for (const auto& [a, fade] : table)
        EXPECT_FLOAT_EQ(mivoTimeLineDisplayNode::panelFade(a, 6000), fade) << a;
    EXPECT_FLOAT_EQ(mivoTimeLineDisplayNode::panelFade(4000, 3000), 1.0f);
    EXPECT_FLOAT_EQ(mivoTimeLineDisplayNode::panelFade(6000, 3000), 0.5f);
}

// The greetings panel's phases on a clock of our own.
class GreetingsPanel : public TimeLineDisplay
{
protected:
    static int64_t clock() { return s_now; }

    void SetUp() override
    {
        TimeLineDisplay::SetUp();
        mivoTimeLineDisplayNode::resetPhotoAndPanel();
        mivoTimeLineDisplayNode::setClock(&clock);
        s_now = 50000;
    }
    void TearDown() override
    {
        mivoTimeLineDisplayNode::setClock(nullptr);
        mivoTimeLineDisplayNode::resetPhotoAndPanel();
        TimeLineDisplay::TearDown();
    }

    struct Phase
    {
        int din, dout, col, dvis;
        size_t quads;
    };
    // Draws at `at` ms of the clock and reads the outputs.
    Phase drawAt(int64_t at)
    {
        s_now = at;
        m_renderer.recorder.quads.clear();
        m_display->draw(nullptr);
        setInt(m_display, "t", ++m_tick);
        return {intOf(m_display, "din"), intOf(m_display, "dout"), intOf(m_display, "col"), intOf(m_display, "dvis"),
                m_renderer.recorder.quads.size()};
    }
    static void expectPhase(const Phase& got, const Phase& want)
    {
        EXPECT_EQ(got.din, want.din);
        EXPECT_EQ(got.dout, want.dout);
        EXPECT_EQ(got.col, want.col);
        EXPECT_EQ(got.dvis, want.dvis);
        EXPECT_EQ(got.quads, want.quads);
    }

    static inline int64_t s_now = 0;
    int32_t m_tick = 0;
};

TEST_F(GreetingsPanel, ACollectedCreditIsAnnouncedFadingInHoldingAndFadingOut)
{
    mivoDemoProgress& progress = mivoDemoProgress::instance();
    EXPECT_EQ(drawAt(1000).quads, 0u);
    progress.collectedCredits[2] = 1;
    progress.lastCollectedCredit = 2;
    mivoTimeLineDisplayNode::announceNewCredit();
    const int64_t start = 2000;
    // Two passes a draw while the panel shows; nothing at opacity 0.
    const std::pair<int64_t, Phase> table[] = {
        {0, {1, 0, 0, 0, 0}},    {1000, {1, 0, 0, 0, 2}},  {1999, {1, 0, 0, 0, 2}},  {2000, {0, 0, 1, 1, 2}},
        {4999, {0, 0, 1, 1, 2}}, {5000, {0, 0, 0, 1, 2}},  {8000, {0, 0, 0, 1, 2}},  {8001, {0, 1, 0, 1, 2}},
        {9999, {0, 1, 0, 1, 2}}, {10000, {0, 0, 0, 0, 0}}, {12000, {0, 0, 0, 0, 0}},
    };
    for (const auto& [e, phase] : table)
    {
        SCOPED_TRACE(e);
        expectPhase(drawAt(start + e), phase);
    }
    EXPECT_FALSE(progress.newCredit);
    // The panel's square and its blending.
    drawAt(start + 20000);
    mivoTimeLineDisplayNode::announceNewCredit();
    drawAt(start + 20000);
    drawAt(start + 21000);
    const auto& quads = m_renderer.recorder.quads;
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_EQ(quads[0].format, 17u);
    EXPECT_FLOAT_EQ(quads[0].data[16], 555.0f);
    EXPECT_FLOAT_EQ(quads[0].data[17], 135.0f);
    EXPECT_FLOAT_EQ(quads[0].data[16 + 8], 1365.0f);
    EXPECT_FLOAT_EQ(quads[0].data[16 + 9], 945.0f);
    EXPECT_EQ(quads[1].state.srcBlendFactor, 770);
    EXPECT_EQ(quads[1].state.destBlendFactor, 771);
    EXPECT_EQ(quads[1].state.depthFunction, -1);
}

TEST_F(GreetingsPanel, RequestsAndCreditsDuringTheOtherPhases)
{
    mivoDemoProgress& progress = mivoDemoProgress::instance();
    // "dg" held while hidden keeps the panel at the start of its fade-in.
    setInt(m_display, "dg", 1);
    expectPhase(drawAt(1000), {1, 0, 0, 0, 0});
    expectPhase(drawAt(1500), {1, 0, 0, 0, 0});
    setInt(m_display, "dg", 0);
    expectPhase(drawAt(2500), {1, 0, 0, 0, 2});
    expectPhase(drawAt(3500), {0, 0, 0, 1, 2});
    // A credit found while the panel is held restarts the hold at 2 s: its
    // cell shows at once and the panel stays 8 s more.
    mivoTimeLineDisplayNode::announceNewCredit();
    expectPhase(drawAt(6000), {0, 0, 1, 1, 2});
    expectPhase(drawAt(8999), {0, 0, 1, 1, 2});
    expectPhase(drawAt(9000), {0, 0, 0, 1, 2});
    expectPhase(drawAt(12000), {0, 0, 0, 1, 2});
    // One draw of "dg" while held fades the panel out over two seconds.
    setInt(m_display, "dg", 1);
    expectPhase(drawAt(13000), {0, 1, 0, 1, 2});
    setInt(m_display, "dg", 0);
    expectPhase(drawAt(14999), {0, 1, 0, 1, 2});
    expectPhase(drawAt(15000), {0, 0, 0, 0, 0});
    // A credit found while the panel fades out waits for it to be hidden,
    // then fades it in anew.
    setInt(m_display, "dg", 1);
    drawAt(20000);
    setInt(m_display, "dg", 0);
    drawAt(22000);
    setInt(m_display, "dg", 1);
    expectPhase(drawAt(23000), {0, 1, 0, 1, 2});
    setInt(m_display, "dg", 0);
    mivoTimeLineDisplayNode::announceNewCredit();
    expectPhase(drawAt(24000), {0, 1, 0, 1, 2});
    expectPhase(drawAt(25000), {0, 0, 0, 0, 0});
    expectPhase(drawAt(25016), {1, 0, 0, 0, 0});
    expectPhase(drawAt(27016), {0, 0, 1, 1, 2});
    // The restart hides the panel at once.
    progress.restart();
    expectPhase(drawAt(27100), {0, 0, 0, 0, 0});
}

TEST_F(GreetingsPanel, EveryCreditCollectedUnlocksHidden)
{
    mivoDemoProgress& progress = mivoDemoProgress::instance();
    for (size_t i = 0; i < 10; ++i)
    {
        setInt(m_display, "t", int32_t(i) + 100);
        EXPECT_EQ(intOf(m_display, "df"), 0);
        progress.collectedCredits[i] = 1;
    }
    setInt(m_display, "t", 200);
    EXPECT_EQ(intOf(m_display, "df"), 1);
    EXPECT_EQ(progress.hiddenUnlocked, 1);
    progress.restart();
    EXPECT_EQ(progress.hiddenUnlocked, 1);
}

// Photo mode: the request darkens the frame under the camera icon, the next
// draw writes the photo and the darkening fades out over two seconds.
TEST_F(GreetingsPanel, PhotoRequestCaptureAndFlash)
{
    setInt(m_display, "ms", 1);
    drawAt(1000);
    EXPECT_TRUE(mivoTimeLineDisplayNode::photoRequested());
    const auto& quads = m_renderer.recorder.quads;
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_EQ(quads[0].format, 1u);
    EXPECT_FLOAT_EQ(quads[0].data[8], 1920.0f);
    EXPECT_FLOAT_EQ(quads[0].data[9], 1080.0f);
    EXPECT_EQ(quads[1].format, 17u);
    EXPECT_FLOAT_EQ(quads[1].data[16], 895.0f);
    EXPECT_FLOAT_EQ(quads[1].data[17], 490.0f);
    EXPECT_FLOAT_EQ(quads[1].data[16 + 8], 1025.0f);
    EXPECT_FLOAT_EQ(quads[1].data[16 + 9], 590.0f);

    setInt(m_display, "ms", 0);
    drawAt(1016);
    EXPECT_FALSE(mivoTimeLineDisplayNode::photoRequested());
    EXPECT_TRUE(mivoTimeLineDisplayNode::flashActive());
    EXPECT_EQ(quads.size(), 1u);
    EXPECT_EQ(drawAt(2016).quads, 1u);
    EXPECT_EQ(drawAt(3016).quads, 1u);
    EXPECT_EQ(drawAt(3017).quads, 0u);
    EXPECT_FALSE(mivoTimeLineDisplayNode::flashActive());
}

// A key's trigger stays set for as long as the key is held: every draw
// while it is set writes the picture the previous draw asked for and asks
// again, keeping the screen dark; once it is 0 the last request is written
// and the flash runs.
TEST_F(GreetingsPanel, AHeldTriggerWritesThePictureAtEveryDraw)
{
    const std::string written = std::string("photo written: ") + mivoTimeLineDisplayNode::photoFileName();
    const int before = logCount(written);
    setInt(m_display, "ms", 1);
    EXPECT_EQ(drawAt(1000).quads, 2u);
    EXPECT_EQ(logCount(written), before);
    EXPECT_EQ(drawAt(1016).quads, 2u) << "a new request, not the flash";
    EXPECT_EQ(logCount(written), before + 1);
    drawAt(1032);
    EXPECT_EQ(logCount(written), before + 2);
    EXPECT_TRUE(mivoTimeLineDisplayNode::photoRequested());
    EXPECT_FALSE(mivoTimeLineDisplayNode::flashActive());
    setInt(m_display, "ms", 0);
    EXPECT_EQ(drawAt(1048).quads, 1u);
    EXPECT_EQ(logCount(written), before + 3);
    EXPECT_FALSE(mivoTimeLineDisplayNode::photoRequested());
    EXPECT_TRUE(mivoTimeLineDisplayNode::flashActive());
}

// A photo that could not be written (here a folder stands where the file
// would go) is reported as an error with its cause, never as written; the
// flash runs as after any capture.
TEST_F(GreetingsPanel, APhotoThatCouldNotBeWrittenIsNotReportedAsWritten)
{
    std::filesystem::create_directory(mivoTimeLineDisplayNode::photoFileName());
    const std::string written = std::string("photo written: ") + mivoTimeLineDisplayNode::photoFileName();
    setInt(m_display, "ms", 1);
    drawAt(1000);
    setInt(m_display, "ms", 0);
    drawAt(1016);
    EXPECT_TRUE(mivoTimeLineDisplayNode::flashActive());
    EXPECT_EQ(logCount(written), 0) << logText();
    EXPECT_EQ(logCount(std::string("ERROR: photo not written: ") + mivoTimeLineDisplayNode::photoFileName() +
                       ": Is a directory"),
              1)
        << logText();
    EXPECT_TRUE(std::filesystem::is_directory(mivoTimeLineDisplayNode::photoFileName()));
}

// The overlay over a paused frame, on the real programs and pictures of the
// production. The time-line bar and the total time are the current
// timeline's end, whatever it is.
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
    // The bar is the timeline's length: filled to 123456 of 216000 ms, with
    // the total 03:36:000.
    m_app.at = 123456;
    m_app.end = 216000;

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

// Over a scene whose credit is still to be collected, the pause overlay's
// TRIANGLE button (the way to the greetings) pulses at the hint node's "pti"
// rate; once the credit is collected it stays lit. A quarter turn of the
// pulse lies between the two pending frames, so that one of them shows the
// button at half its light or less, wherever the pulse's phase began.
TEST_F(PauseOverlayFrame, TheTriangleButtonPulsesWhileTheScenesCreditIsToBeCollected)
{
    auto* hint = new mivoHintNode("hints", &m_scene);
    m_scene.add(hint);
    setFloat(hint, "pti", 1.0f);
    auto* controller = new mivoControllerNode("pad", &m_scene);
    m_scene.add(controller);
    addDynamicString(controller, "is0", "pad1.TRIANGLE");
    auto* notifier = new mivoCreditNotifierNode("credit", &m_scene);
    m_scene.add(notifier);
    setInt(notifier, "cn", 4);
    auto* display = new mivoTimeLineDisplayNode("display", &m_scene);
    m_scene.add(display);
    m_app.paused = true;
    m_app.transition = 1.0f;
    m_app.at = 60000;

    mivoTextureHolder target;
    mivoStatus status;
    target.createRenderTarget(status, kFrameWidth, kFrameHeight, UNCOMPRESSED_BYTES, 4, "creditFrame", false);
    ASSERT_TRUE(status.ok());
    const auto frameAt = [&](int64_t now)
    {
        s_now = now;
        mivoStatus bound;
        renderer().setRenderTargets(bound, mivoRenderTargetSet(&target, nullptr, nullptr, 0));
        renderer().setViewport(0, 0, kFrameWidth, kFrameHeight);
        renderer().setClearColor(0.1f, 0.1f, 0.1f, 1.0f);
        renderer().clear(1);
        display->draw(nullptr);
        std::vector<uint8_t> rgba = mivoGoldenFrame::readBack(renderer(), kFrameWidth, kFrameHeight).rgba;
        renderer().setRenderTargets(bound, mivoRenderTargetSet());
        return rgba;
    };
    // The most any channel of a pixel differs between two frames.
    const auto farthest = [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
    {
        int most = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            if (i % 4 != 3)
                most = std::max(most, std::abs(int(a[i]) - int(b[i])));
        return most;
    };

    std::vector<int>& collected = mivoDemoProgress::instance().collectedCredits;
    ASSERT_GT(collected.size(), 4u);
    collected[4] = 1;
    const std::vector<uint8_t> lit = frameAt(1000);
    collected[4] = 0;
    const std::vector<uint8_t> pending = frameAt(1250);
    const std::vector<uint8_t> quarterTurnLater = frameAt(1500);
    collected[4] = 1;
    EXPECT_EQ(farthest(frameAt(1750), lit), 0) << "nothing else moves with the clock";
    EXPECT_GT(std::max(farthest(pending, lit), farthest(quarterTurnLater, lit)), 40)
        << "the button did not pulse for the credit to be collected";
    EXPECT_EQ(logText().find("ERROR"), std::string::npos) << logText();
}

// The panel a second after its newly collected credit's cell began to light,
// over a frame, with three credits found before.
TEST_F(PauseOverlayFrame, TheGreetingsPanelLightsTheNewCredit)
{
    mivoTimeLineDisplayNode::resetPhotoAndPanel();
    auto* display = new mivoTimeLineDisplayNode("display", &m_scene);
    m_scene.add(display);
    mivoDemoProgress& progress = mivoDemoProgress::instance();
    for (size_t credit : {0u, 5u, 6u, 3u})
        progress.collectedCredits[credit] = 1;
    progress.lastCollectedCredit = 3;
    mivoTimeLineDisplayNode::announceNewCredit();

    mivoTextureHolder target;
    mivoStatus status;
    target.createRenderTarget(status, kFrameWidth, kFrameHeight, UNCOMPRESSED_BYTES, 4, "greetedFrame", false);
    renderer().setRenderTargets(status, mivoRenderTargetSet(&target, nullptr, nullptr, 0));
    renderer().setViewport(0, 0, kFrameWidth, kFrameHeight);
    renderer().setClearColor(0.3f, 0.45f, 0.6f, 1.0f);
    renderer().clear(1);
    display->draw(nullptr);
    s_now += 4000;
    display->draw(nullptr);
    const mivoGoldenFrame::Frame frame = mivoGoldenFrame::readBack(renderer(), kFrameWidth, kFrameHeight);
    renderer().setRenderTargets(status, mivoRenderTargetSet());
    EXPECT_TRUE(mivoGoldenFrame::matches(frame, "greetingsPanel"));
    EXPECT_EQ(logText().find("ERROR"), std::string::npos) << logText();
    mivoTimeLineDisplayNode::resetPhotoAndPanel();
}

// The photo of a half-float frame of the size each quality renders: a
// 1920 x 1080 RGB PNG, top row first, whose pixels are the frame's, scaled.
TEST_F(PauseOverlayFrame, ThePhotoIsTheFrameAtEveryQuality)
{
    mivoTimeLineDisplayNode::resetPhotoAndPanel();
    auto* display = new mivoTimeLineDisplayNode("display", &m_scene);
    m_scene.add(display);
    const std::string photo = mivoTimeLineDisplayNode::photoFileName();
    EXPECT_EQ(photo, "dupa.png");
    const std::pair<int32_t, int32_t> sizes[] = {{800, 450}, {1280, 720}, {1920, 1080}};
    for (const auto& [width, height] : sizes)
    {
        SCOPED_TRACE(width);
        std::filesystem::remove(photo);
        mivoTextureHolder target;
        mivoStatus status;
        target.createRenderTarget(status, width, height, UNCOMPRESSED_FLOAT16, 4, "frame", false);
        renderer().setRenderTargets(status, mivoRenderTargetSet(&target, nullptr, nullptr, 0));
        // Blue below right, green below left, red above.
        const auto picture = [&]
        {
            mivoGLDrawing::plainState(renderer(), width, height);
            renderer().setClearColor(0.1f, 0.2f, 0.8f, 1.0f);
            renderer().clear(1);
            mivoGLDrawing::quad(renderer(), -1.0f, 0.0f, 1.0f, 1.0f, {0.9f, 0.1f, 0.1f, 1.0f});
            mivoGLDrawing::quad(renderer(), -1.0f, -1.0f, 0.0f, 0.0f, {0.1f, 0.7f, 0.2f, 1.0f});
        };
        picture();
        setInt(display, "ms", 1);
        display->draw(nullptr);
        EXPECT_FALSE(std::filesystem::exists(photo));
        picture();
        setInt(display, "ms", 0);
        display->draw(nullptr);
        EXPECT_FALSE(mivoTimeLineDisplayNode::photoRequested());
        EXPECT_TRUE(mivoTimeLineDisplayNode::flashActive());
        // The frame as it was captured: the picture again, without the flash.
        picture();
        std::vector<uint8_t> frame(size_t(width) * size_t(height) * 4);
        renderer().readPixels(status, 0, 0, width, height, frame.data(), frame.size(), mivoRenderer::kPixelsAsBGRA8);
        ASSERT_TRUE(status.ok());
        renderer().setRenderTargets(status, mivoRenderTargetSet());

        mivoPNGImage image(photo);
        ASSERT_NE(image.loadImage(), nullptr);
        ASSERT_EQ(image.width(), 1920u);
        ASSERT_EQ(image.height(), 1080u);
        ASSERT_EQ(image.componentCount(), 3);
        const uint8_t* rgb = image.levelData(0, 0);
        // Away from the colour edges the photo shows what the frame shows;
        // at full size, everywhere.
        const int32_t step = width == 1920 ? 1 : 37;
        int32_t compared = 0;
        for (int32_t y = 3; y < 1077; y += step)
            for (int32_t x = 3; x < 1917; x += step)
            {
                if (width != 1920 && (std::abs(x - 960) < 8 || std::abs(y - 540) < 8))
                    continue;
                const size_t source = (size_t(y * height / 1080) * size_t(width) + size_t(x * width / 1920)) * 4;
                const uint8_t* got = rgb + (size_t(y) * 1920 + size_t(x)) * 3;
                // Rows bottom first; the frame's bytes are B, G, R, A.
                for (int c = 0; c < 3; ++c)
                    if (std::abs(int(got[c]) - int(frame[source + 2 - c])) > 1)
                    {
                        ADD_FAILURE() << "pixel " << x << ", " << y << " channel " << c << ": " << int(got[c])
                                      << " for " << int(frame[source + 2 - c]);
                        return;
                    }
                ++compared;
            }
        EXPECT_GT(compared, 1000);
        // The top row of the picture is red, the bottom row blue and green.
        const uint8_t* top = rgb + (size_t(1079) * 1920 + 100) * 3;
        const uint8_t* bottom = rgb + size_t(100) * 3;
        EXPECT_GT(top[0], 200);
        EXPECT_GT(bottom[1], 150);
    }
    EXPECT_EQ(logText().find("ERROR"), std::string::npos) << logText();
    std::filesystem::remove(photo);
    mivoTimeLineDisplayNode::resetPhotoAndPanel();
}

// Without a camera as the main view the photo is of the current target,
// here the window itself: its picture, scaled to 1920 x 1080.
TEST_F(PauseOverlayFrame, WithoutACameraThePhotoIsOfTheWindow)
{
    mivoTimeLineDisplayNode::resetPhotoAndPanel();
    auto* display = new mivoTimeLineDisplayNode("display", &m_scene);
    m_scene.add(display);
    const std::string photo = mivoTimeLineDisplayNode::photoFileName();
    std::filesystem::remove(photo);
    m_app.window()->setSize(kWidth, kHeight);
    mivoStatus status;
    renderer().setRenderTargets(status, mivoRenderTargetSet());
    // Red above, green below left, blue below right.
    const auto picture = [&]
    {
        mivoGLDrawing::plainState(renderer(), kWidth, kHeight);
        renderer().setClearColor(0.1f, 0.2f, 0.8f, 1.0f);
        renderer().clear(1);
        mivoGLDrawing::quad(renderer(), -1.0f, 0.0f, 1.0f, 1.0f, {0.9f, 0.1f, 0.1f, 1.0f});
        mivoGLDrawing::quad(renderer(), -1.0f, -1.0f, 0.0f, 0.0f, {0.1f, 0.7f, 0.2f, 1.0f});
    };
    picture();
    setInt(display, "ms", 1);
    display->draw(nullptr);
    picture();
    setInt(display, "ms", 0);
    display->draw(nullptr);
    EXPECT_EQ(logCount("photo written: " + photo), 1) << logText();

    mivoPNGImage image(photo);
    ASSERT_NE(image.loadImage(), nullptr);
    ASSERT_EQ(image.width(), 1920u);
    ASSERT_EQ(image.height(), 1080u);
    const uint8_t* rgb = image.levelData(0, 0);
    // Rows as the picture reads them, bottom first.
    const struct
    {
        int32_t x, y;
        std::array<int, 3> expected;
    } points[] = {
        {480, 800, {230, 26, 26}}, {1440, 800, {230, 26, 26}}, {480, 200, {26, 179, 51}}, {1440, 200, {26, 51, 204}}};
    for (const auto& point : points)
    {
        const uint8_t* got = rgb + (size_t(point.y) * 1920 + size_t(point.x)) * 3;
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(got[c], point.expected[c], 2) << point.x << ", " << point.y << " channel " << c;
    }
    EXPECT_EQ(logText().find("ERROR"), std::string::npos) << logText();
    std::filesystem::remove(photo);
    mivoTimeLineDisplayNode::resetPhotoAndPanel();
}
} // namespace
