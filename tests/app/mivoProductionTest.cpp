// The player with the sample production of the data folder: loading behind
// the loader scene, the timeline played to its end, the pictures it shows,
// and the ways initialisation fails.

#include "app/mivoBaseApp.h"
#include "app/mivoEditorTimeLine.h"
#include "app/mivoNodeContainerScenes.h"
#include "app/mivoPreviewPipeline.h"
#include "app/mivoShellClock.h"
#include "app/mivoWin32App.h"
#include "app/mivoWin32Window.h"
#include "app/mivoWinMain.h"
#include "core/mivoLog.h"
#include "core/mivoToolRunner.h"
#include "graph/mivoNodeContainer.h"
#include "nodes/demo/mivoDemoProgress.h"
#include "platform/mivoPlatformQuitSignal.h"
#include "render/mivoResourceCounts.h"
#include "tests/support/mivoMessageBoxRecorder.h"
#include "tests/support/mivoProductionData.h"
#include "tests/support/mivoQuitSignalWatch.h"
#include "tests/support/mivoSoundData.h"
#include "tests/support/mivoTestApp.h"
#include "tests/support/mivoTestDirectory.h"

#include <GL/gl.h>
#include <SDL.h>
#include <algorithm>
#include <array>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <unistd.h>
#include <utility>

