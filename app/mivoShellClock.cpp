#include "app/mivoShellClock.h"

#include "core/mivoTimer.h"

namespace
{
mivoShellClockSource s_source = nullptr;
}

int32_t shellClock()
{
    if (s_source)
        return s_source();
    return static_cast<int32_t>(static_cast<uint32_t>(getTimeMilliseconds()));
}

void setShellClockSource(mivoShellClockSource source)
{
    s_source = source;
}
