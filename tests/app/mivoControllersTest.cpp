#include "app/mivoControllerInput.h"
#include "app/mivoControllersManager.h"
#include "app/mivoGamePadController.h"
#include "app/mivoShellClock.h"
#include "app/mivoWin32Controllers.h"
#include "platform/mivoPlatformKeys.h"
#include "platform/mivoPlatformMouse.h"
#include "tests/support/mivoFakeShell.h"
#include "tests/support/mivoGraphFixture.h"
#include "tests/support/mivoRecordingCallback.h"
#include "tests/support/mivoVirtualPad.h"

#include <SDL2/SDL.h>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <new>
#include <optional>
#include <set>

namespace
{
// A controller of the player's list that logs its polls and output updates.
class LoggingController : public mivoWin32BaseController
{
public:
    LoggingController(std::vector<std::string>& log, std::string label) : m_log(log), m_label(std::move(label))
    {
        addInput("BUTTON");
    }
    ~LoggingController() override { m_log.push_back(m_label + " deleted"); }

    int poll(mivoNodeContainer*) override
    {
        m_log.push_back(m_label + " poll");
        return 1;
    }
    int updateOutputs(mivoNodeContainer*) override
    {
        m_log.push_back(m_label + " outputs");
        return 2;
    }

private:
    std::vector<std::string>& m_log;
    std::string m_label;
};

class ControllersTest : public mivoGraphFixture
{
protected:
    ControllersTest() : m_node("node") {}
    ~ControllersTest() override
    {
        mivoControllersManager& manager = mivoControllersManager::instance();
        manager.deleteCallbacks(m_scene);
        manager.deleteCallbacks(m_otherScene);
        manager.deleteControllers();
        mivoBaseControllerCallback::clearPending();
    }

    mivoRecordingCallback* recorder(const std::string& label, mivoAttributeHandle target = mivoAttributeHandle())
    {
        return new mivoRecordingCallback(m_log, label, target);
    }

    // Registers the usual controllers and hands back the keyboard.
    mivoWin32KeyboardController& keyboard()
    {
        if (!mivoControllersManager::instance().findController("keyboard1"))
            createControllers();
        return *dynamic_cast<mivoWin32KeyboardController*>(
            mivoControllersManager::instance().findController("keyboard1"));
    }
    mivoBaseController& mouse()
    {
        keyboard();
        return *mivoControllersManager::instance().findController("mouse1");
    }

    static SDL_Event keyEvent(Uint32 type, SDL_Scancode scancode)
    {
        SDL_Event event{};
        event.type = type;
        event.key.keysym.scancode = scancode;
        return event;
    }
    static mivoPlatformEvent mouseEvent(mivoPlatformEvent::Type type, mivoPlatformMouseButton button)
    {
        mivoPlatformEvent event;
        event.type = type;
        event.button = button;
        return event;
    }

    mivoFakeScene m_sceneData;
    mivoFakeScene m_otherSceneData;
    mivoNodeContainer* m_scene = mivoFakeScenes::container(&m_sceneData);
    mivoNodeContainer* m_otherScene = mivoFakeScenes::container(&m_otherSceneData);
    mivoCountingNode m_node;
    std::vector<std::string> m_log;
};

TEST(ControllerPathTest, PathSplitsAtTheFirstDot)
{
    const struct
    {
        const char* path;
        const char* controller;
        const char* input;
    } cases[] = {
        {"keyboard1.SPACE", "keyboard1", "SPACE"},
        {"nodot", "nodot", "nodot"},
        {"keyboard1.NUM_.", "keyboard1", "NUM_."},
        {".x", "", "x"},
        {"x.", "x", ""},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.path);
        EXPECT_EQ(controllerNameOf(test.path), test.controller);
        EXPECT_EQ(inputNameOf(test.path), test.input);
    }
}

TEST_F(ControllersTest, ManagerKeepsControllersByName)
{
    mivoControllersManager& manager = mivoControllersManager::instance();
    auto* first = new LoggingController(m_log, "first");
    auto* second = new LoggingController(m_log, "second");
    manager.addController("zeta", first);
    manager.addController("alpha", first);
    manager.addController("zeta", second);
    EXPECT_EQ(manager.findController("zeta"), second);
    EXPECT_EQ(manager.findController("alpha"), first);
    EXPECT_EQ(manager.findController("none"), nullptr);

    std::vector<std::string> names{"before"};
    manager.controllerNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"before", "alpha", "zeta"}));

    manager.addController("alpha", nullptr);
    manager.deleteControllers();
    EXPECT_EQ(m_log, std::vector<std::string>{"second deleted"});
    EXPECT_EQ(manager.findController("zeta"), nullptr);
    delete first;
}

