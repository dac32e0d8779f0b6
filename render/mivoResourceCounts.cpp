#include "render/mivoResourceCounts.h"

#include <atomic>

namespace
{
// Plain integers with no destructor: objects destroyed at exit still count down.
std::atomic<int32_t> s_live[3] = {0, 0, 0};
} // namespace

namespace mivoResourceCounts
{
int32_t live(mivoResourceKind kind)
{
    return s_live[static_cast<int32_t>(kind)].load(std::memory_order_relaxed);
}

void add(mivoResourceKind kind, int32_t delta)
{
    s_live[static_cast<int32_t>(kind)].fetch_add(delta, std::memory_order_relaxed);
}
} // namespace mivoResourceCounts
