#pragma once

#include "platform/mivoPlatformButtonLatch.h"

#include <cstdint>
#include <optional>

// The left mouse button's "pressed since the last query" state, as Windows
// reports it for the asynchronous key state: a latch that a press of the
// button in the window sets and that reading clears. The window's event loop
// feeds it; holding the button down does not set it again.

// Records a press of the left button, with its event's time.
void mivoPlatformLatchLeftButtonPress(std::optional<uint32_t> time = std::nullopt);
// Records a release of the left button, with its event's time.
void mivoPlatformLatchLeftButtonRelease(std::optional<uint32_t> time = std::nullopt);
// Whether the left button was pressed since the previous call, and what the
// latch kept of that press; clears the latch.
bool mivoPlatformLeftButtonPressedSinceLastQuery(mivoPlatformLatchedPress* press = nullptr);