namespace
{
namespace fs = std::filesystem;
using Pixel = std::array<int, 3>;

// Copies the sample production's files into `folder` of the working directory.
void copyProduction(const fs::path& folder = ".")
{
    fs::copy(mivoProductionData::dataFolder(), folder,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

// An unattended run: a 4:3 window, so the 16:9 picture is letterboxed.
const char* const kSettings = "windowed 1 width 320 height 240 displayPanel 0 noMusic 1 benchmark 1 quality 0 "
                              "loop 0 scriptFileName script.pss";

// A clock that moves 200 ms at each reading: the production plays through in
// a few hundred frames, whatever the machine's speed.
int32_t s_clock = 0;
int32_t steppingClock()
{
    return s_clock += 200;
}

// The same a second at each reading, for a run to the end that looks at
// the run as a whole rather than at its frames: every scene is still played.
int32_t wholeRunClock()
{
    return s_clock += 1000;
}

class PlayerRun : public mivoTestFixture
{
protected:
    void SetUp() override
    {
        s_clock = 0;
        setShellClockSource(steppingClock);
    }
    void TearDown() override { setShellClockSource(nullptr); }

    // The boxes the run showed, after WinMain returned `status` and left nothing behind.
    const std::vector<mivoMessageBoxRecorder::Box>& run(int status = 0)
    {
        EXPECT_EQ(WinMain(), status);
        EXPECT_EQ(mivoBaseApp::instance(), nullptr);
        return m_boxes.boxes;
    }

    // The reason, given before the general message, is the line that names
    // the timeline script's file and line unless told otherwise.
    void expectInitialisationFailure(const std::string& reason = " in timeline script script.pss line ")
    {
        // The shell learns of the failure.
        const auto& boxes = run(1);
        // No benchmark result follows a production that never played.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_TRUE(boxes[0].owned);
        EXPECT_EQ(boxes[0].caption, "Error");
        EXPECT_EQ(boxes[0].text, "Initialization failed!\n Check mivoLog.html for details.");
        const std::string log = logText();
        const size_t failed = log.find("ERROR: failed to unserialize script file!<br>");
        ASSERT_NE(failed, std::string::npos) << log;
        EXPECT_LT(failed, log.find(": closing filesystem!<br>"));
        // The script's line and the reason come first.
        const size_t line = log.find(reason);
        ASSERT_NE(line, std::string::npos) << log;
        EXPECT_LT(line, failed);
        EXPECT_EQ(logCount("Total loading time"), 0);
    }

    mivoMessageBoxRecorder m_boxes;
};

TEST_F(PlayerRun, PlaysTheSampleProductionFromItsPackToTheEnd)
{
    // Packed as ./play packs it, settings file and all; those settings would
    // play without a benchmark result in a 160 x 120 window.
    copyProduction("production");
    writeFile("production/mivo.ini", "windowed 1 width 160 height 120 displayPanel 0 noMusic 1 benchmark 0 quality 0");
    const fs::path tool = MIVO_PACK_TOOL_PATH;
    ASSERT_TRUE(runToolAndWait((tool.parent_path().string() + "/").c_str(), tool.filename().c_str(),
                               {"build", "production", "demo.pack"}));
    fs::remove_all("production");
    writeFile("mivo.ini", kSettings);
    // The music lies beside the pack, where ./play composes it.
    writeFile("mivo/music/composer_-_glass_harbour.mp3", mivoMakeSilentMp3(40, 48000, true));
    setShellClockSource(wholeRunClock);

    const auto& boxes = run();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "BENCHMARK INFO");
    std::smatch count;
    ASSERT_TRUE(std::regex_match(boxes[0].text, count, std::regex("([0-9]+) frames were rendered\n"))) << boxes[0].text;
    EXPECT_GT(std::stoi(count[1]), 0);

    const std::string log = logText();
    // The only errors are the start-up's (this machine has no install path of
    // the plug-in), the only warnings say the settings and the pack are read
    // from the folder; the scenes' meshes give back every mesh buffer they
    // loaded before the teardown looks for leftovers.
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
    {
        const bool error = line.find(" ERROR: ") != std::string::npos;
        EXPECT_TRUE(!error || line.find("RegistryUtils::ReadString error") != std::string::npos ||
                    line.find("No such file or directory") != std::string::npos)
            << line;
        const bool warning = line.find(" WARNING: ") != std::string::npos;
        EXPECT_TRUE(!warning || line.find("using file from local directory: ./mivo.ini<br>") != std::string::npos ||
                    line.find("using file from local directory: ./demo.pack<br>") != std::string::npos)
            << line;
    }
    EXPECT_EQ(logCount("mesh buffer has not been deleted!"), 0);
    // Only the settings come from the folder, whenever the mount ends; the
    // production comes from the pack.
    EXPECT_EQ(logCount("WARNING: using file from local directory: ./mivo.ini<br>"), 1) << log;
    EXPECT_EQ(logCount("using file from local directory: ./mivo/"), 0) << log;
    EXPECT_EQ(logCount("using file from local directory: ./script.pss"), 0) << log;
    size_t at = 0;
    for (const char* line :
         {"Scene: mivo/harbour/harbour.pa loaded in: ", "Scene: mivo/harbour/harbour.pa precompiled in: ",
          "Scene: mivo/lighthouse/lighthouse.pa loaded in: ", "Scene: mivo/lighthouse/lighthouse.pa precompiled in: ",
          "Total loading time: ", "Total precompiling time: ", "closing filesystem!"})
    {
        const size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << log;
        at = found;
    }
}

// A script that cannot be opened, missing or a folder, is named with the line
// of mivo.ini that names it, after the line that gives the cause, and
// nothing speaks of its text.
TEST_F(PlayerRun, AScriptThatCannotBeOpenedFailsTheInitialisation)
{
    struct Case
    {
        std::string settings;
        bool folder;
        const char* cause;
        const char* reason;
    };
    const Case cases[] = {
        {kSettings, false, "ERROR: file not found: ./script.pss<br>",
         "ERROR: timeline script script.pss of scriptFileName in settings file mivo.ini line 1 cannot be "
         "opened<br>"},
        {std::string(kSettings) + "\r\nscriptFileName scirpt.pss", false, "ERROR: file not found: ./scirpt.pss<br>",
         "ERROR: timeline script scirpt.pss of scriptFileName in settings file mivo.ini line 2 cannot be opened<br>"},
        // The default name has no line.
        {"windowed 1 width 320 height 240 displayPanel 0 noMusic 1 benchmark 1 quality 0", false,
         "ERROR: file not found: ./script.pss<br>", "ERROR: timeline script script.pss cannot be opened<br>"},
        // It is there: only its kind keeps it from being read.
        {kSettings, true, "ERROR: file not found: ./script.pss: ",
         "ERROR: timeline script script.pss of scriptFileName in settings file mivo.ini line 1 cannot be "
         "opened<br>"},
    };
    copyProduction();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.settings + (c.folder ? " (a folder)" : ""));
        fs::remove_all("script.pss");
        if (c.folder)
            fs::create_directory("script.pss");
        clearLog();
        m_boxes.boxes.clear();
        writeFile("mivo.ini", c.settings);
        expectInitialisationFailure(c.reason);
        const std::string log = logText();
        EXPECT_LT(log.find(c.cause), log.find(c.reason)) << log;
        EXPECT_EQ(logCount(" in timeline script "), 0) << log;
        EXPECT_EQ(logCount("does not exist"), 0) << log;
    }
}

