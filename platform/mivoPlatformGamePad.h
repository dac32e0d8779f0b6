#pragma once

#include <string>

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

    bool button(Button button) const;
    // Sticks from -1 to 1, right and down positive; triggers from 0 to 1.
    float axis(Axis axis) const;
    // Motor strengths from 0 to 1 (clamped) for the low- and high-frequency
    // motors, held for a short while unless renewed.
    void rumble(float low, float high);

private:
    void close();

    _SDL_GameController* m_pad = nullptr;
    bool m_started = false;
};
