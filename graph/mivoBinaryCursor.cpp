#include "graph/mivoBinaryCursor.h"

#include "core/mivoLog.h"

#include <cstring>
#include <string>

bool mivoBinaryCursor::skip(size_t size)
{
    if (size > remaining())
    {
        logError("parseError binary data ends early: " + std::to_string(size) + " bytes wanted, " +
                 std::to_string(remaining()) + " left");
        m_position = m_end;
        return false;
    }
    m_position += size;
    return true;
}

bool mivoBinaryCursor::read(void* destination, size_t size)
{
    const uint8_t* from = m_position;
    if (!skip(size))
        return false;
    if (size != 0)
        std::memcpy(destination, from, size);
    return true;
}

void mivoBinaryCursor::loseStep()
{
    m_position = m_end;
    m_stepLost = true;
}
