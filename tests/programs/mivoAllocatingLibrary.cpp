// A library that allocates as it is loaded, as a graphics driver's once-only
// set-up does. Built twice: the keeping library points to its block from its
// own static data, the losing one keeps no pointer to it (only the block's
// address inverted), a real leak.
#include <cstdint>
#include <cstdlib>

extern "C"
{
#if defined(MIVO_LOSE_THE_BLOCK)
    uintptr_t mivoBlockAddressInverted = 0;
#else
    void* mivoKeptBlock = nullptr;
#endif
}

namespace
{
__attribute__((constructor)) void allocateAtLoad()
{
#if defined(MIVO_LOSE_THE_BLOCK)
    mivoBlockAddressInverted = ~reinterpret_cast<uintptr_t>(std::malloc(128));
#else
    mivoKeptBlock = std::malloc(128);
#endif
}
} // namespace
