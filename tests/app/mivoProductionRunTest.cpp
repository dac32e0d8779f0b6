// The sample production played whole by the player (WinMain, from the data
// folder) with a clock that moves a fixed step for every frame shown, so that
// every run draws the same frames: its frames at chosen times against golden
// pictures, a paused frame against the playing one, the GPU objects it holds
// from loop to loop, and every quality setting and multisample mode of this
// machine.

#include "app/mivoBaseApp.h"
#include "app/mivoEditorTimeLine.h"
#include "app/mivoPauseMechanism.h"
#include "app/mivoPreviewPipeline.h"
#include "app/mivoShellClock.h"
#include "app/mivoWin32App.h"
#include "app/mivoWin32Window.h"
#include "app/mivoWinMain.h"
#include "core/mivoToolRunner.h"
#include "graph/mivoNodeContainer.h"
#include "media/mivoFMODSoundManager.h"
#include "nodes/demo/mivoDemoProgress.h"
#include "nodes/demo/mivoMenuNode.h"
#include "nodes/demo/mivoSceneEventNode.h"
#include "nodes/demo/mivoTimeLineDisplayNode.h"
#include "nodes/post/mivoKuwaharaFilterNode.h"
#include "render/mivoPassLog.h"
#include "render/mivoRenderer.h"
#include "render/mivoResourceCounts.h"
#include "render/mivoTextureHolder.h"
#include "tests/support/mivoFakeAudioSystem.h"
#include "tests/support/mivoGoldenFrame.h"
#include "tests/support/mivoKeyPress.h"
#include "tests/support/mivoMessageBoxRecorder.h"
#include "tests/support/mivoProductionData.h"
#include "tests/support/mivoSoundData.h"
#include "tests/support/mivoTestDirectory.h"
#include "tests/support/mivoVirtualPad.h"

#include <SDL.h>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// What one frame of the run showed, seen just before it was presented.
struct Shown
{
    std::string scene;
    int32_t time;
    mivoWin32Window& window;
};

// The clock stands still while a frame is drawn and moves one step when the
// frame is shown; loading frames move it too, but the timeline starts its
// clock when loading ends.
int32_t s_shownClock = 0;
int32_t s_shownStep = 0;
std::function<void(const Shown&)>* s_onFrame = nullptr;
// Closes a recorded frame at every presentation, under its scene's name.
mivoPassLog* s_passes = nullptr;
// A sound system put in place of the player's at its first presentation,
// before loading is over and the music nodes make the music.
std::shared_ptr<mivoFakeAudioSystem> s_sound;
bool s_soundInstalled = false;

int32_t fixedClock()
{
    return s_shownClock;
}

int64_t fixedDisplayClock()
{
    return s_shownClock;
}

double fixedEventClock()
{
    return s_shownClock / 1000.0;
}

void observePresent(mivoWin32Window& window)
{
    mivoBaseApp* app = mivoBaseApp::instance();
    mivoPreviewPipeline* pipeline = app ? app->pipeline() : nullptr;
    if (s_sound && !s_soundInstalled && pipeline)
    {
        delete pipeline->soundManager();
        pipeline->setSoundManager(new mivoFMODSoundManager(mivoFakeAudioSystem::factoryFor(s_sound)));
        s_soundInstalled = true;
    }
    if (s_onFrame && pipeline && pipeline->timeLine() && !window.loading())
    {
        const mivoNodeContainer* scene = pipeline->currentScene();
        (*s_onFrame)({scene ? scene->sceneName() : std::string(), pipeline->timeLine()->timeLineAt, window});
    }
    if (s_passes)
    {
        const mivoNodeContainer* scene = pipeline && !window.loading() ? pipeline->currentScene() : nullptr;
        s_passes->endFrame(scene ? scene->sceneName() + " at " + std::to_string(pipeline->timeLine()->timeLineAt)
                                 : std::string("loading"));
    }
    s_shownClock += s_shownStep;
}

// Ends the run as the viewer's Escape does.
void pressEscape(const mivoWin32Window& window)
{
    mivoPushKey(window.platformWindow().windowId(), SDL_SCANCODE_ESCAPE, true);
}

class ProductionRun : public mivoTestFixture
{
protected:
    void SetUp() override
    {
        // The production's files, packed when the run starts; the music
        // beside the pack, as ./play puts it.
        fs::copy(mivoProductionData::dataFolder(), "production", fs::copy_options::recursive);
        writeFile("mivo/music/composer_-_glass_harbour.mp3", mivoMakeSilentMp3(40, 48000, true));
        s_shownClock = 0;
        setShellClockSource(fixedClock);
        mivoWin32Window::setPresentObserver(observePresent);
    }
    void TearDown() override
    {
        mivoWin32Window::setPresentObserver(nullptr);
        mivoTimeLineDisplayNode::setClock(nullptr);
        mivoSceneEventNode::setClock(nullptr);
        mivoPauseMechanism::resetState();
        mivoDemoProgress::instance().clear();
        setShellClockSource(nullptr);
        s_onFrame = nullptr;
        s_passes = nullptr;
        s_sound.reset();
        s_soundInstalled = false;
    }

    // Plays with the settings, the clock moving `step` ms a frame, calling
    // onFrame for every frame of the timeline; the player's status.
    int play(const std::string& settings, int32_t step, std::function<void(const Shown&)> onFrame)
    {
        if (!fs::exists("demo.pack"))
        {
            // Packed as ./play packs it: the player reads the production from the pack.
            const fs::path tool = MIVO_PACK_TOOL_PATH;
            EXPECT_TRUE(runToolAndWait((tool.parent_path().string() + "/").c_str(), tool.filename().c_str(),
                                       {"build", "production", "demo.pack"}));
        }
        writeFile("mivo.ini", "windowed 1 displayPanel 0 noMusic 1 benchmark 0 scriptFileName script.pss " + settings);
        s_shownStep = step;
        s_onFrame = &onFrame;
        const int status = WinMain();
        s_onFrame = nullptr;
        EXPECT_EQ(mivoBaseApp::instance(), nullptr);
        return status;
    }

