/*
 * Runs the game pad controller against a virtual SDL pad and checks both directions of its
 * traffic. For input, press() and move() change the virtual pad, poll() reads it through SDL, and
 * flushCallbacks() delivers the values to the bound callbacks, which write them to m_log as text.
 * For output, updateOutputs() reads node attributes bound as feedback and turns them into one
 * rumble request. Bindings are made for m_scene, so polling, output and cleanup have to name that
 * same container. A pad is noticed by poll(), which therefore comes before anything that needs an
 * open pad.
 */
#include "app/mivoGamePadController.h"

#include "app/mivoControllersManager.h"
#include "platform/mivoPlatformClock.h"
#include "tests/support/mivoFakeShell.h"
#include "tests/support/mivoGraphFixture.h"
#include "tests/support/mivoRecordingCallback.h"
#include "tests/support/mivoVirtualPad.h"

#include <SDL2/SDL.h>
#include <map>

namespace
{
// Drives "pad1" through SDL's virtual game controller, a pad as SDL's own
// drivers present one, whose motors record what they are asked.
class GamePadTest : public mivoGraphFixture
{
protected:
    GamePadTest() : m_m0("m0"), m_m1("m1"), m_glitch("glitch") {}
    ~GamePadTest() override
    {
        // The controllers manager is shared beyond this test, and its callbacks refer to m_log and
        // to the nodes' attributes. They are deleted here, in the destructor's body, because those
        // members are destroyed right after it.
        m_virtualPad.unplug();
        mivoControllersManager::instance().deleteCallbacks(m_scene);
        mivoBaseControllerCallback::clearPending();
    }

    // The prefix makes each log entry name its input, as in "CROSS=1". The callback is not kept
    // here; the destructor's deleteCallbacks() disposes of it with the scene's others.
    void bind(const std::string& input)
    {
        ASSERT_EQ(m_pad.registerCallback("pad1." + input, new mivoRecordingCallback(m_log, input + "="), m_scene), 0)
            << input;
    }
    // The values the bound inputs received in one frame's poll and flush.
    std::vector<std::string> poll()
    {
        // Cleared first, so the result holds this frame's values and none from an earlier one.
        m_log.clear();
        m_pad.poll(m_scene);
        mivoControllersManager::instance().flushCallbacks();
        return m_log;
    }
    // "NAME=value" entries as a map; an input received twice fails.
    static std::map<std::string, float> valuesOf(const std::vector<std::string>& entries)
    {
        std::map<std::string, float> values;
        for (const std::string& entry : entries)
        {
            const size_t equals = entry.find('=');
            // "ANALOG_LEFT_Y=-1" becomes the key ANALOG_LEFT_Y with -1. emplace() refuses a key
            // that is already there, and its false result is what fails the test on a duplicate.
            EXPECT_TRUE(values.emplace(entry.substr(0, equals), std::stof(entry.substr(equals + 1))).second) << entry;
        }
        return values;
    }
    void setMotor(mivoCountingNode& node, float value)
    {
        mivoStatus status;
        node.findAttribute("i").setFloat(status, value);
        // Setting the value comes first, then the dirty mark, so whatever depends on the attribute
        // is computed again from the new value.
        node.findAttribute("i").propagateDirty();
    }

