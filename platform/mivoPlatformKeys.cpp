#include "platform/mivoPlatformKeys.h"

#include <SDL2/SDL_scancode.h>

uint32_t mivoPlatformVirtualKey(int32_t scancode)
{
    switch (scancode)
    {
    case SDL_SCANCODE_ESCAPE:
        return kMivoVirtualKeyEscape;
    default:
        return 0;
    }
}