TEST_F(ControllersTest, ControllersArePolledInCreationOrder)
{
    auto* b = new LoggingController(m_log, "b");
    {
        LoggingController gone(m_log, "gone");
    }
    auto* a = new LoggingController(m_log, "a");
    m_log.clear();
    EXPECT_EQ(pollControllers(m_scene), 2);
    EXPECT_EQ(updateControllerOutputs(nullptr), 4);
    EXPECT_EQ(m_log, (std::vector<std::string>{"b poll", "a poll", "b outputs", "a outputs"}));
    delete a;
    delete b;
}

TEST_F(ControllersTest, RegistrationNamesTheControllerAndChecksTheInput)
{
    mivoWin32KeyboardController keys;
    EXPECT_EQ(keys.name(), "");
    EXPECT_EQ(keys.registerCallback("keyboard1.SPACE", recorder("space:"), m_scene), mivoBaseController::kBound);
    EXPECT_EQ(keys.name(), "keyboard1");

    mivoRecordingCallback unknown(m_log);
    EXPECT_EQ(keys.registerCallback("keyboard1.NOT_A_KEY", &unknown, m_scene), mivoBaseController::kUnknownInput);
    EXPECT_EQ(keys.registerCallback("keyboard1.SPACE", &unknown, nullptr), mivoBaseController::kUnknownInput);
    // A path without a dot is both controller and input name.
    EXPECT_EQ(keys.registerCallback("SPACE", recorder("nodot:"), m_scene), mivoBaseController::kBound);
    EXPECT_EQ(keys.name(), "SPACE");
    const mivoControllerBindings& bindings = mivoControllersManager::instance().bindings(m_scene);
    EXPECT_EQ(bindings.size(), 2u);
    EXPECT_EQ(bindings.count("SPACE"), 1u);
}

TEST_F(ControllersTest, DispatchReachesTheBindingsOfThatSceneOnly)
{
    mivoWin32MouseController mouse;
    ASSERT_EQ(mouse.registerCallback("mouse1.LEFT_BUTTON", recorder("a:"), m_scene), 0);
    ASSERT_EQ(mouse.registerCallback("mouse1.LEFT_BUTTON", recorder("b:"), m_scene), 0);
    ASSERT_EQ(mouse.registerCallback("mouse1.X", recorder("x:"), m_scene), 0);
    ASSERT_EQ(mouse.registerCallback("mouse1.LEFT_BUTTON", recorder("other:"), m_otherScene), 0);

    EXPECT_TRUE(mouse.dispatchInput("LEFT_BUTTON", m_scene, 0.5f).ok());
    EXPECT_EQ(m_log, (std::vector<std::string>{"a:0.5", "b:0.5"}));
    EXPECT_TRUE(mouse.dispatchInput("WHEEL", m_scene, 1.0f).failed());
    EXPECT_TRUE(mouse.dispatchInput("LEFT_BUTTON", nullptr, 1.0f).failed());
    mivoFakeScene emptyData;
    EXPECT_TRUE(mouse.dispatchInput("LEFT_BUTTON", mivoFakeScenes::container(&emptyData), 1.0f).failed());
}

TEST_F(ControllersTest, RemovingOneAttributesCallbacksLeavesTheOthers)
{
    mivoWin32MouseController mouse;
    const mivoAttributeHandle i = m_node.findAttribute("i");
    const mivoAttributeHandle j = m_node.findAttribute("j");
    mouse.registerCallback("mouse1.LEFT_BUTTON", recorder("i:", i), m_scene);
    mouse.registerCallback("mouse1.LEFT_BUTTON", recorder("j:", j), m_scene);
    mouse.registerCallback("mouse1.X", recorder("x:", i), m_scene);
    mouse.registerCallback("mouse1.LEFT_BUTTON", recorder("other:", i), m_otherScene);

    mouse.removeCallbacks(i, nullptr);
    mouse.removeCallbacks(mivoAttributeHandle(), m_scene);
    EXPECT_TRUE(m_log.empty());

    mivoWin32KeyboardController keys;
    mivoControllersManager::instance().addController("mouse1", &mouse);
    mivoControllersManager::instance().addController("keyboard1", &keys);
    mivoControllersManager::instance().removeCallbacksForAttribute(i, m_scene);
    EXPECT_EQ(m_log, (std::vector<std::string>{"i:deleted", "x:deleted"}));

    m_log.clear();
    EXPECT_TRUE(mouse.dispatchInput("LEFT_BUTTON", m_scene, 1.0f).ok());
    EXPECT_TRUE(mouse.dispatchInput("LEFT_BUTTON", m_otherScene, 2.0f).ok());
    EXPECT_EQ(m_log, (std::vector<std::string>{"j:1", "other:2"}));

    mivoControllersManager::instance().addController("mouse1", nullptr);
    mivoControllersManager::instance().addController("keyboard1", nullptr);
}