TEST_F(PlayerRun, AScriptThatEndsEarlyFailsTheInitialisation)
{
    copyProduction();
    writeFile("mivo.ini", kSettings);
    const std::string script = readFile("script.pss");
    writeFile("script.pss", script.substr(0, script.find("playScene")));
    expectInitialisationFailure();
    // The scenes it named were loaded before the text ran out.
    EXPECT_EQ(logCount("Scene: mivo/lighthouse/lighthouse.pa precompiled in: "), 1);
}

TEST_F(PlayerRun, ASceneWithoutItsCompanionFailsTheInitialisation)
{
    copyProduction();
    writeFile("mivo.ini", kSettings);
    fs::remove("mivo/lighthouse/lighthouse.pb");
    expectInitialisationFailure();
    EXPECT_EQ(logCount("ERROR: binary file doesn't exist: mivo/lighthouse/lighthouse.pb"), 1) << logText();
}

TEST_F(PlayerRun, ASceneWithoutItsScriptFailsTheInitialisation)
{
    copyProduction();
    writeFile("mivo.ini", kSettings);
    fs::remove("mivo/harbour/harbour.pa");
    expectInitialisationFailure();
    EXPECT_EQ(logCount("ERROR: ascii file doesn't exist: mivo/harbour/harbour.pa"), 1) << logText();
}

TEST_F(PlayerRun, ASceneThatExitsWhileLoadingEndsTheRunAfterLoading)
{
    copyProduction();
    writeFile("mivo.ini", kSettings);
    const std::string scene = readFile("mivo/harbour/harbour.pa");
    writeFile("mivo/harbour/harbour.pa", scene + "exitDemo;\n");

    const auto& boxes = run();
    // Loading ran to its end under the loader scene; the exit came after.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "BENCHMARK INFO");
    const std::string log = logText();
    const size_t loaded = log.find("Total loading time: ");
    ASSERT_NE(loaded, std::string::npos) << log;
    EXPECT_LT(loaded, log.find(": closing filesystem!<br>"));
    EXPECT_EQ(logCount("failed to unserialize script file!"), 0);
}

// A stepping clock that raises SIGTERM once the production has played 5 s.
int32_t terminatingClock()
{
    s_clock += 20;
    const mivoBaseApp* app = mivoBaseApp::instance();
    const mivoPreviewPipeline* pipeline = app ? app->pipeline() : nullptr;
    if (pipeline && !app->window()->loading() && pipeline->timeLine()->timeLineAt >= 5000 &&
        mivoPlatformQuitSignal() == 0)
        std::raise(SIGTERM);
    return s_clock;
}

// Frames shown once a signal has come.
int s_framesAfterSignal = 0;
void countFrameAfterSignal(mivoWin32Window&)
{
    if (mivoPlatformQuitSignal() != 0)
        ++s_framesAfterSignal;
}

