#pragma once

#include <cstdint>

// The desktop of the first display in pixels; false (sizes untouched) when
// the video system is not running.
bool mivoPlatformDesktopSize(int32_t& width, int32_t& height);

// Shows or hides the mouse cursor over the program's windows.
void mivoPlatformShowCursor(bool show);

// From now on a lost connection to the X display, however the program waits
// on it (the window's loop, the configuration dialog, a message box), is
// named on standard error and in the log, and the program ends at once with
// status 1: nothing can be shown or answered any more. Called once the video
// system or the dialogs' toolkit has opened the display, as each sets its own
// ending.
void mivoPlatformWatchDisplayLoss();