TEST_F(ControllersTest, DeletingASceneCallbacksDeletesEachOnce)
{
    mivoWin32MouseController mouse;
    mouse.registerCallback("mouse1.LEFT_BUTTON", recorder("a:"), m_scene);
    mouse.registerCallback("mouse1.LEFT_BUTTON", recorder("b:"), m_scene);
    mouse.registerCallback("mouse1.Y", new mivoCumulateCallback(recorder("child:")), m_scene);
    mouse.registerCallback("mouse1.Y", recorder("kept:"), m_otherScene);
    mivoControllersManager& manager = mivoControllersManager::instance();

    manager.deleteCallbacks(nullptr);
    EXPECT_TRUE(m_log.empty());
    manager.deleteCallbacks(m_scene);
    std::multiset<std::string> deleted(m_log.begin(), m_log.end());
    EXPECT_EQ(deleted, (std::multiset<std::string>{"a:deleted", "b:deleted", "child:deleted"}));
    EXPECT_EQ(manager.findBindings(m_scene), nullptr);
    manager.deleteCallbacks(m_scene);
    EXPECT_EQ(m_log.size(), 3u);
    EXPECT_EQ(manager.findBindings(m_otherScene)->size(), 1u);
}

TEST_F(ControllersTest, FeedbackIsTheLastFeedbackCallbackBound)
{
    mivoWin32MouseController mouse;
    mivoStatus status;
    m_node.findAttribute("i").setFloat(status, 0.25f);
    m_node.findAttribute("j").setInt(status, 3);
    float value = -1.0f;
    EXPECT_TRUE(mouse.readFeedback("X", m_scene, value).failed());
    EXPECT_FLOAT_EQ(value, -1.0f);

    mouse.registerCallback("mouse1.X", new mivoFeedbackCallback(m_node.findAttribute("i")), m_scene);
    mouse.registerCallback("mouse1.X", new mivoFeedbackCallback(m_node.findAttribute("j")), m_scene);
    // A scene may bind any callback to an output; it has no value to give.
    mouse.registerCallback("mouse1.X", new mivoCumulateCallback(recorder("shaping:")), m_scene);
    EXPECT_TRUE(mouse.readFeedback("X", m_scene, value).ok());
    EXPECT_FLOAT_EQ(value, 3.0f);
    EXPECT_TRUE(mouse.readFeedback("X", nullptr, value).failed());

    value = -1.0f;
    mouse.registerCallback("mouse1.Y", recorder("plain:"), m_scene);
    EXPECT_TRUE(mouse.readFeedback("Y", m_scene, value).ok());
    EXPECT_FLOAT_EQ(value, -1.0f);
}

TEST_F(ControllersTest, KeyboardHasTheHundredAndFourKeys)
{
    const mivoWin32KeyboardController& keys = keyboard();
    const std::vector<std::string>& names = keys.inputNames();
    ASSERT_EQ(names.size(), 104u);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 104u);
    EXPECT_EQ(names[0], "A");
    EXPECT_EQ(names[25], "Z");
    EXPECT_EQ(names[26], "0");
    EXPECT_EQ(names[35], "9");
    EXPECT_EQ(names[36], "LEFT_SHIFT");
    EXPECT_EQ(names[103], "'");

    const struct
    {
        int32_t virtualKey;
        const char* name;
    } codes[] = {
        {0x41, "A"},
        {0x5A, "Z"},
        {0x30, "0"},
        {0x39, "9"},
        {0xA0, "LEFT_SHIFT"},
        {0xA5, "RIGHT_ALT"},
        {0x70, "F1"},
        {0x7B, "F12"},
        {0x5D, "APPLICATION_KEY"},
        {0x2A, "PRINT_SCREEN"},
        {0x2C, ""},
        {0x6C, "NUM_ENTER"},
        {0x0D, "ENTER"},
        {0x92, "="},
        {0xBB, ""},
        {0x60, "NUM_0"},
        {0x6F, "NUM_/"},
        {0x20, "SPACE"},
        {0x1B, "ESC"},
        {0xC0, "~"},
        {0xDC, "BACKSLASH"},
        {0xDE, "'"},
        {0x7C, ""},
    };
    for (const auto& code : codes)
        EXPECT_EQ(keys.keyName(code.virtualKey), code.name) << std::hex << code.virtualKey;
}

