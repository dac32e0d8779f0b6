#pragma once

#include <cstddef>
#include <cstdint>

// Counts the heap blocks the calling thread allocates while the counter
// lives: how many, and their bytes. It counts through the address
// sanitizer's allocator hooks, so only in the sanitized build; available()
// says whether it does (a test skips otherwise). One counter at a time.
class mivoHeapCounter
{
public:
    mivoHeapCounter();
    ~mivoHeapCounter();
    mivoHeapCounter(const mivoHeapCounter&) = delete;
    mivoHeapCounter& operator=(const mivoHeapCounter&) = delete;

    static bool available();

    // Blocks of at least `smallest` bytes, leaving out the small ones a
    // library makes on the way.
    size_t blocks(size_t smallest = 0) const;
    size_t bytes(size_t smallest = 0) const;

    // Stops counting; the figures stay.
    void stop();

private:
    static constexpr int kSizes = 4096;
    size_t m_sizes[kSizes] = {};
    int m_count = 0;
    bool m_counting = true;

    // The allocator's hook: records a block for this thread's counter.
    static void onMalloc(const volatile void* block, size_t size);
};
