#pragma once

#include <atomic>
#include <cstdint>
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

    // Whether the button is held, or was pressed between the last update
    // and the one before (SDL reports each press as it takes it from the
    // device): a press let go before the update still reads as one, until
    // the next update.
    bool button(Button button) const;
    // Sticks from -1 to 1, right and down positive; triggers from 0 to 1.
    float axis(Axis axis) const;
    // Motor strengths from 0 to 1 (clamped) for the low- and high-frequency
    // motors, held for a short while unless renewed.
    void rumble(float low, float high);

private:
    void close();
    // Latches each press of the open pad's buttons as SDL posts it, on
    // whichever thread posts it.
    static int watchEvent(void* pad, SDL_Event* event);

    _SDL_GameController* m_pad = nullptr;
    bool m_started = false;
    // The open pad's joystick instance, -1 without one.
    std::atomic<int32_t> m_instance{-1};
    // One bit a button: the presses since the last update, and those the
    // last update took.
    std::atomic<uint32_t> m_pressesLatched{0};
    uint32_t m_pressesTaken = 0;
};
