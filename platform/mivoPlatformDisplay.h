#pragma once

#include <cstdint>

// The desktop of the first display in pixels; false (sizes untouched) when
// the video system is not running.
bool mivoPlatformDesktopSize(int32_t& width, int32_t& height);

// Shows or hides the mouse cursor over the program's windows.
void mivoPlatformShowCursor(bool show);