TEST_F(ControllersTest, EveryKeyButThreeIsReachedFromTheKeyboard)
{
    mivoWin32KeyboardController& keys = keyboard();
    std::multiset<std::string> reached;
    for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode)
    {
        const std::string name = keys.keyName(static_cast<int32_t>(mivoPlatformVirtualKey(scancode)));
        if (!name.empty())
            reached.insert(name);
    }
    std::multiset<std::string> expected(keys.inputNames().begin(), keys.inputNames().end());
    // Codes no keyboard sends; the keypad's Enter is Enter.
    for (const char* unreachable : {"=", "NUM_ENTER", "PRINT_SCREEN"})
        expected.erase(unreachable);
    expected.insert("ENTER");
    EXPECT_EQ(reached, expected);

    const struct
    {
        SDL_Scancode scancode;
        const char* name;
    } keysPressed[] = {
        {SDL_SCANCODE_SPACE, "SPACE"},
        {SDL_SCANCODE_KP_ENTER, "ENTER"},
        {SDL_SCANCODE_LSHIFT, "LEFT_SHIFT"},
        {SDL_SCANCODE_RGUI, "RIGHT_WIN"},
        {SDL_SCANCODE_GRAVE, "~"},
        {SDL_SCANCODE_KP_5, "NUM_5"},
        {SDL_SCANCODE_KP_PERIOD, "NUM_."},
        {SDL_SCANCODE_1, "1"},
        {SDL_SCANCODE_Q, "Q"},
        {SDL_SCANCODE_EQUALS, ""},
        {SDL_SCANCODE_PRINTSCREEN, ""},
        {SDL_SCANCODE_UNKNOWN, ""},
    };
    for (const auto& key : keysPressed)
        EXPECT_EQ(keys.keyName(static_cast<int32_t>(mivoPlatformVirtualKey(key.scancode))), key.name) << key.scancode;
    EXPECT_EQ(mivoPlatformVirtualKey(-1), 0u);
    EXPECT_EQ(mivoPlatformVirtualKey(SDL_NUM_SCANCODES), 0u);
}

TEST_F(ControllersTest, InjectedKeyPressReachesTheAttributeBoundToIt)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    mivoWin32KeyboardController& keys = keyboard();
    const mivoAttributeHandle target = m_node.findAttribute("i");
    ASSERT_EQ(keys.registerCallback("keyboard1.SPACE",
                                    new mivoTriggerCallback(new mivoAttributeCallback(target, mivoAttributeHandle())),
                                    m_scene),
              0);
    keys.registerCallback("keyboard1.A", recorder("a:"), m_scene);

    // One frame: the window takes its events, then the controllers' steps.
    const auto frame = [&](std::initializer_list<SDL_Event> events)
    {
        for (SDL_Event event : events)
            SDL_PushEvent(&event);
        mivoPlatformEvent taken;
        while (mivoPlatformPollEvent(taken))
            routeControllerEvent(taken, m_scene);
        pollControllers(m_scene);
        mivoControllersManager::instance().flushCallbacks();
        updateControllerOutputs(m_scene);
        mivoStatus status;
        float value = 0.0f;
        target.getFloat(status, value);
        return value;
    };
    EXPECT_FLOAT_EQ(frame({}), 0.0f);
    EXPECT_FLOAT_EQ(frame({keyEvent(SDL_KEYDOWN, SDL_SCANCODE_SPACE)}), 1.0f);
    EXPECT_FLOAT_EQ(frame({}), 1.0f);
    EXPECT_FLOAT_EQ(frame({keyEvent(SDL_KEYUP, SDL_SCANCODE_SPACE)}), 0.0f);
    EXPECT_TRUE(m_log.empty());

    // Let go before the next frame: the release waits for it.
    frame({keyEvent(SDL_KEYDOWN, SDL_SCANCODE_A), keyEvent(SDL_KEYUP, SDL_SCANCODE_A)});
    EXPECT_EQ(m_log, std::vector<std::string>{"a:1"});
    frame({});
    EXPECT_EQ(m_log, (std::vector<std::string>{"a:1", "a:0"}));
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

