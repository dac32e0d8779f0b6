#include "platform/mivoPlatformMouse.h"

#include <mutex>

namespace
{
struct Latch
{
    std::mutex mutex;
    bool pressed = false;
    mivoPlatformLatchedPress press;
};

// Constant-initialised, so ready before any constructor runs.
constinit Latch s_left;
} // namespace

void mivoPlatformLatchLeftButtonPress(std::optional<uint32_t> time)
{
    const std::lock_guard<std::mutex> lock(s_left.mutex);
    if (s_left.pressed)
        return;
    s_left.pressed = true;
    s_left.press = mivoPlatformLatchedPress();
    s_left.press.pressTime = time;
}

void mivoPlatformLatchLeftButtonRelease(std::optional<uint32_t> time)
{
    const std::lock_guard<std::mutex> lock(s_left.mutex);
    if (!s_left.pressed || s_left.press.released)
        return;
    s_left.press.released = true;
    s_left.press.releaseTime = time;
}

bool mivoPlatformLeftButtonPressedSinceLastQuery(mivoPlatformLatchedPress* press)
{
    const std::lock_guard<std::mutex> lock(s_left.mutex);
    const bool pressed = s_left.pressed;
    if (press)
        *press = s_left.press;
    s_left.pressed = false;
    s_left.press = mivoPlatformLatchedPress();
    return pressed;
}
