#pragma once

#include <cstdint>
#include <optional>

// The left mouse button's "pressed since the last query" state, as Windows
// reports it for the asynchronous key state: a latch that a press of the
// button in the window sets and that reading clears. The window's event loop
// feeds it; holding the button down does not set it again.

// What the latch keeps of the press it reports, with the times the events
// gave (mivoPlatformEvent::time): the first press since the previous query,
// and the first release after it when the button was let go before the query.
struct mivoPlatformLatchedPress
{
    std::optional<uint32_t> pressTime;
    bool released = false;
    std::optional<uint32_t> releaseTime;
};

// Records a press of the left button.
void mivoPlatformLatchLeftButtonPress(std::optional<uint32_t> time = std::nullopt);
// Records a release of the left button.
void mivoPlatformLatchLeftButtonRelease(std::optional<uint32_t> time = std::nullopt);
// Whether the left button was pressed since the previous call, and what the
// latch kept of that press; clears the latch.
bool mivoPlatformLeftButtonPressedSinceLastQuery(mivoPlatformLatchedPress* press = nullptr);
