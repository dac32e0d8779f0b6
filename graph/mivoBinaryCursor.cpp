#include "graph/mivoBinaryCursor.h"

#include "core/mivoLog.h"

#include <cstring>
#include <string>

bool mivoBinaryCursor::read(void* destination, size_t size)
{
    if (size > remaining())
    {
        logError("parseError binary data ends early: " + std::to_string(size) + " bytes wanted, " +
                 std::to_string(remaining()) + " left");
        m_position = m_end;
        return false;
    }
    if (size != 0)
        std::memcpy(destination, m_position, size);
    m_position += size;
    return true;
}