// SDL stamps each event with its own tick count as it queues it; the
// platform hands the time on to the app, on the shell clock. Keys queued
// with stamps a second old and taken only now: one let go 30 ms after its
// press counts 0.03 s at the next flush, one still down the second and more
// up to the flush. (Two clocks read a moment apart: a millisecond either way.)
TEST_F(ControllersTest, AKeyEventsTimeReachesTheAppOnTheShellClock)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    mivoWin32KeyboardController& keys = keyboard();
    for (const char* key : {"A", "B"})
    {
        ASSERT_EQ(keys.registerCallback(std::string("keyboard1.") + key,
                                        new mivoTimeCumulateCallback(recorder(std::string(key) + ":")), m_scene),
                  0);
    }
    // As SDL queues its own events, keeping the stamp (SDL_PushEvent stamps now).
    const auto queueKey = [](Uint32 type, SDL_Scancode scancode, Uint32 stamp)
    {
        SDL_Event event = keyEvent(type, scancode);
        event.key.timestamp = stamp;
        ASSERT_EQ(SDL_PeepEvents(&event, 1, SDL_ADDEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT), 1) << SDL_GetError();
    };
    const int32_t before = shellClock();
    const Uint32 sdlNow = SDL_GetTicks();
    queueKey(SDL_KEYDOWN, SDL_SCANCODE_A, sdlNow - 1000);
    queueKey(SDL_KEYUP, SDL_SCANCODE_A, sdlNow - 970);
    queueKey(SDL_KEYDOWN, SDL_SCANCODE_B, sdlNow - 1000);
    mivoPlatformEvent taken;
    while (mivoPlatformPollEvent(taken))
        routeControllerEvent(taken, m_scene);
    m_log.clear();
    mivoControllersManager::instance().flushCallbacks();
    const int32_t flushed = shellClock();
    // Milliseconds counted for each key.
    std::map<std::string, long> counted;
    for (const std::string& entry : m_log)
        counted[entry.substr(0, 1)] = std::lround(std::stod(entry.substr(2)) * 1000.0);
    ASSERT_EQ(counted.size(), 2u) << ::testing::PrintToString(m_log);
    EXPECT_NEAR(counted["A"], 30, 1);
    EXPECT_GE(counted["B"], 1000 - 2);
    EXPECT_LE(counted["B"], clockDifference(flushed, before) + 1000 + 2);
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

// One binding of each kind on SPACE, fed a frame at a time as the player
// feeds it: the key events that came since the frame before, each at its
// time (ms from the frame's start, on the fake clock) or with none, then, 5 ms
// into drawing the frame, the controllers' flush, whose result the evaluation
// reads; the next frame 50 ms on. A key pressed and let go before the next
// frame is one press for every kind, a press let go at a later frame (the
// held rows) as the control: a trigger fires once, a forward or cumulative
// binding shows 1 for one evaluation, and a time-cumulative one counts the
// time the key was down (without times, from the press's dispatch to the
// frame's flush), then 0. Each flush takes one value of the key, the later
// ones wait for the frames after it (a second tap, a press again in its
// release's frame) with their times; repeats of a held key add nothing.
TEST_F(ControllersTest, AKeyLetGoBeforeTheNextFrameIsOnePressForEveryBindingKind)
{
    mivoWin32KeyboardController& keys = keyboard();
    mivoControllersManager& manager = mivoControllersManager::instance();
    const mivoAttributeHandle target = m_node.findAttribute("i");
    mivoFakeClock clock;
    using Shaping = mivoInputShaping;
    struct KeyEvent
    {
        float value;
        // None: the value has no time.
        std::optional<int32_t> at = std::nullopt;
    };
    using Frames = std::vector<std::vector<KeyEvent>>;
    // Down from 40 ms to 10 ms before the frame: 30 ms.
    const Frames tapped = {{{1, -40}, {0, -10}}, {}, {}};
    // Down from 10 ms before the first frame to 20 ms before the third.
    const Frames held = {{{1, -10}}, {}, {{0, -20}}, {}};
    const Frames tappedTwice = {{{1, -40}, {0, -30}, {1, -20}, {0, -5}}, {}, {}, {}};
    const struct
    {
        const char* name;
        Shaping shaping;
        Frames frames;
        const char* evaluated;
    } cases[] = {
        {"trigger held", Shaping::trigger, held, "1 1 0 0"},
        {"trigger tapped", Shaping::trigger, tapped, "1 0 0"},
        {"trigger tapped twice", Shaping::trigger, tappedTwice, "1 0 1 0"},
        {"trigger pressed again as it is let go",
         Shaping::trigger,
         {{{1}}, {}, {{0}, {1}}, {}, {{0}}, {}},
         "1 1 0 1 0 0"},
        {"global trigger held", Shaping::globalTrigger, held, "1 1 0 0"},
        {"global trigger tapped", Shaping::globalTrigger, tapped, "1 0 0"},
        {"forward held", Shaping::forward, held, "1 1 0 0"},
        {"forward tapped", Shaping::forward, tapped, "1 0 0"},
        {"forward held, repeating", Shaping::forward, {{{1}, {1}, {1}}, {{1}, {1}}, {{0}}, {}}, "1 1 0 0"},
        {"cumulative held", Shaping::cumulative, held, "1 1 0 0"},
        {"cumulative tapped", Shaping::cumulative, tapped, "1 0 0"},
        // A key held over frame boundaries, repeating: from the press to each
        // flush, the release's flush 0.
        {"time cumulative held, repeating",
         Shaping::timeCumulative,
         {{{1, -10}}, {{1, -30}}, {{1, -20}}, {{0, -5}}, {}},
         "0.015 0.05 0.05 0 0"},
        {"time cumulative tapped", Shaping::timeCumulative, tapped, "0.03 0 0"},
        // The second press waits a frame, then counts its own 15 ms.
        {"time cumulative tapped twice", Shaping::timeCumulative, tappedTwice, "0.01 0 0.015 0"},
        {"time cumulative tapped, then held",
         Shaping::timeCumulative,
         {{{1, -40}, {0, -10}}, {}, {{1, -10}}, {{1, -30}}, {{0, -20}}, {}},
         "0.03 0 0.015 0.05 0 0"},
        // The press waiting behind the release counts from its own time.
        {"time cumulative pressed again as it is let go",
         Shaping::timeCumulative,
         {{{1, -10}}, {{1, -30}}, {{0, -30}, {1, -20}}, {}, {{0, -40}}, {}},
         "0.015 0.05 0 0.075 0 0"},
        // Device times a millisecond out of order count nothing, not less.
        {"time cumulative tapped, its release stamped before its press",
         Shaping::timeCumulative,
         {{{1, -10}, {0, -11}}, {}, {}},
         "0 0 0"},
        // Values without a time count from their dispatch.
        {"time cumulative held, no times",
         Shaping::timeCumulative,
         {{{1}}, {{1}}, {{1}}, {{0}}, {}},
         "0.005 0.05 0.05 0 0"},
        {"time cumulative tapped, no times", Shaping::timeCumulative, {{{1}, {0}}, {}, {}}, "0.005 0 0"},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        mivoStatus status;
        target.setFloat(status, 0.0f);
        ASSERT_EQ(manager.bindChannel("keyboard1.SPACE", test.shaping, target, mivoAttributeHandle(), m_scene),
                  mivoBaseController::kBound);
        std::string evaluated;
        for (const std::vector<KeyEvent>& events : test.frames)
        {
            for (const KeyEvent& event : events)
            {
                const std::optional<int32_t> time =
                    event.at ? std::optional<int32_t>(clock.now() + *event.at) : std::nullopt;
                keys.keyEvent(' ', event.value, m_scene, time);
            }
            clock.advance(5);
            manager.flushCallbacks();
            float value = -1.0f;
            target.getFloat(status, value);
            char text[32];
            std::snprintf(text, sizeof text, "%s%g", evaluated.empty() ? "" : " ", value);
            evaluated += text;
            clock.advance(45);
        }
        EXPECT_EQ(evaluated, test.evaluated);
        manager.deleteCallbacks(m_scene);
    }
}

