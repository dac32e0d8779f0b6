#pragma once

#include "platform/mivoPlatformButtonLatch.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

union SDL_Event;
struct _SDL_GameController;

// The first game pad plugged in, read through SDL's game-controller layer.
// Buttons are named by their place on the pad, whatever their labels. Pads
// plugged in or out while running are picked up by update. Main thread only.
class mivoPlatformGamePad
{
public:
    enum Button
    {
        kSouth,
        kEast,
        kWest,
        kNorth,
        kBack,
        kStart,
        kLeftShoulder,
        kRightShoulder,
        kLeftStick,
        kRightStick,
        kDPadUp,
        kDPadDown,
        kDPadLeft,
        kDPadRight,
        kButtonCount
    };
    enum Axis
    {
        kLeftX,
        kLeftY,
        kRightX,
        kRightY,
        kLeftTrigger,
        kRightTrigger,
        kAxisCount
    };

    // Starts SDL's game-controller layer; without it (logged) no pad is ever found.
    mivoPlatformGamePad();
    ~mivoPlatformGamePad();

    mivoPlatformGamePad(const mivoPlatformGamePad&) = delete;
    mivoPlatformGamePad& operator=(const mivoPlatformGamePad&) = delete;

    // Brings the pad's state up to date: lets go of a pad that was unplugged
    // and, without a pad, opens the first one plugged in. True while a pad is open.
    bool update();
    bool isOpen() const { return m_pad != nullptr; }
    std::string name() const;

    // Whether the button is held, as of the last update.
    bool button(Button button) const;
    // What the last update took of the button's latch (mivoPlatformButtonLatch):
    // the reports SDL took from the device since the update before, each
    // with the time SDL stamped on it, on mivoPlatformTickCount's clock. So
    // a press let go before the update is still seen.
    mivoPlatformLatchedPress latchedPress(Button button) const;
    // Records a press or release of the open pad's button with its report's
    // time; the pad's event watch calls it for every report of the pad.
    void latch(Button button, bool down, std::optional<uint32_t> time);
    // Sticks from -1 to 1, right and down positive; triggers from 0 to 1.
    float axis(Axis axis) const;
    // Motor strengths from 0 to 1 (clamped) for the low- and high-frequency
    // motors, held for a short while unless renewed.
    void rumble(float low, float high);

private:
    void close();
    // Latches each press and release of the open pad's buttons as SDL posts
    // it, on whichever thread posts it.
    static int watchEvent(void* pad, SDL_Event* event);

    _SDL_GameController* m_pad = nullptr;
    bool m_started = false;
    // The open pad's joystick instance, -1 without one.
    std::atomic<int32_t> m_instance{-1};
    // Each button's presses since the last update, and what the last update took.
    mivoPlatformButtonLatch m_latches[kButtonCount];
    mivoPlatformLatchedPress m_taken[kButtonCount];
};