    // A script that plays `length` ms of the harbour through its first
    // camera, from `sceneTime` of its own clock, under the production's loader.
    void writeHarbourScript(int32_t sceneTime, int32_t length)
    {
        std::istringstream lines(readFile("production/script.pss"));
        std::string loader;
        std::string harbourCamera;
        for (std::string line; std::getline(lines, line);)
        {
            if (line.rfind("loadLoaderScene", 0) == 0)
                loader = line;
            if (harbourCamera.empty() && line.rfind("playScene \"mivo/harbour/harbour.pa\"", 0) == 0)
            {
                std::istringstream words(line);
                std::string command, path, parent, camera;
                words >> command >> path >> parent >> camera;
                harbourCamera = parent + " " + camera;
            }
        }
        ASSERT_FALSE(loader.empty());
        ASSERT_FALSE(harbourCamera.empty());
        const std::string end = std::to_string(length);
        writeFile("production/script.pss", "init\nset timeLineAt 0\nset timeLineEnd " + end +
                                               "\nset loop 0\nend_init\nbegin\nloaderPointsTable 3 0.2 0.4 0.4\n" +
                                               loader + "\nloadScene \"mivo/harbour/harbour.pa\"\n" +
                                               "playScene \"mivo/harbour/harbour.pa\" " + harbourCamera + " 0 " +
                                               std::to_string(sceneTime) + " " + end + " 1\nend\n");
    }

    // The production's own script cut to the title, which plays its 12
    // seconds under the production's loader, and the production's menu as
    // the script has it.
    void writeTitleAndMenuScript() { writeScriptCutTo({"title", "menu"}); }

    // The production's own script cut to the scenes named: the demo plays
    // what it plays of them in its first `demoEnd` ms (the title's 12
    // seconds by default) under the production's loader, and each further
    // timeline what it plays of those scenes.
    void writeScriptCutTo(const std::set<std::string>& scenes, int32_t demoEnd = 12000)
    {
        std::istringstream lines(readFile("production/script.pss"));
        std::string script;
        bool demo = true;
        for (std::string line; std::getline(lines, line);)
        {
            demo = demo && line.rfind("timeLine", 0) != 0;
            const bool scene = line.rfind("loadScene", 0) == 0 || line.rfind("playScene", 0) == 0;
            const size_t folder = line.find("\"mivo/");
            const std::string name = folder == std::string::npos
                                         ? std::string()
                                         : line.substr(folder + 6, line.find('/', folder + 6) - folder - 6);
            std::istringstream words(line);
            std::string command, path, parent, camera;
            int32_t start = 0;
            words >> command >> path >> parent >> camera >> start;
            const bool kept =
                scenes.count(name) && (!demo || line.rfind("loadScene", 0) == 0 || (words && start < demoEnd));
            if (scene && !kept)
                continue;
            if (line.rfind("set timeLineEnd", 0) == 0)
                line = "set timeLineEnd " + std::to_string(demoEnd);
            script += line + "\n";
        }
        ASSERT_NE(script.find("timeLine \"menu\""), std::string::npos) << script;
        writeFile("production/script.pss", script);
    }

    // The log's errors but the start-up's (no install path of the plug-in on
    // this machine) and the teardown's report of the mesh buffers that the
    // drawn meshes loaded.
    static std::vector<std::string> unexpectedErrors()
    {
        std::vector<std::string> errors;
        std::istringstream lines(logText());
        for (std::string line; std::getline(lines, line);)
            if (line.find(" ERROR: ") != std::string::npos &&
                line.find("RegistryUtils::ReadString error") == std::string::npos &&
                line.find("No such file or directory") == std::string::npos &&
                line.find("a static mesh buffer has not been deleted!") == std::string::npos)
                errors.push_back(line);
        return errors;
    }

    mivoMessageBoxRecorder m_boxes;
};

// Twelve moments of the timeline, every scene among them, against their
// golden pictures (tools/update-production-goldens.sh writes them anew): the
// title, the bay and the quay, the lighthouse at dusk, the tunnel, the sea
// under the moon and the closing shot. A 16:9 window, so no letterbox.
// Every frame of the run also records the passes it asks of the renderer:
// none may be wasted (a target drawn and overwritten unread, a target
// cleared twice with nothing drawn between) or asked twice by one node.
TEST_F(ProductionRun, FramesAtChosenTimesMatchTheirGoldens)
{
    mivoPassLog passes;
    passes.start();
    s_passes = &passes;
    const std::map<int32_t, std::string> kMoments = {
        {6000, "title"},    {18000, "harbour"}, {24000, "harbour"},    {36000, "lighthouse"},
        {60000, "harbour"}, {72000, "tunnel"},  {90000, "lighthouse"}, {108000, "tunnel"},
        {120000, "sea"},    {138000, "sea"},    {198000, "closing"},   {210000, "closing"},
    };
    constexpr int32_t kWidth = 192;
    constexpr int32_t kHeight = 108;
    std::map<int32_t, mivoGoldenFrame::Frame> frames;
    std::map<int32_t, std::string> scenes;
    const int status = play("width 192 height 108 quality 0 loop 0", 6000,
                            [&](const Shown& shown)
                            {
                                if (!kMoments.count(shown.time))
                                    return;
                                scenes[shown.time] = shown.scene;
                                frames[shown.time] =
                                    mivoGoldenFrame::readBack(*shown.window.renderer(), kWidth, kHeight);
                            });
    passes.stop();
    EXPECT_FALSE(passes.lastFramePasses().empty());
    EXPECT_EQ(passes.faults(), std::vector<std::string>());
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(m_boxes.boxes.empty());
    EXPECT_EQ(unexpectedErrors(), std::vector<std::string>());
    for (const auto& [time, scene] : kMoments)
    {
        SCOPED_TRACE(time);
        ASSERT_TRUE(frames.count(time)) << "no frame at " << time << " ms";
        EXPECT_EQ(scenes[time], scene);
        EXPECT_TRUE(mivoGoldenFrame::matches(frames[time], "production_" + scene + "_" + std::to_string(time / 1000)));
    }
}

