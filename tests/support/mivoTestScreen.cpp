/*
 * Holds the video subsystem only while asking for display 0's bounds; each successful init is
 * paired with one quit.
 */
#include "tests/support/mivoTestScreen.h"

#include <SDL2/SDL.h>

mivoTestScreen mivoCurrentTestScreen()
{
    mivoTestScreen screen;
    SDL_Rect bounds{};
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return screen;
    if (SDL_GetDisplayBounds(0, &bounds) == 0)
    {
        screen.width = bounds.w;
        screen.height = bounds.h;
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return screen;
}