TEST_F(PlayerRun, SigtermWhilePlayingEndsTheRunAsTheCloseBoxDoes)
{
    copyProduction();
    writeFile("mivo.ini", kSettings);
    mivoQuitSignalWatch watch;
    setShellClockSource(terminatingClock);
    s_framesAfterSignal = 0;
    mivoWin32Window::setPresentObserver(countFrameAfterSignal);

    // No benchmark result: the run was ended, not played to its end.
    EXPECT_TRUE(run(0).empty());
    mivoWin32Window::setPresentObserver(nullptr);
    EXPECT_EQ(mivoPlatformQuitSignal(), SIGTERM);
    // The frame the signal came in is finished and shown; none follows it.
    EXPECT_EQ(s_framesAfterSignal, 1);
    const std::string log = logText();
    EXPECT_NE(log.find("Total loading time: "), std::string::npos) << log;
    EXPECT_EQ(logCount("closing filesystem!"), 1);
}

// A run asked to end while it loads: a stepping clock raises SIGTERM at its
// first reading once the log holds a given line, noting the shading
// programs alive then and the most seen at any later reading.
class PlayerStop : public PlayerRun
{
protected:
    static int32_t quittingClock()
    {
        s_clock += 20;
        const int32_t programs = mivoResourceCounts::live(mivoResourceKind::shader);
        if (s_raised)
            s_mostProgramsAfter = std::max(s_mostProgramsAfter, programs);
        else if (logCount(s_signalAfter) == 1)
        {
            s_raised = true;
            s_programsAtSignal = s_mostProgramsAfter = programs;
            std::raise(SIGTERM);
        }
        return s_clock;
    }

    // Plays the production with SIGTERM raised once the log holds
    // `signalAfter`; the run ends at once and in order, loading stopped at
    // the statement `stoppedAt` names, and nothing compiled or failed from
    // the signal on: a stop is not an error. Returns the log.
    std::string runStoppedAfter(const char* signalAfter, const std::string& stoppedAt)
    {
        copyProduction();
        writeFile("mivo.ini", kSettings);
        // The music lies where ./play composes it: its scenes' nodes find it.
        writeFile("mivo/music/composer_-_glass_harbour.mp3", mivoMakeSilentMp3(40, 48000, true));
        mivoQuitSignalWatch watch;
        s_raised = false;
        s_signalAfter = signalAfter;
        setShellClockSource(quittingClock);

        // No box: neither the failure's nor the benchmark's.
        EXPECT_TRUE(run(0).empty());
        EXPECT_EQ(mivoPlatformQuitSignal(), SIGTERM);
        EXPECT_TRUE(s_raised);
        EXPECT_GT(s_programsAtSignal, 0) << "the loader scene's programs";
        EXPECT_EQ(s_mostProgramsAfter, s_programsAtSignal) << "no program is compiled once the player is asked to end";
        const std::string log = logText();
        const size_t stopped = log.find(
            ": loading stopped, the program was asked to end in timeline script script.pss " + stoppedAt + "<br>");
        EXPECT_NE(stopped, std::string::npos) << log;
        EXPECT_LT(stopped, log.find(": closing filesystem!<br>"));
        EXPECT_EQ(logCount("closing filesystem!"), 1);
        EXPECT_EQ(logCount("Total loading time"), 0);
        EXPECT_EQ(logCount("failed to unserialize script file!"), 0);
        // Nothing failed from the signal on: no program refused under way,
        // no link reported as failed, and a teardown that found everything
        // whole.
        const size_t signalled = log.find(signalAfter);
        EXPECT_EQ(log.find(" ERROR: ", signalled), std::string::npos) << log.substr(signalled);
        return log;
    }

    static inline const char* s_signalAfter = "";
    static inline bool s_raised = false;
    static inline int32_t s_programsAtSignal = 0;
    static inline int32_t s_mostProgramsAfter = 0;
};

// SIGTERM as the title scene's precompiling begins (the reading that starts
// its timing, right after its loading was logged).
TEST_F(PlayerStop, SigtermWhilePrecompilingEndsTheRunAtOnceAndInOrder)
{
    runStoppedAfter("Scene: mivo/title/title.pa loaded in", "line 11");
    EXPECT_NE(logText().find("Scene: title unloaded in: "), std::string::npos);
    EXPECT_EQ(logCount("title.pa precompiled in"), 0);
}