// One short scene looped by the player: from the second loop on, every loop
// starts with the GPU buffers, textures and shading programs the one before
// started with, and the player logs them at every start.
TEST_F(ProductionRun, ALoopingSceneHoldsTheSameGPUObjectsEveryLoop)
{
    // Two seconds of the harbour (its post-processing chain, the water's
    // feedback texture, the growing tree, the particles) under the loader.
    ASSERT_NO_FATAL_FAILURE(writeHarbourScript(6000, 2000));

    using Counts = std::array<int32_t, 3>;
    std::vector<Counts> atStart;
    int32_t previous = -1;
    const int status = play("width 160 height 90 quality 0 loop 1", 250,
                            [&](const Shown& shown)
                            {
                                if (shown.time < previous)
                                {
                                    atStart.push_back({mivoResourceCounts::live(mivoResourceKind::gpuBuffer),
                                                       mivoResourceCounts::live(mivoResourceKind::texture),
                                                       mivoResourceCounts::live(mivoResourceKind::shader)});
                                    if (atStart.size() == 3)
                                        pressEscape(shown.window);
                                }
                                previous = shown.time;
                            });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(unexpectedErrors(), std::vector<std::string>());
    ASSERT_EQ(atStart.size(), 3u) << logText();
    EXPECT_GT(atStart[0][0], 0);
    EXPECT_GT(atStart[0][1], 0);
    EXPECT_GT(atStart[0][2], 0);
    EXPECT_EQ(atStart[1], atStart[0]);
    EXPECT_EQ(atStart[2], atStart[0]);
    const std::string report = "timeline \"demo\" loop: GPU buffers " + std::to_string(atStart[0][0]) + ", textures " +
                               std::to_string(atStart[0][1]) + ", shaders " + std::to_string(atStart[0][2]);
    EXPECT_EQ(logCount(report), 3) << logText();
}

// The whole production, a frame every 27 s of its timeline (every scene
// among them), at each quality's render-target size and with each
// multisample mode this machine's renderer lists.
TEST_F(ProductionRun, EveryQualityAndMultisampleModePlaysIt)
{
    struct Setting
    {
        int quality;
        std::string multisampling;
        int32_t targetWidth;
    };
    std::vector<Setting> settings = {{0, "none", 800}, {1, "none", 1280}, {2, "none", 1920}};
    std::vector<std::string> modes;
    for (size_t i = 0; i < settings.size(); ++i)
    {
        const Setting setting = settings[i];
        SCOPED_TRACE(std::to_string(setting.quality) + " " + setting.multisampling);
        std::map<std::string, int> framesOfScene;
        int32_t targetWidth = 0;
        int32_t lastTime = -1;
        const int status =
            play("width 320 height 180 loop 0 quality " + std::to_string(setting.quality) + " multisampling " +
                     setting.multisampling,
                 27000,
                 [&](const Shown& shown)
                 {
                     ++framesOfScene[shown.scene];
                     lastTime = shown.time;
                     if (mivoTextureHolder* color = shown.window.renderTexture("mivoDefaultColorTexture"))
                         targetWidth = color->width();
                     if (modes.empty() && i == 0)
                         shown.window.renderer()->listMultisampleModes(modes);
                 });
        EXPECT_EQ(status, 0);
        EXPECT_TRUE(m_boxes.boxes.empty());
        EXPECT_EQ(unexpectedErrors(), std::vector<std::string>());
        EXPECT_EQ(lastTime, 216000);
        for (const char* scene : {"title", "harbour", "lighthouse", "tunnel", "sea", "closing"})
            EXPECT_GT(framesOfScene[scene], 0) << scene;
        EXPECT_EQ(targetWidth, setting.targetWidth);
        if (i == 0)
        {
            // Every mode of this machine, at the smallest targets.
            for (const std::string& mode : modes)
                if (mode != "none")
                    settings.push_back({0, mode, 800});
        }
        clearLog();
    }
}

// One visit to the menu: opened with M once the title stands at `openAt`
// ms, left open for `openMs` of the clock, which then moves `menuStep` ms a
// frame, and left by the entry `below` places under the top one, which the
// menu selects whenever it opens.
struct MenuVisit
{
    const char* choice;
    int32_t below;
    int32_t openAt;
    int32_t openMs;
    int32_t menuStep;
};

// What the run showed of a visit.
struct MenuVisitSeen
{
    // The title's time in the frame that read M, which the menu keeps.
    int32_t savedAt = -1;
    // The entry selected in the menu's first frame.
    int32_t selectedOnOpening = -1;
    int32_t menuFrames = 0;
    // How long the menu stood open, and its timeline's end.
    int32_t menuClock = 0;
    int32_t menuEnd = 0;
    bool musicInMenu = false;
    // The title's time in the first frame back, and the frames back whose
    // music was not at the picture's time.
    int32_t backAt = -1;
    int framesBack = 0;
    std::vector<std::string> outOfStep;
};

// The viewer of the visits, one after the other, from the frames the run
// shows: each key goes down in one frame and up in the next. After each way
// back it follows the music for three frames; after the last it presses
// Escape, as it does when the run goes on far longer than the visits need.
class MenuVisitViewer
{
public:
    MenuVisitViewer(std::vector<MenuVisit> planned, int32_t step, mivoFakeAudioSystem& sound)
        : visits(std::move(planned)), seen(visits.size()), m_step(step), m_sound(sound)
    {
    }

    void operator()(const Shown& shown)
    {
        if (++m_frames > 2000 || m_index >= visits.size())
        {
            if (!m_escaped)
                pressEscape(shown.window);
            m_escaped = true;
            return;
        }
        const uint32_t window = shown.window.platformWindow().windowId();
        if (!m_keys.empty())
        {
            mivoPushKey(window, m_keys.front().first, m_keys.front().second);
            m_keys.erase(m_keys.begin());
        }
        const MenuVisit& visit = visits[m_index];
        MenuVisitSeen& visitSeen = seen[m_index];
        const bool inMenu = shown.scene == "menu";
        switch (m_phase)
        {
        case Phase::playing:
            if (shown.scene == "title" && shown.time >= visit.openAt)
            {
                press(SDL_SCANCODE_M);
                m_phase = Phase::opening;
            }
            break;
        case Phase::opening:
            if (!inMenu)
            {
                visitSeen.savedAt = shown.time;
                break;
            }
            m_phase = Phase::open;
            m_openedClock = s_shownClock;
            visitSeen.selectedOnOpening = menuSelection();
            s_shownStep = visit.menuStep;
            visitSeen.menuEnd = mivoBaseApp::instance()->pipeline()->findTimeLine("menu")->timeLineEnd;
            [[fallthrough]];
        case Phase::open:
        case Phase::choosing:
            if (!inMenu)
            {
                visitSeen.backAt = shown.time;
                m_phase = Phase::back;
                followMusic(shown, visitSeen);
                break;
            }
            ++visitSeen.menuFrames;
            visitSeen.menuClock = s_shownClock - m_openedClock;
            visitSeen.musicInMenu = visitSeen.musicInMenu || musicPlays();
            if (m_phase == Phase::open && visitSeen.menuClock >= visit.openMs)
            {
                // The menu opens with its top entry selected.
                for (int i = 0; i < visit.below; ++i)
                    press(SDL_SCANCODE_DOWN);
                press(SDL_SCANCODE_RETURN);
                s_shownStep = m_step;
                m_phase = Phase::choosing;
            }
            break;
        case Phase::back:
            followMusic(shown, visitSeen);
            if (visitSeen.framesBack == 3)
            {
                ++m_index;
                m_phase = Phase::playing;
            }
            break;
        }
    }

