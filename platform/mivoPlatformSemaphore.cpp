#include "platform/mivoPlatformSemaphore.h"

mivoPlatformSemaphore::mivoPlatformSemaphore(int32_t initialCount, int32_t maximumCount)
    : m_count(initialCount), m_maximum(maximumCount)
{
}

void mivoPlatformSemaphore::wait()
{
    std::unique_lock lock(m_mutex);
    m_available.wait(lock, [this] { return m_count > 0; });
    --m_count;
}

bool mivoPlatformSemaphore::release(int32_t count)
{
    // Notified under the lock: a woken waiter may destroy the semaphore at once
    // (a finished task's poster deletes its descriptor).
    std::lock_guard lock(m_mutex);
    if (count <= 0 || count > m_maximum - m_count)
        return false;
    m_count += count;
    if (count == 1)
        m_available.notify_one();
    else
        m_available.notify_all();
    return true;
}

int32_t mivoPlatformSemaphore::count() const
{
    std::lock_guard lock(m_mutex);
    return m_count;
}