// SIGTERM as the harbour's loading begins: its nodes, made while the scene
// loads, find the program asked to end as they compile their shaders (the
// depth of field's, the hint's), and leave them without an error.
TEST_F(PlayerStop, SigtermWhileLoadingLogsNoError)
{
    runStoppedAfter("Scene: mivo/title/title.pa precompiled in", "line 12");
    EXPECT_EQ(logCount("error while linking"), 0);
    EXPECT_NE(logText().find("Scene: harbour unloaded in: "), std::string::npos);
}

// A clock that asks the player to end with SIGTERM once the production has
// played a second, and from then on never lets the frame end.
int32_t stuckClock()
{
    s_clock += 20;
    const mivoBaseApp* app = mivoBaseApp::instance();
    const mivoPreviewPipeline* pipeline = app ? app->pipeline() : nullptr;
    if (pipeline && !app->window()->loading() && pipeline->timeLine()->timeLineAt >= 1000)
    {
        std::raise(SIGTERM);
        for (;;)
            ::pause();
    }
    return s_clock;
}

TEST_F(PlayerRun, AFrameThatNeverEndsAfterSigtermIsEndedByTheSignalWithALoggedError)
{
    // The run gets a process of its own, started afresh: the player's
    // window and its graphics driver do not survive a fork.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    copyProduction();
    writeFile("mivo.ini", kSettings);
    setShellClockSource(stuckClock);
    // As the player's main guards the end, with a shorter time; the log is
    // echoed to standard error, where the run's end is read.
    EXPECT_EXIT(
        {
            mivoLogSetConsoleOpen(true);
            mivoPlatformWatchQuitSignals();
            mivoPlatformEndQuitWithin(2000);
            WinMain();
            std::exit(0);
        },
        testing::KilledBySignal(SIGTERM),
        "Total loading time: .*ERROR: the orderly end SIGTERM asked for has not come in 2000 ms");
    GTEST_FLAG_SET(death_test_style, style);
}

// --- Pictures: the player's own window, each frame read back just before
// it is shown, with the clock moved by hand.

class PictureWindow : public mivoWin32Window
{
public:
    PictureWindow() : mivoWin32Window("mivoEnginePreviewPipeline", static_cast<void*>(nullptr)) {}

    struct Frame
    {
        bool loading;
        std::string scene;
        int32_t time;
        std::vector<uint8_t> rgb;

        Pixel at(int x, int y, int width) const
        {
            const size_t i = (static_cast<size_t>(y) * width + x) * 3;
            return {rgb[i], rgb[i + 1], rgb[i + 2]};
        }
    };

    void present() override
    {
        mivoPreviewPipeline* pipeline = mivoBaseApp::instance()->pipeline();
        const mivoNodeContainer* scene = pipeline->currentScene();
        Frame frame{m_loading, scene ? scene->sceneName() : std::string(), pipeline->timeLine()->timeLineAt, {}};
        frame.rgb.resize(static_cast<size_t>(m_width) * m_height * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, m_width, m_height, GL_RGB, GL_UNSIGNED_BYTE, frame.rgb.data());
        frames.push_back(std::move(frame));
        mivoWin32Window::present();
        // A frame every two seconds through the moments the test looks at,
        // then every eight while the end of the timeline is farther.
        const int32_t end = pipeline->timeLine()->timeLineEnd;
        const bool coarse =
            !frames.back().loading && frames.back().time >= kFineUntil && frames.back().time + kCoarseStep <= end;
        s_clock += coarse ? kCoarseStep : 2000;
    }

    static constexpr int32_t kFineUntil = 40000;
    static constexpr int32_t kCoarseStep = 8000;

    std::vector<Frame> frames;
};

class PictureApp : public mivoBaseApp
{
public:
    PictureApp()
    {
        m_window = new PictureWindow;
        m_pipeline->setWindow(m_window);
        m_pipeline->registerEngineNodeTypes();
        mivoSceneSeam::setInstance(&m_scenes);
        setInstance(this);
    }
    ~PictureApp() override
    {
        setInstance(nullptr);
        mivoSceneSeam::setInstance(nullptr);
    }