    std::vector<MenuVisit> visits;
    std::vector<MenuVisitSeen> seen;

private:
    enum class Phase
    {
        playing,
        opening,
        open,
        choosing,
        back
    };

    void press(SDL_Scancode key)
    {
        m_keys.emplace_back(key, true);
        m_keys.emplace_back(key, false);
    }

    // The entry the current scene's menu has selected ("cs").
    static int32_t menuSelection()
    {
        int32_t selected = -1;
        mivoNodeContainer* scene = mivoBaseApp::instance()->pipeline()->currentScene();
        for (mivoDependencyNode* menu : scene->nodesOfType(mivoMenuNode::kTypeId))
        {
            mivoStatus status;
            menu->findAttribute("cs").getInt(status, selected);
        }
        return selected;
    }

    // The current music's channel, or 0.
    mivoAudioChannel musicChannel() const
    {
        const mivoSoundManager* manager = mivoBaseApp::instance()->pipeline()->soundManager();
        const auto* music = manager ? static_cast<const mivoFMODSound*>(manager->music()) : nullptr;
        return music ? music->channel() : 0;
    }

    bool musicPlays()
    {
        bool paused = true;
        const mivoAudioChannel channel = musicChannel();
        return channel && m_sound.paused(channel, paused) == mivoAudioOk && !paused;
    }

    // The music against the picture's time: within a frame of it.
    void followMusic(const Shown& shown, MenuVisitSeen& visitSeen)
    {
        ++visitSeen.framesBack;
        const std::string at = "at " + std::to_string(shown.time) + " ms of the " + shown.scene + ": ";
        uint32_t position = 0;
        if (!musicPlays() || m_sound.position(musicChannel(), position) != mivoAudioOk)
            visitSeen.outOfStep.push_back(at + "no music plays");
        else if (std::abs(static_cast<int64_t>(position) - shown.time) > m_step)
            visitSeen.outOfStep.push_back(at + "the music is at " + std::to_string(position) + " ms");
    }

    size_t m_index = 0;
    Phase m_phase = Phase::playing;
    int32_t m_step;
    int32_t m_openedClock = 0;
    int m_frames = 0;
    bool m_escaped = false;
    std::vector<std::pair<SDL_Scancode, bool>> m_keys;
    mivoFakeAudioSystem& m_sound;
};

// The title and the production's menu, with the music on a sound system
// whose channels move on with the run's clock. Each way back from the menu
// finds the music at the picture's time: the menu is silent, and the title
// shown again starts the music at its time, where "continue" resumes and at
// 0 after "dwell" and "watch", which restart the demo. Each time the menu
// opens, "continue" at its top is selected, whatever was chosen before.
TEST_F(ProductionRun, EveryWayBackFromTheMenuFindsTheMusicAtThePicturesTime)
{
    ASSERT_NO_FATAL_FAILURE(writeTitleAndMenuScript());
    s_sound = std::make_shared<mivoFakeAudioSystem>();
    s_sound->clock = [] { return int64_t(s_shownClock); };
    constexpr int32_t kStep = 100;
    MenuVisitViewer viewer(
        {{"continue", 0, 500, 1000, 250}, {"dwell", 1, 1000, 1000, 250}, {"watch", 2, 500, 1000, 250}}, kStep,
        *s_sound);
    const int status =
        play("width 160 height 90 quality 0 loop 0 noMusic 0", kStep, [&](const Shown& shown) { viewer(shown); });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(unexpectedErrors(), std::vector<std::string>());
    EXPECT_GT(s_sound->createdSounds, 0) << "the music was not made on the run's sound system";
    for (size_t i = 0; i < viewer.visits.size(); ++i)
    {
        const MenuVisit& visit = viewer.visits[i];
        const MenuVisitSeen& seen = viewer.seen[i];
        SCOPED_TRACE(visit.choice);
        EXPECT_GE(seen.menuFrames, visit.openMs / visit.menuStep);
        EXPECT_EQ(seen.selectedOnOpening, 0);
        EXPECT_FALSE(seen.musicInMenu) << "the music plays under the menu";
        EXPECT_EQ(seen.backAt, std::string(visit.choice) == "continue" ? seen.savedAt : 0);
        EXPECT_EQ(seen.framesBack, 3);
        EXPECT_EQ(seen.outOfStep, std::vector<std::string>());
    }
}

// A viewer who opens the menu and leaves it: the menu stands open past its
// timeline's end, the player playing on, and "continue" chosen then resumes
// the title where it stood, the music with it.
TEST_F(ProductionRun, TheMenuWaitsForTheViewerPastItsTimeLinesEnd)
{
    ASSERT_NO_FATAL_FAILURE(writeTitleAndMenuScript());
    s_sound = std::make_shared<mivoFakeAudioSystem>();
    s_sound->clock = [] { return int64_t(s_shownClock); };
    constexpr int32_t kStep = 100;
    MenuVisitViewer viewer({{"continue", 0, 1000, 30000, 1000}}, kStep, *s_sound);
    const int status =
        play("width 160 height 90 quality 0 loop 0 noMusic 0", kStep, [&](const Shown& shown) { viewer(shown); });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(unexpectedErrors(), std::vector<std::string>());
    const MenuVisitSeen& seen = viewer.seen[0];
    EXPECT_GT(seen.menuEnd, 0);
    EXPECT_GT(seen.menuClock, seen.menuEnd) << "the menu closed the player at its end";
    // Its loop is logged as the menu's: the demo (loop 0) never looped.
    EXPECT_GE(logCount("timeline \"menu\" loop: GPU buffers "), 1) << logText();
    EXPECT_EQ(logCount("\"demo\" loop"), 0) << logText();
    EXPECT_GE(seen.menuFrames, 30);
    EXPECT_EQ(seen.backAt, seen.savedAt) << "\"continue\" did not resume the title";
    EXPECT_EQ(seen.framesBack, 3);
    EXPECT_EQ(seen.outOfStep, std::vector<std::string>());
}

