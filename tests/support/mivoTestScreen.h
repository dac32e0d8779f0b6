#pragma once

#include <cstdint>

// The screen a test program draws on (DISPLAY names it), so that a test that
// places windows passes on whatever screen it is given: its size, which the
// player's window and the dialogs are centred on. Asked through the video
// system the test programs hold.
struct mivoTestScreen
{
    int32_t width = 0;
    int32_t height = 0;

    // Where a window of that outer size is centred, as the player and the
    // dialogs place theirs.
    int32_t centredX(int32_t outerWidth) const { return (width - outerWidth) / 2; }
    int32_t centredY(int32_t outerHeight) const { return (height - outerHeight) / 2; }
};

// The screen of the first display, or 0 x 0 when the video system cannot say.
mivoTestScreen mivoCurrentTestScreen();
