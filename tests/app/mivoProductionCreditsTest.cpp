// The production's hidden credits, played by the player (WinMain, from the
// packed data folder) on one clock that moves a fixed step a frame and that
// the credits, the scene events and the display read too: a viewer who only
// watches collects none, and each of the ten is collected by the act that
// finds it (tools/production/mivoCreditShots.cpp lists them), after which
// the menu lists "hidden" and plays it.
// What a credit sees is worked out on the processor, from the scene's bounds
// and the camera's frustum: each run has a process of its own on Mesa's
// no-op driver, which leaves out the pictures and most of a frame's time.

#include "app/mivoBaseApp.h"
#include "app/mivoEditorTimeLine.h"
#include "app/mivoPauseMechanism.h"
#include "app/mivoPreviewPipeline.h"
#include "app/mivoShellClock.h"
#include "app/mivoWin32Window.h"
#include "app/mivoWinMain.h"
#include "core/mivoToolRunner.h"
#include "graph/mivoNodeContainer.h"
#include "nodes/demo/mivoCreditNotifierNode.h"
#include "nodes/demo/mivoDemoProgress.h"
#include "nodes/demo/mivoMenuNode.h"
#include "nodes/demo/mivoSceneEventNode.h"
#include "nodes/demo/mivoTimeLineDisplayNode.h"
#include "tests/support/mivoKeyPress.h"
#include "tests/support/mivoMessageBoxRecorder.h"
#include "tests/support/mivoOwnProcess.h"
#include "tests/support/mivoProductionData.h"
#include "tests/support/mivoSoundData.h"
#include "tests/support/mivoTestDirectory.h"
#include "tests/support/mivoVirtualPad.h"

#include <SDL.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// What one frame showed, seen just before it was presented.
struct CreditFrame
{
    std::string scene;
    bool sceneHasCredit;
    int32_t time;
    const mivoWin32Window& window;
};

// The run's one clock, in milliseconds: it stands still while a frame is
// drawn and moves the step when the frame is shown.
int32_t s_creditClock = 0;
int32_t s_creditStep = 0;
std::function<void(const CreditFrame&)>* s_onCreditFrame = nullptr;

int32_t creditShellClock()
{
    return s_creditClock;
}
uint32_t creditNotifierClock()
{
    return static_cast<uint32_t>(s_creditClock);
}
double creditEventClock()
{
    return s_creditClock / 1000.0;
}
int64_t creditDisplayClock()
{
    return s_creditClock;
}

bool holdsCredit(const mivoNodeContainer& scene)
{
    for (const mivoDependencyNode* node : scene.nodes())
        if (node->isOfType(mivoCreditNotifierNode::kTypeId))
            return true;
    return false;
}

void observeCreditFrame(mivoWin32Window& window)
{
    mivoBaseApp* app = mivoBaseApp::instance();
    mivoPreviewPipeline* pipeline = app ? app->pipeline() : nullptr;
    if (s_onCreditFrame && pipeline && pipeline->timeLine() && !window.loading())
    {
        const mivoNodeContainer* scene = pipeline->currentScene();
        (*s_onCreditFrame)({scene ? scene->sceneName() : std::string(), scene && holdsCredit(*scene),
                            pipeline->timeLine()->timeLineAt, window});
    }
    s_creditClock += s_creditStep;
}

void sendKey(const mivoWin32Window& window, SDL_Scancode key, bool down)
{
    mivoPushKey(window.platformWindow().windowId(), key, down);
}

bool collected(int32_t credit)
{
    const std::vector<int>& credits = mivoDemoProgress::instance().collectedCredits;
    return credit < static_cast<int32_t>(credits.size()) && credits[static_cast<size_t>(credit)] != 0;
}

class ProductionCredits : public mivoTestFixture
{
protected:
    void SetUp() override
    {
        mivoDemoProgress::instance().clear();
        s_creditClock = 0;
        setShellClockSource(creditShellClock);
        mivoCreditNotifierNode::setClock(creditNotifierClock);
        mivoSceneEventNode::setClock(creditEventClock);
        mivoTimeLineDisplayNode::setClock(creditDisplayClock);
        mivoWin32Window::setPresentObserver(observeCreditFrame);
    }
    void TearDown() override
    {
        mivoWin32Window::setPresentObserver(nullptr);
        mivoTimeLineDisplayNode::setClock(nullptr);
        mivoSceneEventNode::setClock(nullptr);
        mivoCreditNotifierNode::setClock(nullptr);
        setShellClockSource(nullptr);
        mivoPauseMechanism::resetState();
        mivoDemoProgress::instance().clear();
        s_onCreditFrame = nullptr;
    }