    void mount(const std::string&) override {}
    std::string dataDirectory() const override { return "./"; }
    std::string installDirectory() const override { return std::string(); }
    int platformCode() const override { return 1; }
    bool swapsConfirmButtons() const override { return false; }
    void stopMounting() override {}

    PictureWindow& window() { return *static_cast<PictureWindow*>(m_window); }

private:
    mivoNodeContainerScenes m_scenes;
};

int32_t handClock()
{
    return s_clock;
}

class PlayerPictures : public mivoTestFixture
{
protected:
    void SetUp() override
    {
        s_clock = 0;
        setShellClockSource(handClock);
        copyProduction();
    }
    void TearDown() override { setShellClockSource(nullptr); }
};

void expectColor(const Pixel& pixel, const Pixel& expected, int tolerance = 2)
{
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(pixel[c], expected[c], tolerance) << "channel " << c;
}

TEST_F(PlayerPictures, CamerasBackgroundsAndLetterbox)
{
    mivoMessageBoxRecorder boxes;
    PictureApp app;
    mivoInitializationFile& settings = app.pipeline()->settings();
    settings.windowed = 1;
    settings.width = 320;
    settings.height = 240;
    settings.quality = 0;
    settings.benchmark = 1;
    PictureWindow& window = app.window();
    app.setMounted(1);
    window.run();
    ASSERT_TRUE(boxes.boxes.empty());
    ASSERT_EQ(window.width(), 320);
    const int height = window.height();

    // One nested frame per loader point (one at the first scene, then two for
    // each of the title, the harbour, the lighthouse, the tunnel, the sea, the
    // closing shot and the menu), under the loader scene, brightening with
    // the progress; none counted for the timeline.
    std::vector<const PictureWindow::Frame*> loader;
    std::map<int32_t, const PictureWindow::Frame*> played;
    for (const PictureWindow::Frame& frame : window.frames)
    {
        if (frame.loading)
            loader.push_back(&frame);
        else
            played[frame.time] = &frame;
    }
    ASSERT_EQ(loader.size(), 15u);
    for (size_t i = 0; i < loader.size(); ++i)
    {
        EXPECT_EQ(loader[i]->scene, "loader");
        if (i > 0)
        {
            EXPECT_GT(loader[i]->at(160, height / 2, 320)[2], loader[i - 1]->at(160, height / 2, 320)[2]);
        }
    }

    // The timeline played to its end, one frame every two seconds, then
    // every eight.
    ASSERT_TRUE(played.count(216000));
    EXPECT_FALSE(played.count(218000));

    // A 16:9 picture in a 320-wide window is 180 rows high, centred.
    const int top = (height - 180) / 2;
    // The backgrounds come through each scene's post-processing: the harbour
    // graded (the sky a little uneven where the cliff's edge is near), the
    // lighthouse glowing and lifted in red.
    const struct
    {
        int32_t time;
        const char* scene;
        Pixel background;
        int tolerance;
    } moments[] = {
        {22000, "harbour", {0, 125, 96}, 2},      // the quay camera, eight seconds into the harbour
        {38000, "lighthouse", {222, 163, 20}, 2}, // the glow three seconds in, at half speed
        {16000, "harbour", {0, 48, 178}, 4},      // the water camera four seconds in, the lit cliff near
    };
    for (const auto& moment : moments)
    {
        SCOPED_TRACE(moment.time);
        ASSERT_TRUE(played.count(moment.time));
        const PictureWindow::Frame& frame = *played[moment.time];
        EXPECT_EQ(frame.scene, moment.scene);
        // The sky above the meshes (rows are read bottom first) is the
        // camera's background.
        for (const int y : {top + 169, top + 179})
            for (const int x : {0, 160, 319})
                expectColor(frame.at(x, y, 320), moment.background, moment.tolerance);
        // The meshes are drawn through their materials: some rows show more
        // than the background.
        int shaded = 0;
        for (int y = top; y < top + 180; ++y)
            for (int x = 0; x < 320; ++x)
            {
                const Pixel pixel = frame.at(x, y, 320);
                shaded += std::abs(pixel[0] - moment.background[0]) + std::abs(pixel[1] - moment.background[1]) +
                                      std::abs(pixel[2] - moment.background[2]) >
                                  30
                              ? 1
                              : 0;
            }
        EXPECT_GT(shaded, 100) << "the scene's meshes are drawn";
        for (const int y : {0, top - 1, top + 180, height - 1})
            expectColor(frame.at(160, y, 320), {0, 0, 0});
    }
}
} // namespace

