/*
 * Forwards to the platform layer's millisecond counter and keeps no state.
 */
#include "core/mivoTimer.h"

#include "platform/mivoPlatformClock.h"

uint64_t getTimeMilliseconds()
{
    return mivoPlatformMilliseconds();
}