    // In the test's own process, on the no-op driver: false. In the test
    // program, which ran it so: true, and the test ends there.
    static bool runOnTheNoOpDriver()
    {
        // The driver never frees what it allocated: the process reads leak
        // suppressions that name it (the test main puts the variable back).
        setenv("LSAN_OPTIONS", "suppressions=" MIVO_NO_OP_DRIVER_LEAKS ":print_suppressions=0", 1);
        if (mivoRunInOwnProcess(mivoVideoHold::kHeld))
            return true;
        // Without the driver's own thread, as the production benchmark runs it.
        setenv("GALLIUM_NOOP", "1", 1);
        setenv("GALLIUM_THREAD", "0", 1);
        return false;
    }

    // Packs the production as ./play does and plays it in a window of that
    // size, calling onFrame for every frame of the timeline; the player's
    // status.
    int play(const std::string& size, std::function<void(const CreditFrame&)> onFrame)
    {
        fs::copy(mivoProductionData::dataFolder(), "production", fs::copy_options::recursive);
        writeFile("mivo/music/composer_-_glass_harbour.mp3", mivoMakeSilentMp3(40, 48000, true));
        const fs::path tool = MIVO_PACK_TOOL_PATH;
        EXPECT_TRUE(runToolAndWait((tool.parent_path().string() + "/").c_str(), tool.filename().c_str(),
                                   {"build", "production", "demo.pack"}));
        writeFile("mivo.ini", "windowed 1 " + size +
                                  " displayPanel 0 noMusic 1 benchmark 0 quality 0 loop 0 scriptFileName script.pss");
        s_creditStep = kLongestCountedStep;
        s_onCreditFrame = &onFrame;
        const int status = WinMain();
        s_onCreditFrame = nullptr;
        EXPECT_EQ(mivoBaseApp::instance(), nullptr);
        return status;
    }

    // The longest time between two frames over which a credit's viewing time
    // still counts.
    static constexpr int32_t kLongestCountedStep = 200;

    mivoMessageBoxRecorder m_boxes;
};

// The whole production without a key pressed or a pad touched, at the
// longest step that still counts a credit's viewing time wherever a credit
// waits (in every scene the timeline plays; elsewhere ten times that), in a
// 4:3 window: it shows the cameras' whole 3:2 film, the tallest view any
// window gives, and every window the same width of view.
TEST_F(ProductionCredits, AViewerWhoOnlyWatchesCollectsNone)
{
    if (runOnTheNoOpDriver())
        return;
    std::map<std::string, int> framesOfScene;
    int32_t lastTime = -1;
    const int status = play("width 144 height 108",
                            [&](const CreditFrame& shown)
                            {
                                if (shown.sceneHasCredit)
                                    ++framesOfScene[shown.scene];
                                lastTime = shown.time;
                                s_creditStep = shown.sceneHasCredit ? kLongestCountedStep : 10 * kLongestCountedStep;
                            });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(m_boxes.boxes.empty());
    EXPECT_GT(lastTime, 216000 - 10 * kLongestCountedStep);
    EXPECT_EQ(framesOfScene.size(), 6u) << "every scene the timeline plays holds a credit";
    EXPECT_EQ(logCount("collected by"), 0) << logText();
    for (int32_t credit = 0; credit < 10; ++credit)
        EXPECT_FALSE(collected(credit)) << credit;
}

