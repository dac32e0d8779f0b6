#include "platform/mivoPlatformEvent.h"

#include "platform/mivoPlatformClock.h"
#include "platform/mivoPlatformDisplay.h"
#include "platform/mivoPlatformKeys.h"

#include <SDL2/SDL.h>

namespace
{
void translateWindowEvent(const SDL_WindowEvent& window, mivoPlatformEvent& event)
{
    event.windowId = window.windowID;
    switch (window.event)
    {
    case SDL_WINDOWEVENT_CLOSE:
        event.type = mivoPlatformEvent::Type::closeRequested;
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        event.type = mivoPlatformEvent::Type::sizeChanged;
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        event.type = mivoPlatformEvent::Type::minimized;
        break;
    case SDL_WINDOWEVENT_RESTORED:
        event.type = mivoPlatformEvent::Type::restored;
        break;
    default:
        break;
    }
}
mivoPlatformMouseButton mouseButton(uint8_t button)
{
    switch (button)
    {
    case SDL_BUTTON_LEFT:
        return mivoPlatformMouseButton::left;
    case SDL_BUTTON_MIDDLE:
        return mivoPlatformMouseButton::middle;
    case SDL_BUTTON_RIGHT:
        return mivoPlatformMouseButton::right;
    default:
        return mivoPlatformMouseButton::other;
    }
}
} // namespace

uint32_t mivoPlatformEventTime(uint32_t sdlStamp)
{
    // SDL's now is read between two readings of the platform clock in one
    // millisecond, so a pause of the thread between the readings cannot
    // shift the result; a few tries, then the last readings serve.
    uint32_t now = mivoPlatformTickCount();
    uint32_t sdlNow = SDL_GetTicks();
    for (int tries = 0; tries < 8; ++tries)
    {
        const uint32_t after = mivoPlatformTickCount();
        if (after == now)
            break;
        now = after;
        sdlNow = SDL_GetTicks();
    }
    const uint32_t age = sdlNow - sdlStamp;
    // A stamp ahead of SDL's now, which none should be, counts as now.
    return now - (static_cast<int32_t>(age) < 0 ? 0u : age);
}

bool mivoPlatformPollEvent(mivoPlatformEvent& event)
{
    SDL_Event sdl;
    if (!SDL_PollEvent(&sdl))
    {
        // A window another program destroyed is closed as its close box
        // would close it, once the events before have been taken.
        const uint32_t lost = mivoPlatformTakeLostWindow();
        if (lost == 0)
            return false;
        event = mivoPlatformEvent();
        event.type = mivoPlatformEvent::Type::closeRequested;
        event.windowId = lost;
        return true;
    }
    event = mivoPlatformEvent();
    event.time = mivoPlatformEventTime(sdl.common.timestamp);
    switch (sdl.type)
    {
    case SDL_QUIT:
        event.type = mivoPlatformEvent::Type::closeRequested;
        break;
    case SDL_WINDOWEVENT:
        translateWindowEvent(sdl.window, event);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        event.type = sdl.type == SDL_KEYDOWN ? mivoPlatformEvent::Type::keyDown : mivoPlatformEvent::Type::keyUp;
        event.windowId = sdl.key.windowID;
        event.virtualKey = mivoPlatformVirtualKey(sdl.key.keysym.scancode);
        event.repeat = sdl.key.repeat != 0;
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        event.type = sdl.type == SDL_MOUSEBUTTONDOWN ? mivoPlatformEvent::Type::mouseButtonDown
                                                     : mivoPlatformEvent::Type::mouseButtonUp;
        event.windowId = sdl.button.windowID;
        event.button = mouseButton(sdl.button.button);
        break;
    default:
        break;
    }
    return true;
}

void mivoPlatformWaitEvent(uint32_t milliseconds)
{
    SDL_WaitEventTimeout(nullptr, static_cast<int>(milliseconds));
}
