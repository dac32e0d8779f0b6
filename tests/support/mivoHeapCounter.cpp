#include "tests/support/mivoHeapCounter.h"

#include <algorithm>

#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, size_t),
                                                         void (*freeHook)(const volatile void*));
#endif

namespace
{
// The counter of this thread, if one lives. The hook runs inside the
// allocator: it touches nothing but this and the counter's own array.
thread_local mivoHeapCounter* t_counter = nullptr;

[[maybe_unused]] void onFree(const volatile void*) {}
} // namespace

void mivoHeapCounter::onMalloc(const volatile void*, size_t size)
{
    mivoHeapCounter* counter = t_counter;
    if (!counter || !counter->m_counting || counter->m_count == kSizes)
        return;
    counter->m_sizes[counter->m_count++] = size;
}

mivoHeapCounter::mivoHeapCounter()
{
    if (available())
        t_counter = this;
}

mivoHeapCounter::~mivoHeapCounter()
{
    if (t_counter == this)
        t_counter = nullptr;
}

bool mivoHeapCounter::available()
{
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer takes a few hooks and never gives them back: they are
    // installed once for the process, and stay idle while no counter lives.
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
    return installed;
#else
    return false;
#endif
}

void mivoHeapCounter::stop()
{
    m_counting = false;
}

size_t mivoHeapCounter::blocks(size_t smallest) const
{
    return size_t(std::count_if(m_sizes, m_sizes + m_count, [&](size_t size) { return size >= smallest; }));
}

size_t mivoHeapCounter::bytes(size_t smallest) const
{
    size_t total = 0;
    for (int i = 0; i < m_count; ++i)
        if (m_sizes[i] >= smallest)
            total += m_sizes[i];
    return total;
}
