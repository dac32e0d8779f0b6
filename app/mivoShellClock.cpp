/*
 * Reads time as a 32-bit millisecond count, from the engine's counter or a replaceable source, and
 * formats durations as seconds.
 */
#include "app/mivoShellClock.h"

#include "core/mivoTimer.h"

#include <sstream>

namespace
{
mivoShellClockSource s_source = nullptr;
}

int32_t shellClock()
{
    if (s_source)
        return s_source();
    // The step through uint32_t keeps the low 32 bits: a count of 4294967297 reads as 1.
    return static_cast<int32_t>(static_cast<uint32_t>(getTimeMilliseconds()));
}

std::optional<int32_t> shellClockAt(std::optional<uint32_t> platformTime)
{
    if (!platformTime)
        return std::nullopt;
    return static_cast<int32_t>(*platformTime);
}

void setShellClockSource(mivoShellClockSource source)
{
    s_source = source;
}

std::string secondsText(int64_t ms)
{
    std::ostringstream text;
    // The default format drops trailing zeros: 1500 gives "1.5" and 2000 gives "2".
    text << static_cast<float>(ms) / 1000.0f;
    return text.str();
}