// Every device: a key, the left mouse button or a pad's button pressed and
// let go between two frames fires a trigger once, at the next frame, as the
// window's event drain (which also takes the pad's reports from its device)
// leaves it to that frame's controller steps. A time-cumulative binding
// beside it counts the 30 ms the key or the button was down, by the times
// their events or reports give (on the fake clock here; a report of the
// virtual pad is stamped by the platform's clock, which the fake one does
// not drive: its count is not compared).
TEST_F(ControllersTest, AButtonLetGoBeforeTheNextFrameIsOnePressOfEveryDevice)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    mivoVirtualPad virtualPad;
    ASSERT_NO_FATAL_FAILURE(virtualPad.plugIn());
    mivoWin32KeyboardController& keys = keyboard();
    mivoGamePadController& pad =
        *dynamic_cast<mivoGamePadController*>(mivoControllersManager::instance().findController("pad1"));
    mivoFakeClock clock;
    // A mouse button event that came `ago` ms before now.
    const auto mouseEventAt = [&](mivoPlatformEvent::Type type, int32_t ago)
    {
        mivoPlatformEvent event = mouseEvent(type, mivoPlatformMouseButton::left);
        event.time = static_cast<uint32_t>(clock.now() - ago);
        return event;
    };
    const struct
    {
        const char* name;
        const char* path;
        std::function<void()> tap;
        const char* timeHeld;
    } devices[] = {
        {"keyboard", "keyboard1.M",
         [&]
         {
             keys.keyEvent('M', 1.0f, m_scene, clock.now() - 40);
             keys.keyEvent('M', 0.0f, m_scene, clock.now() - 10);
         },
         "t:0.03"},
        {"mouse", "mouse1.LEFT_BUTTON",
         [&]
         {
             using Type = mivoPlatformEvent::Type;
             routeControllerEvent(mouseEventAt(Type::mouseButtonDown, 40), m_scene);
             routeControllerEvent(mouseEventAt(Type::mouseButtonUp, 10), m_scene);
         },
         "t:0.03"},
        {"pad", "pad1.CROSS",
         [&]
         {
             virtualPad.press(SDL_CONTROLLER_BUTTON_A);
             SDL_PumpEvents();
             virtualPad.press(SDL_CONTROLLER_BUTTON_A, false);
             SDL_PumpEvents();
         },
         nullptr},
        {"pad, reports at given times", "pad1.CIRCLE",
         [&]
         {
             pad.pad().latch(mivoPlatformGamePad::kEast, true, static_cast<uint32_t>(clock.now() - 40));
             pad.pad().latch(mivoPlatformGamePad::kEast, false, static_cast<uint32_t>(clock.now() - 10));
         },
         "t:0.03"},
    };
    mivoControllersManager& manager = mivoControllersManager::instance();
    // The player's frame: its controller steps, the flush 5 ms after the
    // poll, and what the bindings took; the next frame 50 ms on.
    const auto frame = [&]
    {
        m_log.clear();
        pollControllers(m_scene);
        clock.advance(5);
        manager.flushCallbacks();
        updateControllerOutputs(m_scene);
        clock.advance(45);
        return m_log;
    };
    using Log = std::vector<std::string>;
    frame();
    ASSERT_TRUE(pad.pad().isOpen());
    for (const auto& device : devices)
    {
        SCOPED_TRACE(device.name);
        mivoBaseController& controller = *manager.findController(controllerNameOf(device.path));
        ASSERT_EQ(controller.registerCallback(device.path, new mivoTriggerCallback(recorder("")), m_scene), 0);
        ASSERT_EQ(controller.registerCallback(device.path, new mivoTimeCumulateCallback(recorder("t:")), m_scene), 0);
        frame();
        device.tap();
        Log taken = frame();
        if (!device.timeHeld && taken.size() == 2 && taken[1].starts_with("t:"))
            taken[1] = "t:";
        EXPECT_EQ(taken, (Log{"1", device.timeHeld ? device.timeHeld : "t:"}));
        EXPECT_EQ(frame(), (Log{"0*", "t:0"}));
        EXPECT_EQ(frame(), Log{});
        manager.deleteCallbacks(m_scene);
    }
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

