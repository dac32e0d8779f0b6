#pragma once

#include <cstdint>
#include <mutex>
#include <optional>

// What a button's latch kept since it was last taken, in the order the
// events came, each with the time its event gave (mivoPlatformEvent::time).
struct mivoPlatformLatchedPress
{
    // The release of a press taken before, when it came before any press.
    bool heldReleased = false;
    std::optional<uint32_t> heldReleaseTime;
    // The first press.
    bool pressed = false;
    std::optional<uint32_t> pressTime;
    // The first release after it, when the button was let go before the take.
    bool released = false;
    std::optional<uint32_t> releaseTime;
};

// A button's "pressed since it was last read" latch: the button's events set
// it, on whichever thread they come, and taking it clears it. Events after
// the ones kept change nothing. The mouse's left button and each button of a
// game pad keep one.
class mivoPlatformButtonLatch
{
public:
    constexpr mivoPlatformButtonLatch() = default;
    mivoPlatformButtonLatch(const mivoPlatformButtonLatch&) = delete;
    mivoPlatformButtonLatch& operator=(const mivoPlatformButtonLatch&) = delete;

    void press(std::optional<uint32_t> time);
    void release(std::optional<uint32_t> time);
    // What was latched since the previous take; clears the latch.
    mivoPlatformLatchedPress take();

private:
    std::mutex m_mutex;
    mivoPlatformLatchedPress m_latched;
};