// Every entry the production's menu lists, chosen in turn: "continue",
// "dwell" and "watch" go back to the demo, "demoscene" plays its party cut
// from the title, and "hidden", listed fifth once every credit is found,
// plays its reward over the closing scene. Each leaves the menu for the
// first scene of a timeline of its own, with the music at the picture's
// time; the selection reaches the fifth entry.
TEST_F(ProductionRun, EveryEntryTheMenuListsPlaysATimeLineOfItsOwn)
{
    ASSERT_NO_FATAL_FAILURE(writeScriptCutTo({"title", "menu", "closing"}));
    s_sound = std::make_shared<mivoFakeAudioSystem>();
    s_sound->clock = [] { return int64_t(s_shownClock); };
    constexpr int32_t kStep = 100;
    MenuVisitViewer viewer({{"continue", 0, 500, 500, 250},
                            {"dwell", 1, 500, 500, 250},
                            {"watch", 2, 500, 500, 250},
                            {"demoscene", 3, 500, 500, 250},
                            {"hidden", 4, 500, 500, 250}},
                           kStep, *s_sound);
    // What each way out of the menu showed first, and the entries the menu
    // listed when it opened.
    struct WayOut
    {
        std::vector<std::string> listed;
        std::string timeLine;
        std::string scene;
    };
    std::vector<WayOut> ways;
    std::vector<std::string> listed;
    std::string previous;
    int menuFrames = 0;
    const int status = play("width 160 height 90 quality 0 loop 0 noMusic 0", kStep,
                            [&](const Shown& shown)
                            {
                                const std::string timeLine = mivoBaseApp::instance()->pipeline()->timeLine()->name();
                                if (timeLine == "menu" && previous != "menu")
                                    listed = mivoMenuNode::visibleActions();
                                if (timeLine != "menu" && previous == "menu")
                                    ways.push_back({listed, timeLine, shown.scene});
                                // A menu that no entry leaves ends the run.
                                menuFrames = timeLine == "menu" ? menuFrames + 1 : 0;
                                if (menuFrames == 60)
                                    pressEscape(shown.window);
                                previous = timeLine;
                                // A viewer who has found every credit, as the
                                // display leaves the progress then.
                                if (ways.size() == 4)
                                {
                                    mivoDemoProgress::instance().collectedCredits.assign(10, 1);
                                    mivoDemoProgress::instance().hiddenUnlocked = 1;
                                }
                                viewer(shown);
                            });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(unexpectedErrors(), std::vector<std::string>());
    const std::vector<std::string> kListed = {"continue", "dwell", "watch", "demoscene"};
    const std::vector<std::string> kListedWithCredits = {"continue", "dwell", "watch", "demoscene", "hidden"};
    const struct
    {
        const std::vector<std::string>& listed;
        const char* timeLine;
        const char* scene;
    } kWays[] = {{kListed, "demo", "title"},
                 {kListed, "demo", "title"},
                 {kListed, "demo", "title"},
                 {kListed, "demoscene", "title"},
                 {kListedWithCredits, "hidden", "closing"}};
    ASSERT_EQ(ways.size(), std::size(kWays)) << logText();
    for (size_t i = 0; i < ways.size(); ++i)
    {
        const MenuVisit& visit = viewer.visits[i];
        const MenuVisitSeen& seen = viewer.seen[i];
        SCOPED_TRACE(visit.choice);
        EXPECT_EQ(ways[i].listed, kWays[i].listed);
        EXPECT_EQ(ways[i].timeLine, kWays[i].timeLine);
        EXPECT_EQ(ways[i].scene, kWays[i].scene);
        EXPECT_FALSE(seen.musicInMenu) << "the music plays under the menu";
        EXPECT_EQ(seen.backAt, std::string(visit.choice) == "continue" ? seen.savedAt : 0);
        EXPECT_EQ(seen.framesBack, 3);
        EXPECT_EQ(seen.outOfStep, std::vector<std::string>());
    }
}

// A pause outlives the menu: the title paused with SPACE and then left for
// the menu comes back paused, held where it stood after "continue" and held
// at its start after "watch". The menu stays open for two seconds, past the
// pause's slowing down, so that the title is held still.
TEST_F(ProductionRun, APauseOutlivesTheMenu)
{
    ASSERT_NO_FATAL_FAILURE(writeTitleAndMenuScript());
    struct WayBack
    {
        const char* choice;
        int below;
        int32_t savedAt = -1;
        std::vector<int32_t> times;
        std::vector<bool> paused;
    };
    std::vector<WayBack> ways = {{"continue", 0, -1, {}, {}}, {"watch", 2, -1, {}, {}}};
    size_t way = 0;
    enum class Step
    {
        play,
        pause,
        open,
        menu,
        back
    } step = Step::play;
    std::vector<std::pair<SDL_Scancode, bool>> keys;
    const auto press = [&keys](SDL_Scancode key, int times)
    {
        for (int i = 0; i < times; ++i)
            keys.insert(keys.end(), {{key, true}, {key, false}});
    };
    int32_t openedAt = 0;
    int frames = 0;
    const int status =
        play("width 160 height 90 quality 0 loop 0", 100,
             [&](const Shown& shown)
             {
                 if (++frames > 400 || way == ways.size())
                 {
                     if (frames == 401 || way == ways.size())
                         pressEscape(shown.window);
                     return;
                 }
                 if (!keys.empty())
                 {
                     mivoPushKey(shown.window.platformWindow().windowId(), keys.front().first, keys.front().second);
                     keys.erase(keys.begin());
                     return;
                 }
                 WayBack& now = ways[way];
                 const bool inMenu = shown.scene == "menu";
                 switch (step)
                 {
                 case Step::play:
                     if (shown.time >= 500 && !mivoPauseMechanism::isPaused())
                     {
                         press(SDL_SCANCODE_SPACE, 1);
                         step = Step::pause;
                     }
                     break;
                 case Step::pause:
                     if (mivoPauseMechanism::isPaused())
                     {
                         press(SDL_SCANCODE_M, 1);
                         step = Step::open;
                     }
                     break;
                 case Step::open:
                     if (!inMenu)
                         break;
                     // Where the title stood when M was read.
                     now.savedAt = mivoBaseApp::instance()->pipeline()->savedTime();
                     openedAt = s_shownClock;
                     step = Step::menu;
                     break;
                 case Step::menu:
                     if (s_shownClock - openedAt >= 2000)
                     {
                         press(SDL_SCANCODE_DOWN, now.below);
                         press(SDL_SCANCODE_RETURN, 1);
                         step = Step::back;
                     }
                     break;
                 case Step::back:
                     if (inMenu)
                         break;
                     now.times.push_back(shown.time);
                     now.paused.push_back(mivoPauseMechanism::isPaused());
                     if (now.times.size() == 3)
                     {
                         ++way;
                         step = way < ways.size() && mivoPauseMechanism::isPaused() ? Step::pause : Step::play;
                     }
                     break;
                 }
             });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(unexpectedErrors(), std::vector<std::string>());
    ASSERT_EQ(way, ways.size()) << logText();
    for (const WayBack& back : ways)
    {
        SCOPED_TRACE(back.choice);
        const int32_t held = std::string(back.choice) == "continue" ? back.savedAt : 0;
        EXPECT_GT(back.savedAt, 0);
        EXPECT_EQ(back.times, std::vector<int32_t>(3, held));
        EXPECT_EQ(back.paused, std::vector<bool>(3, true));
    }
}