TEST_F(ControllersTest, LeftButtonCountsOncePerPressEvenWhileHeld)
{
    mivoBaseController& pointer = mouse();
    pointer.registerCallback("mouse1.LEFT_BUTTON", recorder(""), m_scene);
    const auto poll = [&](std::initializer_list<mivoPlatformEvent> events)
    {
        for (const mivoPlatformEvent& event : events)
            routeControllerEvent(event, m_scene);
        m_log.clear();
        pollControllers(m_scene);
        mivoControllersManager::instance().flushCallbacks();
        return m_log;
    };
    using Values = std::vector<std::string>;
    using Type = mivoPlatformEvent::Type;
    using Button = mivoPlatformMouseButton;
    EXPECT_EQ(poll({}), Values{"0"});
    EXPECT_EQ(poll({mouseEvent(Type::mouseButtonDown, Button::left)}), Values{"1"});
    EXPECT_EQ(poll({}), Values{"0"});
    EXPECT_EQ(poll({mouseEvent(Type::mouseButtonUp, Button::left)}), Values{"0"});
    EXPECT_EQ(poll({mouseEvent(Type::mouseButtonDown, Button::right)}), Values{"0"});
    EXPECT_EQ(poll({mouseEvent(Type::mouseButtonDown, Button::left), mouseEvent(Type::mouseButtonUp, Button::left),
                    mouseEvent(Type::mouseButtonDown, Button::left)}),
              Values{"1"});
    EXPECT_EQ(poll({}), Values{"0"});
}

// What a user does with one input of a device, with a scene current.
enum class DeviceGesture
{
    press,
    hold,
    release,
};

// One input of a device and how each gesture reaches its controller.
struct HeldInputDevice
{
    const char* name;
    mivoBaseController& controller;
    std::string path;
    std::function<void(DeviceGesture, mivoNodeContainer*)> act;
};

