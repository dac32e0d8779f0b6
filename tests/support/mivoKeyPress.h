#pragma once

#include <SDL.h>

// Hands the player's window a key going down or up, as SDL's event queue
// would from the keyboard; the player reads it at its next frame.
inline void mivoPushKey(Uint32 windowId, SDL_Scancode key, bool down)
{
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = windowId;
    event.key.keysym.scancode = key;
    SDL_PushEvent(&event);
}
