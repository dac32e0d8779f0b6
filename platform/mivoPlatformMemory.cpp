/*
 * Wraps malloc_trim with a counter of its calls, and reads the soft address-space limit.
 */
#include "platform/mivoPlatformMemory.h"

#include <atomic>
#include <malloc.h>
#include <sys/resource.h>

namespace
{
std::atomic<uint64_t> s_returns{0};
} // namespace

void mivoPlatformReturnFreeMemory()
{
    malloc_trim(0);
    s_returns.fetch_add(1, std::memory_order_relaxed);
}

uint64_t mivoPlatformFreeMemoryReturns()
{
    return s_returns.load(std::memory_order_relaxed);
}

uint64_t mivoPlatformAddressSpaceLimit()
{
    rlimit limit{};
    // A failed query gives 0 too, just like no limit.
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 0;
    return limit.rlim_cur;
}