// Every device: a press's release and the values while it is held reach the
// scene current at the press, whichever scene is current by then (the one a
// press opened, or went back to); the scene current then sees none of them,
// so each trigger fires at every press of its own. A press with no scene
// current, or whose scene is gone by then, reaches no scene to its release,
// not even one made in the gone one's place.
TEST_F(ControllersTest, AHeldInputStaysWithTheSceneThatTookItsPress)
{
    mivoWin32KeyboardController keys;
    mivoWin32MouseController mouse;
    mivoVirtualPad virtualPad;
    ASSERT_NO_FATAL_FAILURE(virtualPad.plugIn());
    mivoGamePadController pad;
    using Gesture = DeviceGesture;
    const HeldInputDevice devices[] = {
        // A key held repeats its press.
        {"keyboard", keys, "keyboard1.M",
         [&](Gesture gesture, mivoNodeContainer* scene)
         { keys.keyEvent('M', gesture == Gesture::release ? 0.0f : 1.0f, scene); }},
        // The button's latch gives one press a poll, then 0: no hold.
        {"mouse", mouse, "mouse1.LEFT_BUTTON",
         [&](Gesture gesture, mivoNodeContainer* scene)
         {
             if (gesture == Gesture::press)
                 mivoPlatformLatchLeftButtonPress();
             if (gesture != Gesture::hold)
                 mouse.poll(scene);
         }},
        {"pad", pad, "pad1.CROSS",
         [&](Gesture gesture, mivoNodeContainer* scene)
         {
             virtualPad.press(SDL_CONTROLLER_BUTTON_A, gesture != Gesture::release);
             pad.poll(scene);
         }},
    };
    mivoControllersManager& manager = mivoControllersManager::instance();
    using Log = std::vector<std::string>;
    for (const HeldInputDevice& device : devices)
    {
        SCOPED_TRACE(device.name);
        const auto bindTrigger = [&](const std::string& label, mivoNodeContainer* scene) {
            ASSERT_EQ(device.controller.registerCallback(device.path, new mivoTriggerCallback(recorder(label)), scene),
                      0);
        };
        // Each gesture with its scene, a frame's flush after each.
        const auto run = [&](std::initializer_list<std::pair<Gesture, mivoNodeContainer*>> gestures)
        {
            m_log.clear();
            for (const auto& [gesture, scene] : gestures)
            {
                device.act(gesture, scene);
                manager.flushCallbacks();
            }
            return m_log;
        };
        bindTrigger("first:", m_scene);
        bindTrigger("second:", m_otherScene);
        EXPECT_EQ(run({{Gesture::press, m_scene},
                       {Gesture::hold, m_otherScene},
                       {Gesture::release, m_otherScene},
                       {Gesture::press, m_scene},
                       {Gesture::release, m_scene},
                       {Gesture::press, m_otherScene},
                       {Gesture::release, m_otherScene}}),
                  (Log{"first:1", "first:0*", "first:1", "first:0*", "second:1", "second:0*"}));

        run({{Gesture::press, m_scene}});
        manager.deleteCallbacks(m_scene);
        bindTrigger("new:", m_scene);
        EXPECT_EQ(run({{Gesture::hold, m_scene},
                       {Gesture::release, m_scene},
                       {Gesture::press, m_scene},
                       {Gesture::release, m_scene}}),
                  (Log{"new:1", "new:0*"}));

        EXPECT_EQ(run({{Gesture::press, nullptr},
                       {Gesture::hold, m_otherScene},
                       {Gesture::release, m_otherScene},
                       {Gesture::press, m_otherScene},
                       {Gesture::release, m_otherScene}}),
                  (Log{"second:1", "second:0*"}));
        manager.deleteCallbacks(m_scene);
        manager.deleteCallbacks(m_otherScene);
    }
}

// A controller gone while it held an input leaves it held by none: a
// controller made in its place (the player started again in one process)
// hands its first press to the scene current then.
TEST_F(ControllersTest, AControllerGoneLeavesNoInputHeld)
{
    alignas(mivoWin32KeyboardController) unsigned char place[sizeof(mivoWin32KeyboardController)];
    auto* keys = new (place) mivoWin32KeyboardController;
    keys->registerCallback("keyboard1.M", recorder("first:"), m_scene);
    keys->keyEvent('M', 1.0f, m_scene);
    keys->~mivoWin32KeyboardController();

    keys = new (place) mivoWin32KeyboardController;
    keys->registerCallback("keyboard1.M", recorder("second:"), m_otherScene);
    m_log.clear();
    keys->keyEvent('M', 1.0f, m_otherScene);
    keys->~mivoWin32KeyboardController();
    EXPECT_EQ(m_log, std::vector<std::string>{"second:1"});
}

TEST_F(ControllersTest, PlayerControllersAreRegisteredAtStart)
{
    createControllers();
    std::vector<std::string> names;
    mivoControllersManager::instance().controllerNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"keyboard1", "mouse1", "pad1"}));
    EXPECT_EQ(pollControllers(nullptr), 0);
    EXPECT_EQ(updateControllerOutputs(nullptr), 0);
}
} // namespace
