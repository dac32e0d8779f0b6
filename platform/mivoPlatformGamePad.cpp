/*
 * Keeps at most one SDL game controller open and offers its buttons, sticks, triggers and rumble.
 * Button reports take two paths: SDL's current state answers whether a button is held, while an
 * event watch latches each press and release as it is posted, possibly on another thread. A call
 * to update refreshes SDL, replaces a lost pad and then moves the latches into m_taken, which
 * stays fixed until the next update or close. The atomic instance id ties the watch to the open
 * pad.
 */
#include "platform/mivoPlatformGamePad.h"

#include "platform/mivoPlatformEvent.h"
#include "platform/mivoPlatformLog.h"

#include <SDL2/SDL.h>
#include <algorithm>

namespace
{
// Indexed by the Button enumerators, so both lists must keep the same order: kSouth is entry 0,
// SDL's A. The axis table below follows Axis in the same way.
constexpr SDL_GameControllerButton kButtons[mivoPlatformGamePad::kButtonCount] = {
    SDL_CONTROLLER_BUTTON_A,
    SDL_CONTROLLER_BUTTON_B,
    SDL_CONTROLLER_BUTTON_X,
    SDL_CONTROLLER_BUTTON_Y,
    SDL_CONTROLLER_BUTTON_BACK,
    SDL_CONTROLLER_BUTTON_START,
    SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
    SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
    SDL_CONTROLLER_BUTTON_LEFTSTICK,
    SDL_CONTROLLER_BUTTON_RIGHTSTICK,
    SDL_CONTROLLER_BUTTON_DPAD_UP,
    SDL_CONTROLLER_BUTTON_DPAD_DOWN,
    SDL_CONTROLLER_BUTTON_DPAD_LEFT,
    SDL_CONTROLLER_BUTTON_DPAD_RIGHT,
};

constexpr SDL_GameControllerAxis kAxes[mivoPlatformGamePad::kAxisCount] = {
    SDL_CONTROLLER_AXIS_LEFTX,  SDL_CONTROLLER_AXIS_LEFTY,       SDL_CONTROLLER_AXIS_RIGHTX,
    SDL_CONTROLLER_AXIS_RIGHTY, SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_CONTROLLER_AXIS_TRIGGERRIGHT,
};

// Each call is renewed by the next frame; a stalled program stops shaking soon.
constexpr Uint32 kRumbleHoldMs = 100;
} // namespace

mivoPlatformGamePad::mivoPlatformGamePad()
{
    m_started = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    if (!m_started)
        mivoPlatformLogWarning(std::string("game pads unavailable: ") + SDL_GetError());
    else
        SDL_AddEventWatch(&watchEvent, this);
}

mivoPlatformGamePad::~mivoPlatformGamePad()
{
    // The watch holds a raw pointer to this object, so it goes before anything is torn down.
    SDL_DelEventWatch(&watchEvent, this);
    close();
    if (m_started && SDL_WasInit(SDL_INIT_GAMECONTROLLER))
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void mivoPlatformGamePad::close()
{
    // SDL_Quit, when it came first, has closed the pad already.
    if (m_pad && SDL_WasInit(SDL_INIT_GAMECONTROLLER))
        SDL_GameControllerClose(m_pad);
    m_pad = nullptr;
    // Set before the latches are emptied, so that later reports of the old pad no longer match in
    // watchEvent. Emptying both arrays keeps the next pad from inheriting old presses.
    m_instance = -1;
    for (int button = 0; button < kButtonCount; ++button)
    {
        m_latches[button].take();
        m_taken[button] = mivoPlatformLatchedPress();
    }
}

int mivoPlatformGamePad::watchEvent(void* pad, SDL_Event* event)
{
    auto* self = static_cast<mivoPlatformGamePad*>(pad);
    const bool down = event->type == SDL_CONTROLLERBUTTONDOWN;
    // The type is tested before cbutton is read, as that union member is only meaningful for
    // button events. SDL ignores the value a watch returns, so 1 has no effect on the event.
    if ((!down && event->type != SDL_CONTROLLERBUTTONUP) || event->cbutton.which != self->m_instance.load())
        return 1;
    // Finds the table index for SDL's button; a button not in kButtons matches nothing and is
    // dropped.
    for (int button = 0; button < kButtonCount; ++button)
    {
        if (kButtons[button] == event->cbutton.button)
            self->latch(static_cast<Button>(button), down, mivoPlatformEventTime(event->cbutton.timestamp));
    }
    return 1;
}

void mivoPlatformGamePad::latch(Button button, bool down, std::optional<uint32_t> time)
{
    if (button >= kButtonCount)
        return;
    if (down)
        m_latches[button].press(time);
    else
        m_latches[button].release(time);
}

bool mivoPlatformGamePad::update()
{
    if (!m_started)
        return false;
    SDL_GameControllerUpdate();
    if (m_pad && !SDL_GameControllerGetAttached(m_pad))
    {
        // Logged before close, since name needs the open pad.
        mivoPlatformLogInfo("game pad unplugged: " + name());
        close();
    }
    // Runs also right after an unplug, so another pad can take over in the same update. A device
    // that fails to open is passed over for the next one.
    for (int device = 0; !m_pad && device < SDL_NumJoysticks(); ++device)
    {
        if (!SDL_IsGameController(device))
            continue;
        m_pad = SDL_GameControllerOpen(device);
        if (m_pad)
        {
            // Device indices shift as pads come and go; events carry the instance id instead,
            // which stays with the pad while it is connected.
            m_instance = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(m_pad));
            mivoPlatformLogInfo("game pad plugged in: " + name());
        }
    }
    // The reports SDL took from the device during the update count too.
    for (int button = 0; button < kButtonCount; ++button)
        m_taken[button] = m_latches[button].take();
    return m_pad != nullptr;
}

std::string mivoPlatformGamePad::name() const
{
    const char* name = m_pad ? SDL_GameControllerName(m_pad) : nullptr;
    return name ? name : std::string();
}

bool mivoPlatformGamePad::button(Button button) const
{
    if (!m_pad || button >= kButtonCount)
        return false;
    // Reads SDL's state, not the latch: a press and release that both fall between two updates
    // show only in latchedPress.
    return SDL_GameControllerGetButton(m_pad, kButtons[button]) != 0;
}

mivoPlatformLatchedPress mivoPlatformGamePad::latchedPress(Button button) const
{
    if (!m_pad || button >= kButtonCount)
        return mivoPlatformLatchedPress();
    return m_taken[button];
}

float mivoPlatformGamePad::axis(Axis axis) const
{
    if (!m_pad || axis >= kAxisCount)
        return 0.0f;
    // SDL's range is -32768 to 32767, so the lowest value divides to slightly below -1 and needs
    // the clamp.
    const float value = static_cast<float>(SDL_GameControllerGetAxis(m_pad, kAxes[axis])) / 32767.0f;
    return std::clamp(value, -1.0f, 1.0f);
}

void mivoPlatformGamePad::rumble(float low, float high)
{
    if (!m_pad)
        return;
    // Written so that NaN, like anything not above 0, is no rumble.
    const auto strength = [](float value)
    { return value > 0.0f ? static_cast<Uint16>(std::min(value, 1.0f) * 65535.0f) : Uint16(0); };
    // Strengths scale to 16 bits: 0.5 becomes 32767 (32767.5 cut off) and 2.0 is capped to 65535.
    SDL_GameControllerRumble(m_pad, strength(low), strength(high), kRumbleHoldMs);
}
