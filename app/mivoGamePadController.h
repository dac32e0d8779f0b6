#pragma once

#include "app/mivoWin32Controllers.h"
#include "platform/mivoPlatformGamePad.h"

// "pad1": the first game pad plugged in, with the inputs of a PlayStation-style
// pad. Every poll dispatches the value of each button and axis input, a held
// one to the scene current at its press (dispatchFromDevice):
//   - "CROSS", "CIRCLE", "SQUARE", "TRIANGLE" (the bottom, right, left and top
//     face buttons), "SELECT", "START", "L1", "R1", "L3", "R3", "UP", "DOWN",
//     "LEFT", "RIGHT": 1 while held, else 0, each press and release at the
//     time the pad reported it (dispatchButton: a press let go before the
//     poll is still one); "PRESSURE_" + the name of a face
//     button, a shoulder button or a direction gives the same value;
//   - "PRESSURE_L2", "PRESSURE_R2": the triggers from 0 to 1; "L2", "R2": 1
//     while the trigger is pressed past a small threshold;
//   - "ANALOG_LEFT_X", "ANALOG_LEFT_Y", "ANALOG_RIGHT_X", "ANALOG_RIGHT_Y":
//     the sticks from -1 to 1 (right and down positive), 0 near the centre.
// The motion inputs ("SENSOR_X" ... "SHAKE_Z") can be bound but deliver
// nothing. After the flush, the feedback values bound to "MOTOR0" and
// "MOTOR1" drive the low- and high-frequency motors, "GLITCH_MOTOR" both.
// Unplugging the pad releases every input (each gets 0 once).
class mivoGamePadController : public mivoWin32BaseController
{
public:
    mivoGamePadController();

    int poll(mivoNodeContainer* scene) override;
    int updateOutputs(mivoNodeContainer* scene) override;

    const mivoPlatformGamePad& pad() const { return m_pad; }
    mivoPlatformGamePad& pad() { return m_pad; }

private:
    void dispatchAll(mivoNodeContainer* scene, bool released);
    float feedback(const char* input, mivoNodeContainer* scene);

    mivoPlatformGamePad m_pad;
};