// The harbour as the viewer pauses it with SPACE at 17 s of the
// production: its pause glitch tears the frame (rows shifted along the
// camera's shake noise, the colour channels pulled apart) and leaves it
// otherwise the frame the harbour plays. The first paused frame after
// SPACE is let go (held, it rolls the camera) shows the glitch's second
// tear; it is compared with its golden picture and with the playing frame
// of the same moment, taken after a resume with the clock standing. The
// tear moves pixels along their rows (a channel by a few rows at most), so
// bands of rows keep their colours; a shrunken copy of the frame in its
// lower left does not. The pause overlay's bars above and below the
// picture are left out of that comparison.
TEST_F(ProductionRun, APausedFrameIsThePlayingFrameTornAlongItsRows)
{
    ASSERT_NO_FATAL_FAILURE(writeHarbourScript(5000, 4000));
    // The glitch's state, the overlay's fade and the pause's events on this
    // run's clock alone.
    mivoKuwaharaFilterNode::resetGlitchAccumulator();
    mivoTimeLineDisplayNode::setClock(fixedDisplayClock);
    mivoSceneEventNode::setClock(fixedEventClock);
    constexpr int32_t kWidth = 192;
    constexpr int32_t kHeight = 108;
    constexpr int kPressAt = 3;
    constexpr int kComparedAt = kPressAt + 2;
    int frame = 0;
    mivoGoldenFrame::Frame paused;
    mivoGoldenFrame::Frame playing;
    bool pausedThen = false;
    int32_t pausedTime = -1;
    int32_t playingTime = -2;
    const int status = play("width 192 height 108 quality 0 loop 0", 100,
                            [&](const Shown& shown)
                            {
                                ++frame;
                                const uint32_t window = shown.window.platformWindow().windowId();
                                if (frame == kPressAt || frame == kPressAt + 1)
                                    mivoPushKey(window, SDL_SCANCODE_SPACE, frame == kPressAt);
                                if (frame == kComparedAt)
                                {
                                    pausedThen = mivoPauseMechanism::isPaused();
                                    paused = mivoGoldenFrame::readBack(*shown.window.renderer(), kWidth, kHeight);
                                    pausedTime = shown.time;
                                    // The clock stands from here: the next frame plays the same moment.
                                    s_shownStep = 0;
                                    mivoPauseMechanism::resume();
                                }
                                else if (frame == kComparedAt + 1)
                                {
                                    playing = mivoGoldenFrame::readBack(*shown.window.renderer(), kWidth, kHeight);
                                    playingTime = shown.time;
                                    pressEscape(shown.window);
                                }
                            });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(unexpectedErrors(), std::vector<std::string>());
    ASSERT_TRUE(pausedThen) << "the harbour was not paused";
    ASSERT_EQ(playingTime, pausedTime);
    ASSERT_EQ(paused.rgba.size(), playing.rgba.size());
    EXPECT_TRUE(mivoGoldenFrame::matches(paused, "production_harbour_17_paused"));

    // Between the overlay's bars, bands of twelve rows: each channel's mean
    // over a band within a few levels of the playing frame's.
    constexpr int32_t kBand = 12;
    const auto bandMean = [&](const mivoGoldenFrame::Frame& picture, int32_t firstRow, int channel)
    {
        double sum = 0.0;
        for (int32_t y = firstRow; y < firstRow + kBand; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                sum += picture.rgba[static_cast<size_t>((y * kWidth + x) * 4 + channel)];
        return sum / (kBand * kWidth);
    };
    for (int32_t row = kBand; row + kBand <= kHeight - kBand; row += kBand)
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(bandMean(paused, row, channel), bandMean(playing, row, channel), 8.0)
                << "rows " << row << " to " << row + kBand - 1 << ", channel " << channel;
    // And the tear is there: pixels along edges changed by much in a channel.
    int32_t torn = 0;
    for (int32_t y = kBand; y < kHeight - kBand; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
        {
            int32_t worst = 0;
            for (int c = 0; c < 3; ++c)
            {
                const size_t i = static_cast<size_t>((y * kWidth + x) * 4 + c);
                worst = std::max(worst, std::abs(paused.rgba[i] - playing.rgba[i]));
            }
            torn += worst > 40 ? 1 : 0;
        }
    EXPECT_GT(torn, 100);
}

// The title with one program that does not compile: the glass's fragment
// program, which draws both title words (shaders of other scenes name it
// too). The compiler's message names the program's file and line, the scene,
// the node and the shader, once however many frames draw the words: the
// program is compiled once.
TEST_F(ProductionRun, AProgramThatDoesNotCompileIsNamedOnceWithItsFileLineAndNode)
{
    ASSERT_TRUE(mivoProductionData::breakTitleGlassProgram("production"));
    writeFile("production/script.pss", "init\nset timeLineAt 0\nset timeLineEnd 3000\nset loop 0\nend_init\nbegin\n"
                                       "loadScene \"mivo/title/title.pa\"\nplayScene \"mivo/title/title.pa\" "
                                       "|world|titleCam titleCamShape 0 0 3000 1\nend\n");

    int frames = 0;
    EXPECT_EQ(play("width 320 height 240 quality 0", 100, [&](const Shown&) { ++frames; }), 0);
    EXPECT_GE(frames, 20);
    EXPECT_EQ(logCount("ERROR: (36) : error C1008: undefined variable \"undefinedThing\" in shading program "
                       "./mivo/compiledShaders/94.fs line 36 (scene title, node titleGlass, shader sp)<br>"),
              1)
        << logText();
    EXPECT_EQ(logCount("undefinedThing"), 2) << "the message and the program's line 36: " << logText();
    EXPECT_EQ(logCount("   36: mivoValue2=saturate(dot(p0.xyz,undefinedThing));<br>"), 1);
}

// A viewer who taps each key: its press and its release both reach the
// player before its next frame, as a quick tap does where a frame takes
// longer than the tap. In the title and then in the harbour, SPACE pauses
// (the viewer resumes at once), P writes a photo and M opens the menu, in
// which DOWN (from the title) or UP (from the harbour) moves the selection
// and ENTER chooses: "dwell" back to the title at 0, then "continue" back to
// the harbour where it stood. Each tap is answered within a few frames.
TEST_F(ProductionRun, KeysTappedWithinAFrameAreTakenInTheTitleAndTheHarbour)
{
    ASSERT_NO_FATAL_FAILURE(writeScriptCutTo({"title", "harbour", "menu"}, 20000));
    enum class Answer
    {
        paused,
        photo,
        menu,
        // A selection moved: nothing shows it but the choice that follows.
        moved,
        dwell,
        resumed,
    };
    struct Tap
    {
        const char* scene;
        SDL_Scancode key;
        Answer answer;
        const char* name;
        bool tapped = false;
        // Frames from the tap to its answer; -1 unanswered.
        int frames = -1;
    };
    std::vector<Tap> taps = {
        {"title", SDL_SCANCODE_SPACE, Answer::paused, "SPACE in the title"},
        {"title", SDL_SCANCODE_P, Answer::photo, "P in the title"},
        {"title", SDL_SCANCODE_M, Answer::menu, "M in the title"},
        {"menu", SDL_SCANCODE_DOWN, Answer::moved, "DOWN in the menu"},
        {"menu", SDL_SCANCODE_RETURN, Answer::dwell, "ENTER on \"dwell\""},
        {"harbour", SDL_SCANCODE_SPACE, Answer::paused, "SPACE in the harbour"},
        {"harbour", SDL_SCANCODE_P, Answer::photo, "P in the harbour"},
        {"harbour", SDL_SCANCODE_M, Answer::menu, "M in the harbour"},
        {"menu", SDL_SCANCODE_UP, Answer::moved, "UP in the menu"},
        {"menu", SDL_SCANCODE_RETURN, Answer::resumed, "ENTER on \"continue\""},
    };
    // The screen answers a key within two frames: the frame after the tap
    // reads it, the next one shows what it did.
    constexpr int kPatience = 4;
    constexpr int32_t kStep = 100;
    size_t next = 0;
    int waited = 0;
    int frames = 0;
    int photos = 0;
    int32_t savedAt = -1;
    bool ended = false;
    const auto answered = [&](const Tap& tap, const Shown& shown)
    {
        switch (tap.answer)
        {
        case Answer::paused:
            return mivoPauseMechanism::isPaused();
        case Answer::photo:
            return logCount("photo written: ") > photos;
        case Answer::menu:
            return shown.scene == "menu";
        case Answer::moved:
            return waited == 2;
        case Answer::dwell:
            return shown.scene == "title" && shown.time == 0;
        case Answer::resumed:
            return shown.scene == "harbour" && shown.time == savedAt;
        }
        return false;
    };
    const int status = play("width 160 height 90 quality 0 loop 0", kStep,
                            [&](const Shown& shown)
                            {
                                if (ended)
                                    return;
                                if (next == taps.size() || ++frames > 300)
                                {
                                    pressEscape(shown.window);
                                    ended = true;
                                    return;
                                }
                                Tap& tap = taps[next];
                                if (waited == 0)
                                {
                                    // Through the title's 12 seconds to the harbour at a second a frame.
                                    s_shownStep = shown.scene == tap.scene ? kStep : 1000;
                                    if (shown.scene != tap.scene)
                                        return;
                                    photos = logCount("photo written: ");
                                    if (tap.answer == Answer::resumed)
                                        savedAt = mivoBaseApp::instance()->pipeline()->savedTime();
                                    const uint32_t window = shown.window.platformWindow().windowId();
                                    mivoPushKey(window, tap.key, true);
                                    mivoPushKey(window, tap.key, false);
                                    tap.tapped = true;
                                    waited = 1;
                                    return;
                                }
                                if (answered(tap, shown))
                                {
                                    tap.frames = waited;
                                    if (tap.answer == Answer::paused)
                                        mivoPauseMechanism::resume();
                                    ++next;
                                    waited = 0;
                                }
                                else if (++waited > kPatience)
                                {
                                    // Unanswered: the run ends here.
                                    next = taps.size();
                                }
                            });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(unexpectedErrors(), std::vector<std::string>());
    for (const Tap& tap : taps)
    {
        SCOPED_TRACE(tap.name);
        ASSERT_TRUE(tap.tapped) << "not reached";
        EXPECT_GE(tap.frames, 1) << "unanswered";
    }
}

// The hands a viewer moves and chooses with in the menu: the keyboard's
// arrows and Return, or the pad's directions and cross. The menu opens with
// M either way: the production binds no pad button to it.
enum class MenuHands
{
    keyboard,
    pad,
};

// A viewer who holds each key until the screen answers it, as people do: M
// until the menu shows, the choice until the title is back, so that each
// key's release comes with another scene current than its press. A key the
// screen does not answer within a few frames is let go and pressed again,
// and counted.
class HeldKeyViewer
{
public:
    struct Visit
    {
        const char* choice;
        int32_t below;
    };
    struct Seen
    {
        int menuPresses = 0;
        int choicePresses = 0;
        // The title's time in the last frame before the menu, and in the
        // first frame back.
        int32_t savedAt = -1;
        int32_t backAt = -1;
    };

    HeldKeyViewer(std::vector<Visit> planned, MenuHands hands, mivoVirtualPad* pad)
        : visits(std::move(planned)), seen(visits.size()), m_hands(hands), m_pad(pad)
    {
    }

    void operator()(const Shown& shown)
    {
        m_window = shown.window.platformWindow().windowId();
        if (++m_frames > kMostFrames || m_index >= visits.size())
        {
            if (!m_escaped)
                pressEscape(shown.window);
            m_escaped = true;
            return;
        }
        if (!m_actions.empty())
        {
            act(m_actions.front().first, m_actions.front().second);
            m_actions.erase(m_actions.begin());
            return;
        }
        const Visit& visit = visits[m_index];
        Seen& visitSeen = seen[m_index];
        switch (m_phase)
        {
        case Phase::playing:
            if (shown.scene == "title" && ++m_waited > kFramesBetween)
            {
                act(Key::menu, true);
                ++visitSeen.menuPresses;
                m_phase = Phase::opening;
                m_waited = 0;
            }
            break;
        case Phase::opening:
            if (shown.scene == "menu")
            {
                act(Key::menu, false);
                // The menu opens with its top entry selected.
                for (int i = 0; i < visit.below; ++i)
                    tap(Key::down);
                m_actions.emplace_back(Key::choose, true);
                ++visitSeen.choicePresses;
                m_phase = Phase::choosing;
                m_waited = 0;
                break;
            }
            visitSeen.savedAt = shown.time;
            if (++m_waited >= kPatience && visitSeen.menuPresses < kMostPresses)
            {
                pressAgain(Key::menu);
                ++visitSeen.menuPresses;
            }
            break;
        case Phase::choosing:
            if (shown.scene != "menu")
            {
                act(Key::choose, false);
                visitSeen.backAt = shown.time;
                m_phase = Phase::back;
                m_waited = 0;
                break;
            }
            if (++m_waited >= kPatience && visitSeen.choicePresses < kMostPresses)
            {
                pressAgain(Key::choose);
                ++visitSeen.choicePresses;
            }
            break;
        case Phase::back:
            if (++m_waited >= kFramesBetween)
            {
                ++m_index;
                m_phase = Phase::playing;
                m_waited = 0;
            }
            break;
        }
    }

    std::vector<Visit> visits;
    std::vector<Seen> seen;

private:
    enum class Key
    {
        menu,
        down,
        choose,
    };
    enum class Phase
    {
        playing,
        opening,
        choosing,
        back,
    };
    static constexpr int kFramesBetween = 3;
    // The screen answers a key within two frames: the frame after the key
    // reads it, the next one shows the other scene.
    static constexpr int kPatience = 6;
    static constexpr int kMostPresses = 3;
    static constexpr int kMostFrames = 400;

    void act(Key key, bool down)
    {
        if (m_hands == MenuHands::pad && key != Key::menu)
        {
            const SDL_GameControllerButton buttons[] = {SDL_CONTROLLER_BUTTON_INVALID, SDL_CONTROLLER_BUTTON_DPAD_DOWN,
                                                        SDL_CONTROLLER_BUTTON_A};
            m_pad->press(buttons[static_cast<int>(key)], down);
            return;
        }
        const SDL_Scancode keys[] = {SDL_SCANCODE_M, SDL_SCANCODE_DOWN, SDL_SCANCODE_RETURN};
        mivoPushKey(m_window, keys[static_cast<int>(key)], down);
    }
    // Down in one frame, up in the next.
    void tap(Key key)
    {
        m_actions.emplace_back(key, true);
        m_actions.emplace_back(key, false);
    }
    void pressAgain(Key key)
    {
        act(key, false);
        m_actions.emplace_back(key, true);
        m_waited = 0;
    }

    MenuHands m_hands;
    mivoVirtualPad* m_pad;
    uint32_t m_window = 0;
    size_t m_index = 0;
    Phase m_phase = Phase::playing;
    int m_waited = 0;
    int m_frames = 0;
    bool m_escaped = false;
    std::vector<std::pair<Key, bool>> m_actions;
};

class MenuKeysHeldRun : public ProductionRun, public testing::WithParamInterface<MenuHands>
{
};

// Three visits to the menu, through "continue", "dwell" and "watch", each
// key held until the screen answers it: every M opens the menu and every
// choice leaves it at its first press, so the title's M and the menu's
// choice each see the release of the press they took, though the release
// comes with the other scene current.
TEST_P(MenuKeysHeldRun, EveryPressOpensOrLeavesTheMenuTheFirstTime)
{
    ASSERT_NO_FATAL_FAILURE(writeTitleAndMenuScript());
    std::unique_ptr<mivoVirtualPad> pad;
    if (GetParam() == MenuHands::pad)
    {
        // The test's window need not have the focus for the pad's input.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        pad = std::make_unique<mivoVirtualPad>();
        ASSERT_NO_FATAL_FAILURE(pad->plugIn());
    }
    HeldKeyViewer viewer({{"continue", 0}, {"dwell", 1}, {"watch", 2}}, GetParam(), pad.get());
    const int status = play("width 160 height 90 quality 0 loop 0", 100, [&](const Shown& shown) { viewer(shown); });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(unexpectedErrors(), std::vector<std::string>());
    for (size_t i = 0; i < viewer.visits.size(); ++i)
    {
        const HeldKeyViewer::Seen& seen = viewer.seen[i];
        const std::string choice = viewer.visits[i].choice;
        SCOPED_TRACE(choice);
        EXPECT_EQ(seen.menuPresses, 1) << "presses of M until the menu showed";
        EXPECT_EQ(seen.choicePresses, 1) << "presses of the choice until the title showed";
        EXPECT_EQ(seen.backAt, choice == "continue" ? seen.savedAt : 0);
    }
    // The title's menu request, once a visit.
    EXPECT_EQ(logCount("scene nr: "), 3);
}

INSTANTIATE_TEST_SUITE_P(Hands, MenuKeysHeldRun, testing::Values(MenuHands::keyboard, MenuHands::pad),
                         [](const testing::TestParamInfo<MenuHands>& info)
                         { return info.param == MenuHands::keyboard ? "Keyboard" : "Pad"; });
} // namespace
