/*
 * Turns the state of one game pad into named input values for a scene, and the scene's feedback
 * values into rumble. A single table drives both halves: the constructor makes every row bindable,
 * and each poll walks the same rows to dispatch buttons, triggers and sticks. poll() refreshes the
 * pad first, so the values sent belong to that update. updateOutputs() goes the other way and
 * reads the motor rows, which poll() skips.
 */
#include "app/mivoGamePadController.h"

#include <algorithm>
#include <cmath>

namespace
{
using Pad = mivoPlatformGamePad;

// Says how a row's value is obtained, and thereby which pad enumeration its index belongs to.
enum class Source
{
    button,
    triggerPressed,
    trigger,
    stick,
    none,
};

struct PadInput
{
    const char* name;
    Source source;
    // A Pad::Button for button rows and a Pad::Axis for trigger and stick rows, held as int
    // because one field serves both. It is cast back according to source, so the two must agree;
    // rows with Source::none ignore it.
    int index;
};

// A name may share its button or axis with another row: CROSS and PRESSURE_CROSS both read kSouth,
// so a button's latched press is asked for twice in one poll and has to survive the first read. L2
// and PRESSURE_L2 read one axis in two ways.
constexpr PadInput kInputs[] = {
    {"CROSS", Source::button, Pad::kSouth},
    {"CIRCLE", Source::button, Pad::kEast},
    {"SQUARE", Source::button, Pad::kWest},
    {"TRIANGLE", Source::button, Pad::kNorth},
    {"SELECT", Source::button, Pad::kBack},
    {"START", Source::button, Pad::kStart},
    {"L1", Source::button, Pad::kLeftShoulder},
    {"R1", Source::button, Pad::kRightShoulder},
    {"L2", Source::triggerPressed, Pad::kLeftTrigger},
    {"R2", Source::triggerPressed, Pad::kRightTrigger},
    {"L3", Source::button, Pad::kLeftStick},
    {"R3", Source::button, Pad::kRightStick},
    {"UP", Source::button, Pad::kDPadUp},
    {"DOWN", Source::button, Pad::kDPadDown},
    {"LEFT", Source::button, Pad::kDPadLeft},
    {"RIGHT", Source::button, Pad::kDPadRight},
    {"PRESSURE_CROSS", Source::button, Pad::kSouth},
    {"PRESSURE_CIRCLE", Source::button, Pad::kEast},
    {"PRESSURE_SQUARE", Source::button, Pad::kWest},
    {"PRESSURE_TRIANGLE", Source::button, Pad::kNorth},
    {"PRESSURE_L1", Source::button, Pad::kLeftShoulder},
    {"PRESSURE_R1", Source::button, Pad::kRightShoulder},
    {"PRESSURE_L2", Source::trigger, Pad::kLeftTrigger},
    {"PRESSURE_R2", Source::trigger, Pad::kRightTrigger},
    {"PRESSURE_UP", Source::button, Pad::kDPadUp},
    {"PRESSURE_DOWN", Source::button, Pad::kDPadDown},
    {"PRESSURE_LEFT", Source::button, Pad::kDPadLeft},
    {"PRESSURE_RIGHT", Source::button, Pad::kDPadRight},
    {"ANALOG_LEFT_X", Source::stick, Pad::kLeftX},
    {"ANALOG_LEFT_Y", Source::stick, Pad::kLeftY},
    {"ANALOG_RIGHT_X", Source::stick, Pad::kRightX},
    {"ANALOG_RIGHT_Y", Source::stick, Pad::kRightY},
    {"SENSOR_X", Source::none, 0},
    {"SENSOR_Y", Source::none, 0},
    {"SENSOR_Z", Source::none, 0},
    {"SENSOR_G", Source::none, 0},
    {"X_AXIS", Source::none, 0},
    {"Y_AXIS", Source::none, 0},
    {"Z_AXIS", Source::none, 0},
    {"ROLL", Source::none, 0},
    {"PITCH", Source::none, 0},
    {"YAW", Source::none, 0},
    {"YAW_DIFF", Source::none, 0},
    {"SHAKE_X", Source::none, 0},
    {"SHAKE_Y", Source::none, 0},
    {"SHAKE_Z", Source::none, 0},
    {"MOTOR0", Source::none, 0},
    {"MOTOR1", Source::none, 0},
    {"GLITCH_MOTOR", Source::none, 0},
};

// A trigger counts as pressed past about an eighth of its travel.
constexpr float kTriggerThreshold = 30.0f / 255.0f;
// Sticks at rest seldom read exactly 0; this much around the centre is 0.
constexpr float kStickDeadZone = 0.15f;

// Serves triggers and sticks; dispatchAll sends buttons through dispatchButton instead, so here
// they just fall through to 0.
float readInput(const Pad& pad, const PadInput& input)
{
    switch (input.source)
    {
    case Source::triggerPressed:
        return pad.axis(static_cast<Pad::Axis>(input.index)) > kTriggerThreshold ? 1.0f : 0.0f;
    case Source::trigger:
        return std::max(pad.axis(static_cast<Pad::Axis>(input.index)), 0.0f);
    case Source::stick:
    {
        const float value = pad.axis(static_cast<Pad::Axis>(input.index));
        // Values outside the dead zone pass unscaled, so the output steps from 0 straight to 0.15
        // rather than growing from 0.
        return std::fabs(value) < kStickDeadZone ? 0.0f : value;
    }
    case Source::button:
    case Source::none:
        break;
    }
    return 0.0f;
}
} // namespace

mivoGamePadController::mivoGamePadController()
{
    for (const PadInput& input : kInputs)
        addInput(input.name);
}

int mivoGamePadController::poll(mivoNodeContainer* scene)
{
    // Taken before update(), which can change it: a pad that was open and now fails to update is
    // the case that releases the inputs. With no pad before and none now, nothing is dispatched.
    const bool hadPad = m_pad.isOpen();
    if (m_pad.update())
        dispatchAll(scene, false);
    else if (hadPad)
        dispatchAll(scene, true);
    return 0;
}

void mivoGamePadController::dispatchAll(mivoNodeContainer* scene, bool released)
{
    for (const PadInput& input : kInputs)
    {
        if (input.source == Source::none)
            continue;
        if (released)
            dispatchFromDevice(input.name, scene, 0.0f);
        else if (input.source == Source::button)
        {
            const auto button = static_cast<Pad::Button>(input.index);
            // Both the latched press and the present state are passed, so a button pressed and let
            // go between two polls still shows as a press although it is no longer held.
            dispatchButton(input.name, scene, m_pad.latchedPress(button), m_pad.button(button));
        }
        else
            dispatchFromDevice(input.name, scene, readInput(m_pad, input));
    }
}

float mivoGamePadController::feedback(const char* input, mivoNodeContainer* scene)
{
    // Starts at 0 so that an input for which readFeedback writes nothing leaves its motor still.
    float value = 0.0f;
    readFeedback(input, scene, value);
    return value;
}

int mivoGamePadController::updateOutputs(mivoNodeContainer* scene)
{
    if (!m_pad.isOpen())
        return 0;
    const float glitch = feedback("GLITCH_MOTOR", scene);
    // The stronger value wins instead of the sum: MOTOR0 at 0.2, MOTOR1 at 0.8 and GLITCH_MOTOR at
    // 0.5 give 0.5 and 0.8. Zeros are sent too, which lets a motor stop once its feedback falls
    // back.
    m_pad.rumble(std::max(feedback("MOTOR0", scene), glitch), std::max(feedback("MOTOR1", scene), glitch));
    return 0;
}