namespace
{
// Loading straight from the window's initialisation, without frames.
class ProductionLoading : public mivoTestFixture
{
protected:
    ProductionLoading()
    {
        mivoSceneSeam::setInstance(&m_scenes);
        m_app.pipeline()->setTimeLine(m_app.pipeline()->demoTimeLine());
    }
    ~ProductionLoading() override
    {
        m_app.pipeline()->unloadScenes();
        mivoSceneSeam::setInstance(nullptr);
    }

    mivoNodeContainerScenes m_scenes;
    mivoTestApp m_app;
};

TEST_F(ProductionLoading, ABenchmarkRunNeverPlaysPastFiveMinutesSeventeen)
{
    writeFile("script.pss", "init\nset timeLineEnd 400000\nend_init\nbegin\nend\n");
    for (const auto& [benchmark, end] : {std::pair{1, 317880}, {0, 400000}})
    {
        SCOPED_TRACE(benchmark);
        mivoWindow& window = *m_app.window();
        window.setLoading(true);
        m_app.pipeline()->settings().benchmark = benchmark;
        ASSERT_TRUE(window.initialise().ok());
        EXPECT_FALSE(window.loading());
        EXPECT_EQ(m_app.pipeline()->timeLine()->timeLineEnd, end);
        m_app.pipeline()->demoTimeLine()->timeLineEnd = 0;
    }
}

// The timeline script is read whole at the start, up to its bound: one of
// that size plays, one a byte longer is refused unread, naming the file, and
// the start fails.
TEST_F(ProductionLoading, AScriptPastItsBoundIsRefusedUnread)
{
    constexpr uint32_t kBound = mivoEditorTimeLine::kMaxScriptBytes;
    for (const uint32_t size : {kBound, kBound + 1})
    {
        SCOPED_TRACE(size);
        clearLog();
        // A script that plays, made that long by a sparse tail of zero bytes
        // after its end.
        writeFile("script.pss", "init\nset timeLineEnd 400000\nend_init\nbegin\nend\n");
        std::filesystem::resize_file("script.pss", size);
        mivoWindow& window = *m_app.window();
        window.setLoading(true);
        const bool refused = size > kBound;
        EXPECT_EQ(window.initialise().failed(), refused);
        EXPECT_EQ(window.loading(), refused);
        EXPECT_EQ(logCount("ERROR: timeline script script.pss refused: its " + std::to_string(size) +
                           " bytes pass the " + std::to_string(kBound) + " bytes a timeline script may have"),
                  refused ? 1 : 0)
            << logText();
        EXPECT_EQ(logCount("ERROR: failed to unserialize script file!"), refused ? 1 : 0) << logText();
        m_app.pipeline()->demoTimeLine()->timeLineEnd = 0;
    }
}

TEST_F(ProductionLoading, AFailedLoadKeepsTheWindowLoading)
{
    writeFile("script.pss", "init\nset timeLineEnd 400000\nend_init\nbegin\nloadScene \"missing.pa\"\nend\n");
    mivoWindow& window = *m_app.window();
    EXPECT_TRUE(window.initialise().failed());
    EXPECT_TRUE(window.loading());
    // The reason, then the line of the script, then the general message.
    const std::string log = logText();
    const size_t reason = log.find("ERROR: ascii file doesn't exist: missing.pa<br>");
    const size_t line =
        log.find("ERROR: scene \"missing.pa\" could not be loaded in timeline script script.pss line 5<br>");
    const size_t failed = log.find("ERROR: failed to unserialize script file!<br>");
    ASSERT_NE(reason, std::string::npos) << log;
    ASSERT_NE(line, std::string::npos) << log;
    ASSERT_NE(failed, std::string::npos) << log;
    EXPECT_LT(reason, line);
    EXPECT_LT(line, failed);
    EXPECT_EQ(logCount("failed to unserialize script file!"), 1);
}
} // namespace

