#pragma once

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

// SDL's virtual game controller: a pad as SDL's own drivers present one, whose
// buttons and axes a test sets and whose motors record the levels they are
// asked for. The game-controller subsystem is held while the pad lives.
class mivoVirtualPad
{
public:
    mivoVirtualPad() { EXPECT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError(); }
    ~mivoVirtualPad()
    {
        unplug();
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }
    mivoVirtualPad(const mivoVirtualPad&) = delete;
    mivoVirtualPad& operator=(const mivoVirtualPad&) = delete;

    void plugIn()
    {
        SDL_VirtualJoystickDesc desc;
        SDL_zero(desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "virtual pad";
        desc.userdata = this;
        desc.Rumble = &recordRumble;
        m_device = SDL_JoystickAttachVirtualEx(&desc);
        ASSERT_GE(m_device, 0) << SDL_GetError();
        m_joystick = SDL_JoystickOpen(m_device);
        ASSERT_NE(m_joystick, nullptr) << SDL_GetError();
    }
    void unplug()
    {
        if (!m_joystick)
            return;
        SDL_JoystickClose(m_joystick);
        SDL_JoystickDetachVirtual(m_device);
        m_joystick = nullptr;
    }
    void press(SDL_GameControllerButton button, bool down = true)
    {
        SDL_JoystickSetVirtualButton(m_joystick, button, down ? 1 : 0);
    }
    void move(SDL_GameControllerAxis axis, Sint16 value) { SDL_JoystickSetVirtualAxis(m_joystick, axis, value); }

    // The (low, high) motor levels asked for, in order.
    std::vector<std::pair<int, int>> rumbles;

private:
    static int recordRumble(void* pad, Uint16 low, Uint16 high)
    {
        static_cast<mivoVirtualPad*>(pad)->rumbles.push_back({low, high});
        return 0;
    }

    int m_device = -1;
    SDL_Joystick* m_joystick = nullptr;
};
