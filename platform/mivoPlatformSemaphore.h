#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

// A counting semaphore with a maximum. Releasing beyond the maximum fails and
// changes nothing, so a binary signal may be released any number of times.
// Any thread may release, including one that never waited.
class mivoPlatformSemaphore
{
public:
    mivoPlatformSemaphore(int32_t initialCount, int32_t maximumCount);

    mivoPlatformSemaphore(const mivoPlatformSemaphore&) = delete;
    mivoPlatformSemaphore& operator=(const mivoPlatformSemaphore&) = delete;

    // Blocks until the count is above 0, then takes one.
    void wait();
    // Adds count; false (and no change) when that would pass the maximum.
    bool release(int32_t count = 1);
    int32_t count() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_available;
    int32_t m_count;
    const int32_t m_maximum;
};
