/*
 * Feeds left-button presses and releases into one shared latch; a query takes from it even when
 * the caller passes null and wants only the yes or no.
 */
#include "platform/mivoPlatformMouse.h"

namespace
{
// Constant-initialised, so ready before any constructor runs.
constinit mivoPlatformButtonLatch s_left;
} // namespace

void mivoPlatformLatchLeftButtonPress(std::optional<uint32_t> time)
{
    s_left.press(time);
}

void mivoPlatformLatchLeftButtonRelease(std::optional<uint32_t> time)
{
    s_left.release(time);
}

bool mivoPlatformLeftButtonPressedSinceLastQuery(mivoPlatformLatchedPress* press)
{
    const mivoPlatformLatchedPress latched = s_left.take();
    if (press)
        *press = latched;
    return latched.pressed;
}
