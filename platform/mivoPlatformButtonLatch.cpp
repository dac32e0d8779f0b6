/*
 * Keeps a button's first press and first release until take copies them out and resets the state.
 * One mutex covers each call, so no event can fall between the copy and the reset.
 */
#include "platform/mivoPlatformButtonLatch.h"

void mivoPlatformButtonLatch::press(std::optional<uint32_t> time)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_latched.pressed)
        return;
    m_latched.pressed = true;
    m_latched.pressTime = time;
}

void mivoPlatformButtonLatch::release(std::optional<uint32_t> time)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    // With no press latched, this release belongs to a press that was taken earlier.
    if (!m_latched.pressed)
    {
        if (!m_latched.heldReleased)
        {
            m_latched.heldReleased = true;
            m_latched.heldReleaseTime = time;
        }
        return;
    }
    if (m_latched.released)
        return;
    m_latched.released = true;
    m_latched.releaseTime = time;
}

mivoPlatformLatchedPress mivoPlatformButtonLatch::take()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    const mivoPlatformLatchedPress latched = m_latched;
    m_latched = mivoPlatformLatchedPress();
    return latched;
}
