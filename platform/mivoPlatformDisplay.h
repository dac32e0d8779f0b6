#pragma once

#include <cstdint>
#include <string>

struct _XDisplay;

// The desktop of the first display in pixels; false (sizes untouched) when
// the video system is not running.
bool mivoPlatformDesktopSize(int32_t& width, int32_t& height);

// Shows or hides the mouse cursor over the program's windows.
void mivoPlatformShowCursor(bool show);

// From now on a lost connection to the X display, however the program waits
// on it (the window's loop, the configuration dialog, a message box), is
// named on standard error and in the log, and the program ends at once with
// status 1: nothing can be shown or answered any more. A watched window
// destroyed by another program (mivoPlatformWatchWindow) is lost instead of
// an end: the errors it brings are not Xlib's default end of the program;
// other errors go on to the handlers in place before. Called before the
// video system starts and once it or the dialogs' toolkit has opened the
// display, as each sets handlers of its own.
void mivoPlatformWatchDisplay();

// Windows another program may destroy, as a desktop's tools close windows.
// `window` is the X window's id on the connection `display`, `eventWindowId`
// the id its events carry (0 for one whose owner asks for its loss itself,
// mivoPlatformTakeWindowLoss), `title` what it is named by when it is lost.
// The window is lost once the server says it was destroyed; the errors of
// the requests the program still makes on it, or on what went with it, are
// the loss's, and so are the errors its connection meets from then on.
void mivoPlatformWatchWindow(_XDisplay* display, unsigned long window, uint32_t eventWindowId,
                             const std::string& title);
// The program is about to destroy the window itself: that is no loss.
void mivoPlatformForgetWindow(unsigned long window);
// Whether the watched window is lost; it is named the first time, once, on
// standard error and in the log: "the window "T" on the X display :2 is
// lost: another program has destroyed it".
bool mivoPlatformTakeWindowLoss(unsigned long window);
// The event id of a watched window lost and not named yet, named now; 0
// while none is.
uint32_t mivoPlatformTakeLostWindow();