namespace
{
// The viewer of the menu run: keys pressed and let go at moments of the
// production, each 200 ms of the stepping clock after the one before, with
// what the timeline showed on the way.
struct MenuViewer
{
    struct Key
    {
        SDL_Scancode key;
        bool down;
    };
    std::vector<Key> pending;
    int32_t nextAt = 0;
    int stage = 0;
    std::vector<std::string> seen;
    int32_t restartedAt = -1;
    int32_t playedTo = -1;

    void press(std::initializer_list<SDL_Scancode> keys)
    {
        for (SDL_Scancode key : keys)
        {
            pending.push_back({key, true});
            pending.push_back({key, false});
        }
    }

    void step(int32_t now)
    {
        auto* app = dynamic_cast<mivoWin32App*>(mivoBaseApp::instance());
        mivoPreviewPipeline* pipeline = app ? app->pipeline() : nullptr;
        mivoEditorTimeLine* timeLine = pipeline ? pipeline->timeLine() : nullptr;
        if (!timeLine || !app->win32Window())
            return;
        const std::string name = timeLine->name();
        if (seen.empty() || seen.back() != name)
            seen.push_back(name);
        if (!pending.empty())
        {
            if (now < nextAt)
                return;
            SDL_Event event{};
            event.type = pending.front().down ? SDL_KEYDOWN : SDL_KEYUP;
            event.key.windowID = app->win32Window()->platformWindow().windowId();
            event.key.keysym.scancode = pending.front().key;
            SDL_PushEvent(&event);
            pending.erase(pending.begin());
            nextAt = now + 200;
            return;
        }
        if (stage == 0 && name == "demo" && timeLine->timeLineAt > 3000)
        {
            // M opens the menu.
            press({SDL_SCANCODE_M});
            stage = 1;
        }
        else if (stage == 1 && name == "menu" && timeLine->timeLineAt > 500)
        {
            // "continue", "dwell", "watch": two steps down, then ENTER.
            press({SDL_SCANCODE_DOWN, SDL_SCANCODE_DOWN, SDL_SCANCODE_RETURN});
            stage = 2;
        }
        else if (stage == 2 && name == "demo")
        {
            restartedAt = timeLine->timeLineAt;
            stage = 3;
        }
        else if (stage == 3 && timeLine->timeLineAt > 2000)
        {
            playedTo = timeLine->timeLineAt;
            pending.push_back({SDL_SCANCODE_ESCAPE, true});
            stage = 4;
        }
    }
};

MenuViewer* s_viewer = nullptr;

int32_t viewedClock()
{
    s_clock += 20;
    if (s_viewer)
        s_viewer->step(s_clock);
    return s_clock;
}

TEST_F(PlayerRun, AKeyOpensTheMenuAndWatchPlaysTheDemoAgainFromItsStart)
{
    copyProduction();
    writeFile("mivo.ini", kSettings);
    MenuViewer viewer;
    s_viewer = &viewer;
    setShellClockSource(viewedClock);
    WinMain();
    s_viewer = nullptr;
    // The choice's unlocks and latches are process-wide.
    mivoDemoProgress::instance().clear();

    EXPECT_EQ(viewer.seen, (std::vector<std::string>{"demo", "menu", "demo"})) << logText();
    // "watch" restarted the demo from its start and it played on.
    EXPECT_GE(viewer.restartedAt, 0);
    EXPECT_LT(viewer.restartedAt, 1000);
    EXPECT_GT(viewer.playedTo, 2000);
    EXPECT_EQ(logCount("TimeLine: menu successfully registered."), 1) << logText();
}
} // namespace
