#include "platform/mivoPlatformDisplay.h"

#include <SDL2/SDL.h>

bool mivoPlatformDesktopSize(int32_t& width, int32_t& height)
{
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0)
        return false;
    width = mode.w;
    height = mode.h;
    return true;
}

void mivoPlatformShowCursor(bool show)
{
    SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}