    mivoVirtualPad m_virtualPad;
    mivoGamePadController m_pad;
    mivoFakeScene m_sceneData;
    // Made from m_sceneData, so it has to stay declared after it: members are built in the order
    // of their declaration.
    mivoNodeContainer* m_scene = mivoFakeScenes::container(&m_sceneData);
    mivoCountingNode m_m0;
    mivoCountingNode m_m1;
    mivoCountingNode m_glitch;
    std::vector<std::string> m_log;
};

TEST_F(GamePadTest, PadHasTheInputsScenesBind)
{
    // Only presence is checked, so further names in the list do no harm here.
    const std::vector<std::string>& names = m_pad.inputNames();
    for (const char* input : {"CROSS",
                              "CIRCLE",
                              "SQUARE",
                              "TRIANGLE",
                              "SELECT",
                              "START",
                              "L1",
                              "R1",
                              "L2",
                              "R2",
                              "L3",
                              "R3",
                              "UP",
                              "DOWN",
                              "LEFT",
                              "RIGHT",
                              "PRESSURE_CROSS",
                              "PRESSURE_CIRCLE",
                              "PRESSURE_SQUARE",
                              "PRESSURE_TRIANGLE",
                              "PRESSURE_L1",
                              "PRESSURE_R1",
                              "PRESSURE_L2",
                              "PRESSURE_R2",
                              "PRESSURE_UP",
                              "PRESSURE_DOWN",
                              "PRESSURE_LEFT",
                              "PRESSURE_RIGHT",
                              "ANALOG_LEFT_X",
                              "ANALOG_LEFT_Y",
                              "ANALOG_RIGHT_X",
                              "ANALOG_RIGHT_Y",
                              "SENSOR_X",
                              "SENSOR_Y",
                              "SENSOR_Z",
                              "SENSOR_G",
                              "X_AXIS",
                              "Y_AXIS",
                              "Z_AXIS",
                              "ROLL",
                              "PITCH",
                              "YAW",
                              "YAW_DIFF",
                              "SHAKE_X",
                              "SHAKE_Y",
                              "SHAKE_Z",
                              "MOTOR0",
                              "MOTOR1",
                              "GLITCH_MOTOR"})
        EXPECT_NE(std::find(names.begin(), names.end(), input), names.end()) << input;
    // A local object will do because the registration is refused, and a refused callback stays
    // with the caller.
    mivoRecordingCallback unknown(m_log);
    EXPECT_EQ(m_pad.registerCallback("pad1.GUIDE", &unknown, m_scene), mivoBaseController::kUnknownInput);
}

TEST_F(GamePadTest, ButtonsAndAxesAreDispatchedEveryPoll)
{
    const char* inputs[] = {"CROSS",          "CIRCLE",  "UP",          "PRESSURE_UP",   "L2",
                            "PRESSURE_L2",    "R2",      "PRESSURE_R2", "ANALOG_LEFT_X", "ANALOG_LEFT_Y",
                            "ANALOG_RIGHT_X", "SENSOR_X"};
    for (const char* input : inputs)
        bind(input);
    EXPECT_TRUE(poll().empty());

    m_virtualPad.plugIn();
    // Twelve inputs are bound but eleven report: SENSOR_X gets no value from this pad, and is left
    // out rather than sent as 0.
    EXPECT_EQ(poll().size(), 11u);
    m_virtualPad.press(SDL_CONTROLLER_BUTTON_A);
    m_virtualPad.press(SDL_CONTROLLER_BUTTON_DPAD_UP);
    // The virtual pad's triggers use the axis' whole range: this reads 2000.
    m_virtualPad.move(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 2 * 2000 - 32768);
    // A full pull reads 1 both as a button and as pressure. The left trigger's 2000 of 32767,
    // about 6 percent, shows in PRESSURE_L2 but is too little to count as L2 pressed.
    m_virtualPad.move(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    // 1000 of 32767 is about 3 percent and is expected as 0, so small stick movements are
    // swallowed. The 16384 below is 0.50002, which the tolerance accepts as 0.5.
    m_virtualPad.move(SDL_CONTROLLER_AXIS_LEFTX, 1000);
    m_virtualPad.move(SDL_CONTROLLER_AXIS_LEFTY, -32768);
    m_virtualPad.move(SDL_CONTROLLER_AXIS_RIGHTX, 16384);
    // The virtual pad's axes pass through SDL's mapping, which may be off by one step.
    const std::map<std::string, float> held = {
        {"CROSS", 1.0f},
        {"CIRCLE", 0.0f},
        {"UP", 1.0f},
        {"PRESSURE_UP", 1.0f},
        {"L2", 0.0f},
        {"PRESSURE_L2", 2000.0f / 32767.0f},
        {"R2", 1.0f},
        {"PRESSURE_R2", 1.0f},
        {"ANALOG_LEFT_X", 0.0f},
        {"ANALOG_LEFT_Y", -1.0f},
        {"ANALOG_RIGHT_X", 0.5f},
    };
    // Nothing changes between the two rounds, yet both must bring the full set: values are sent at
    // each poll, not just when they change.
    for (int frame = 0; frame < 2; ++frame)
    {
        const std::map<std::string, float> values = valuesOf(poll());
        // Stops the test on a wrong count, since at() below would throw for a missing input.
        ASSERT_EQ(values.size(), held.size());
        for (const auto& [input, value] : held)
            EXPECT_NEAR(values.at(input), value, 1e-4f) << input;
    }

    m_virtualPad.press(SDL_CONTROLLER_BUTTON_A, false);
    EXPECT_EQ(valuesOf(poll()).at("CROSS"), 0.0f);
}

TEST_F(GamePadTest, PadsPluggedInOrOutArePickedUp)
{
    bind("CROSS");
    bind("ANALOG_RIGHT_Y");
    EXPECT_TRUE(poll().empty());
    EXPECT_FALSE(m_pad.pad().isOpen());

    m_virtualPad.plugIn();
    // Pressed before any poll has seen the pad: the poll that finds it must also deliver its state
    // in the same frame.
    m_virtualPad.press(SDL_CONTROLLER_BUTTON_A);
    m_virtualPad.move(SDL_CONTROLLER_AXIS_RIGHTY, 32767);
    EXPECT_EQ(poll(), (std::vector<std::string>{"CROSS=1", "ANALOG_RIGHT_Y=1"}));
    EXPECT_EQ(m_pad.pad().name(), "virtual pad");

    // Unplugging releases every input once.
    m_virtualPad.unplug();
    EXPECT_EQ(poll(), (std::vector<std::string>{"CROSS=0", "ANALOG_RIGHT_Y=0"}));
    EXPECT_TRUE(poll().empty());

    // CROSS is pressed anew, but the stick is not moved again. Its 0 shows that the 1 from before
    // the unplugging is not carried over.
    m_virtualPad.plugIn();
    m_virtualPad.press(SDL_CONTROLLER_BUTTON_A);
    EXPECT_EQ(poll(), (std::vector<std::string>{"CROSS=1", "ANALOG_RIGHT_Y=0"}));
}

// The pad's reports reach its latch as SDL takes them from the device, with
// the times SDL stamped on them, on the platform clock: a tap between two
// polls is latched whole, within the clock's readings around it (a
// millisecond either way: SDL's clock and the platform's each count whole
// milliseconds of their own).
TEST_F(GamePadTest, ReportsAreLatchedWithTheirTimesOnThePlatformClock)
{
    m_virtualPad.plugIn();
    // This poll opens the pad, so that the reports below have a latch to reach.
    poll();
    const uint32_t before = mivoPlatformTickCount();
    m_virtualPad.press(SDL_CONTROLLER_BUTTON_B);
    // SDL sees the virtual button's state only when it updates. Without an update between press
    // and release, the two would cancel out and leave no tap to latch.
    SDL_GameControllerUpdate();
    m_virtualPad.press(SDL_CONTROLLER_BUTTON_B, false);
    SDL_GameControllerUpdate();
    const uint32_t after = mivoPlatformTickCount();
    poll();
    const mivoPlatformLatchedPress tap = m_pad.pad().latchedPress(mivoPlatformGamePad::kEast);
    // The button was up before the tap, so the release belongs to the new press and not to an
    // earlier hold.
    EXPECT_FALSE(tap.heldReleased);
    ASSERT_TRUE(tap.pressed && tap.released);
    for (const std::optional<uint32_t>& time : {tap.pressTime, tap.releaseTime})
    {
        ASSERT_TRUE(time);
        // The unsigned difference is read as signed, so it also holds when the tick count wraps. A
        // time one tick before the first reading gives 0xFFFFFFFF, which is -1 and just passes.
        EXPECT_GE(static_cast<int32_t>(*time - before), -1) << *time << " before " << before;
        EXPECT_GE(static_cast<int32_t>(after - *time), -1) << *time << " after " << after;
    }
    EXPECT_FALSE(m_pad.pad().button(mivoPlatformGamePad::kEast));
    // A latched press lasts for one poll; the next one starts empty.
    poll();
    EXPECT_FALSE(m_pad.pad().latchedPress(mivoPlatformGamePad::kEast).pressed);
}

// A button held, let go and pressed again before the next poll is a press
// again, as a key's would be: its trigger fires again at the frame after the
// release's. A tap of a button not held fires it at once.
TEST_F(GamePadTest, AButtonLetGoAndPressedAgainBeforeThePollIsAPressAgain)
{
    m_virtualPad.plugIn();
    ASSERT_EQ(m_pad.registerCallback("pad1.CROSS", new mivoTriggerCallback(new mivoRecordingCallback(m_log)), m_scene),
              0);
    // Makes one report of each change, so several can fall between two polls.
    const auto report = [&](bool down)
    {
        m_virtualPad.press(SDL_CONTROLLER_BUTTON_A, down);
        SDL_GameControllerUpdate();
    };
    using Log = std::vector<std::string>;
    report(true);
    EXPECT_EQ(poll(), Log{"1"});
    // The button is still down, but the trigger ends by itself one frame after it fired.
    EXPECT_EQ(poll(), Log{"0*"});
    report(false);
    report(true);
    // This frame is spent on the release, which logs nothing; the new press follows at the next
    // poll.
    EXPECT_EQ(poll(), Log{});
    EXPECT_EQ(poll(), Log{"1"});
    EXPECT_EQ(poll(), Log{"0*"});
    report(false);
    EXPECT_EQ(poll(), Log{});
    report(true);
    report(false);
    // The release is already in when this poll runs, and the tap still fires. The two polls after
    // it show that it fires just once.
    EXPECT_EQ(poll(), Log{"1"});
    EXPECT_EQ(poll(), Log{"0*"});
    EXPECT_EQ(poll(), Log{});
}

TEST_F(GamePadTest, MotorFeedbackDrivesTheRumble)
{
    ASSERT_EQ(m_pad.registerCallback("pad1.MOTOR0", new mivoFeedbackCallback(m_m0.findAttribute("i")), m_scene), 0);
    ASSERT_EQ(m_pad.registerCallback("pad1.MOTOR1", new mivoFeedbackCallback(m_m1.findAttribute("i")), m_scene), 0);
    ASSERT_EQ(
        m_pad.registerCallback("pad1.GLITCH_MOTOR", new mivoFeedbackCallback(m_glitch.findAttribute("i")), m_scene), 0);
    setMotor(m_m0, 0.5f);
    // With no pad plugged in, the call still succeeds and asks for no rumble.
    EXPECT_EQ(m_pad.updateOutputs(m_scene), 0);
    EXPECT_TRUE(m_virtualPad.rumbles.empty());

    m_virtualPad.plugIn();
    m_pad.poll(m_scene);
    // MOTOR0 drives the low motor and MOTOR1 the high one, scaled to 65535 and cut to whole
    // numbers: 0.5 gives 32767.5, so 32767, and 0.25 gives 16383. The glitch motor at 1 puts both
    // at full, whatever the others say. Values outside 0 to 1 are clamped, so 2 becomes 65535 and
    // -1 becomes 0.
    const struct
    {
        float m0, m1, glitch;
        int low, high;
    } steps[] = {
        {0.5f, 0.0f, 0.0f, 32767, 0},
        {0.5f, 0.25f, 0.0f, 32767, 16383},
        {0.5f, 0.25f, 1.0f, 65535, 65535},
        {2.0f, -1.0f, 0.0f, 65535, 0},
    };
    for (const auto& step : steps)
    {
        setMotor(m_m0, step.m0);
        setMotor(m_m1, step.m1);
        setMotor(m_glitch, step.glitch);
        // Emptied for each step, so the size check proves that both motors go out in a single
        // request.
        m_virtualPad.rumbles.clear();
        EXPECT_EQ(m_pad.updateOutputs(m_scene), 0);
        ASSERT_EQ(m_virtualPad.rumbles.size(), 1u);
        EXPECT_EQ(m_virtualPad.rumbles[0], std::make_pair(step.low, step.high));
    }

    // Without a scene nothing is bound: the motors stop.
    m_virtualPad.rumbles.clear();
    // The last step left the low motor at full, so the zeros here come from the null scene and not
    // from the attributes.
    m_pad.updateOutputs(nullptr);
    EXPECT_EQ(m_virtualPad.rumbles, (std::vector<std::pair<int, int>>{{0, 0}}));
}
} // namespace
