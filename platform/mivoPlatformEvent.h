#pragma once

#include <cstdint>
#include <optional>

// The mouse buttons the engine tells apart.
enum class mivoPlatformMouseButton
{
    none,
    left,
    middle,
    right,
    other,
};

// One event of the window system, in the terms the application's window
// handles. Events not listed arrive as `other`.
struct mivoPlatformEvent
{
    enum class Type
    {
        other,
        keyDown,
        keyUp,
        // The viewer asked to close a window (or the whole program), or
        // another program destroyed the window.
        closeRequested,
        sizeChanged,
        minimized,
        restored,
        mouseButtonDown,
        mouseButtonUp,
    };

    Type type = Type::other;
    // The window the event is for; 0 when it is for none in particular.
    uint32_t windowId = 0;
    // Key events: the Windows virtual-key code (mivoPlatformKeys.h), 0 unknown.
    uint32_t virtualKey = 0;
    bool repeat = false;
    // Mouse button events: the button pressed or released.
    mivoPlatformMouseButton button = mivoPlatformMouseButton::none;
    // When the event came, on mivoPlatformTickCount's clock, which may be
    // well before it is taken; none for an event the program makes itself.
    std::optional<uint32_t> time;
};

// When an event SDL stamped with its own tick count came, on
// mivoPlatformTickCount's clock: the stamp's age carried over.
uint32_t mivoPlatformEventTime(uint32_t sdlStamp);

// Takes the next waiting event; false when none is waiting.
bool mivoPlatformPollEvent(mivoPlatformEvent& event);
// Sleeps until an event is waiting or the time has passed; takes none.
void mivoPlatformWaitEvent(uint32_t milliseconds);