// One run, the acts in the timeline's order; each credit is still to be
// found when its act begins, and found before the next act begins. Between
// the acts the clock moves a second a frame. P takes a photo in every scene
// the timeline plays (in the tunnel and the greetings it is the act). Once
// all ten are found the menu lists "hidden", and choosing it plays the
// reward over the closing scene.
TEST_F(ProductionCredits, EachCreditIsCollectedByTheActThatFindsIt)
{
    if (runOnTheNoOpDriver())
        return;
    enum class Act
    {
        pause,
        stickLeft,
        stickRight,
        leanRight,
        rattle,
        pauseAndScrubToTheLeap,
        photo,
        pauseAndScrubBack,
    };
    struct Find
    {
        Act act;
        int32_t from; // timeline ms
        int32_t credit;
        const char* notifier;
    };
    const std::vector<Find> kFinds = {
        {Act::pause, 4000, 1, "signatureCredit"},
        {Act::stickLeft, 13000, 0, "quayCredit"},
        {Act::rattle, 21000, 2, "rattleCredit"},
        // The lighthouse's crate is up from 38.2 s to 38.6 s of the timeline.
        {Act::pauseAndScrubToTheLeap, 36000, 3, "hiddenCredit"},
        {Act::leanRight, 50000, 7, "leanCredit"},
        {Act::photo, 66000, 4, "glintCredit"},
        // Afloat from 121 s to 122.2 s; the pause comes to a halt within
        // half a second of the timeline.
        {Act::pause, 121000, 5, "flotsamCredit"},
        {Act::stickRight, 125000, 8, "driftCredit"},
        {Act::photo, 205000, 9, "towerCredit"},
        {Act::pauseAndScrubBack, 210000, 6, "rewindCredit"},
    };
    // A photo in each scene that no act takes one in.
    const std::map<int32_t, std::string> kPhotos = {
        {1000, "title"}, {17000, "harbour"}, {33000, "lighthouse"}, {116000, "sea"}};
    const std::set<std::string> kScenes = {"title", "harbour", "lighthouse", "tunnel", "sea", "closing"};
    // Scrubbing stops a frame after the key is let go.
    constexpr int32_t kLeap = 38300;
    // Ten timeline milliseconds for each of the clock's while scrubbing:
    // 0.4 s of scrubbing back lifts the closing's crate, 4 s of the timeline.
    constexpr int32_t kScrubStep = 10;
    constexpr int kScrubBackFrames = 40;
    constexpr int kFramesToFind = 80;
    constexpr int32_t kBetweenActs = 1000;

    // The test's window need not have the focus (other programs' windows
    // come and go on the display): SDL hands on the pad's input all the same.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    mivoVirtualPad pad;
    pad.plugIn();
    size_t current = 0;
    int frameOfAct = -1;
    std::vector<bool> foundBeforeItsAct(kFinds.size(), false);
    std::vector<int> framesTaken(kFinds.size(), -1);
    bool scrubbing = false;
    int scrubbedFrames = 0;
    auto photo = kPhotos.begin();
    int photosWritten = 0;
    std::set<std::string> photographed;
    // Once every credit is found: M, then "hidden" chosen in the menu.
    std::vector<std::pair<SDL_Scancode, bool>> keys;
    std::vector<std::string> listed;
    bool menuAsked = false;
    std::string rewardScene;
    int rewardFrames = 0;
    const auto tap = [&keys](SDL_Scancode key, int times)
    {
        for (int i = 0; i < times; ++i)
            keys.insert(keys.end(), {{key, true}, {key, false}});
    };
    const auto reward = [&](const CreditFrame& shown)
    {
        const std::string timeLine = mivoBaseApp::instance()->pipeline()->timeLine()->name();
        if (!menuAsked)
        {
            tap(SDL_SCANCODE_M, 1);
            menuAsked = true;
        }
        else if (timeLine == "menu" && listed.empty())
        {
            listed = mivoMenuNode::visibleActions();
            const auto hidden = std::find(listed.begin(), listed.end(), "hidden");
            tap(SDL_SCANCODE_DOWN, int(hidden - listed.begin()));
            tap(SDL_SCANCODE_RETURN, 1);
        }
        else if (timeLine == "hidden" && ++rewardFrames == 3)
        {
            rewardScene = shown.scene;
            tap(SDL_SCANCODE_ESCAPE, 1);
        }
    };
    const int status =
        play("width 192 height 108",
             [&](const CreditFrame& shown)
             {
                 if (!keys.empty())
                 {
                     sendKey(shown.window, keys.front().first, keys.front().second);
                     keys.erase(keys.begin());
                     return;
                 }
                 if (logCount("photo written: ") > photosWritten)
                 {
                     ++photosWritten;
                     photographed.insert(shown.scene);
                 }
                 if (current == kFinds.size())
                     return reward(shown);
                 const Find& find = kFinds[current];
                 if (frameOfAct < 0)
                 {
                     s_creditStep = shown.time + kBetweenActs < find.from ? kBetweenActs : kLongestCountedStep;
                     if (photo != kPhotos.end() && shown.time >= photo->first)
                     {
                         ++photo;
                         tap(SDL_SCANCODE_P, 1);
                         return;
                     }
                     if (shown.time < find.from)
                         return;
                     foundBeforeItsAct[current] = collected(find.credit);
                     frameOfAct = 0;
                     switch (find.act)
                     {
                     case Act::stickLeft:
                         pad.move(SDL_CONTROLLER_AXIS_LEFTX, -32768);
                         break;
                     case Act::stickRight:
                         pad.move(SDL_CONTROLLER_AXIS_LEFTX, 32767);
                         break;
                     case Act::leanRight:
                         pad.move(SDL_CONTROLLER_AXIS_RIGHTX, 32767);
                         break;
                     case Act::rattle:
                         pad.press(SDL_CONTROLLER_BUTTON_A);
                         break;
                     case Act::photo:
                         sendKey(shown.window, SDL_SCANCODE_P, true);
                         break;
                     default:
                         sendKey(shown.window, SDL_SCANCODE_SPACE, true);
                         break;
                     }
                     return;
                 }
                 ++frameOfAct;
                 if (frameOfAct == 1 && find.act == Act::photo)
                     sendKey(shown.window, SDL_SCANCODE_P, false);
                 else if (frameOfAct == 1 && (find.act == Act::pause || find.act == Act::pauseAndScrubToTheLeap ||
                                              find.act == Act::pauseAndScrubBack))
                     sendKey(shown.window, SDL_SCANCODE_SPACE, false);
                 if (find.act == Act::pauseAndScrubToTheLeap && !scrubbing && shown.time < kLeap &&
                     mivoPauseMechanism::isHalted())
                 {
                     scrubbing = true;
                     s_creditStep = kScrubStep;
                     sendKey(shown.window, SDL_SCANCODE_RIGHT, true);
                 }
                 if (find.act == Act::pauseAndScrubToTheLeap && scrubbing && shown.time >= kLeap)
                 {
                     scrubbing = false;
                     s_creditStep = kLongestCountedStep;
                     sendKey(shown.window, SDL_SCANCODE_RIGHT, false);
                 }
                 if (find.act == Act::pauseAndScrubBack && scrubbedFrames == 0 && !scrubbing &&
                     mivoPauseMechanism::isHalted())
                 {
                     scrubbing = true;
                     s_creditStep = kScrubStep;
                     sendKey(shown.window, SDL_SCANCODE_LEFT, true);
                 }
                 if (find.act == Act::pauseAndScrubBack && scrubbing && ++scrubbedFrames == kScrubBackFrames)
                 {
                     scrubbing = false;
                     s_creditStep = kLongestCountedStep;
                     sendKey(shown.window, SDL_SCANCODE_LEFT, false);
                 }
                 const bool found = collected(find.credit);
                 if (!found && frameOfAct < kFramesToFind)
                     return;
                 framesTaken[current] = found ? frameOfAct : -1;
                 // Back to playing: the stick and the button let go, a pause ended.
                 pad.move(SDL_CONTROLLER_AXIS_LEFTX, 0);
                 pad.move(SDL_CONTROLLER_AXIS_RIGHTX, 0);
                 pad.press(SDL_CONTROLLER_BUTTON_A, false);
                 if (mivoPauseMechanism::isPaused())
                     mivoPauseMechanism::resume();
                 ++current;
                 frameOfAct = -1;
             });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(m_boxes.boxes.empty());
    ASSERT_EQ(current, kFinds.size()) << "the run ended before every act";
    for (size_t i = 0; i < kFinds.size(); ++i)
    {
        const Find& find = kFinds[i];
        SCOPED_TRACE(find.notifier);
        EXPECT_FALSE(foundBeforeItsAct[i]);
        EXPECT_GE(framesTaken[i], 0) << "not found by its act";
        // Numbered as the greetings panel's cell.
        EXPECT_EQ(logCount("credit " + std::to_string(find.credit + 1) + " collected by " + find.notifier), 1)
            << logText();
    }
    EXPECT_EQ(photographed, kScenes) << "the scenes in which P wrote a photo";
    EXPECT_EQ(listed, (std::vector<std::string>{"continue", "dwell", "watch", "demoscene", "hidden"}));
    EXPECT_EQ(rewardScene, "closing") << "\"hidden\" did not play";
}
} // namespace
