/*
 * Steps through a block of bytes and decodes little-endian floats from it. Both readers note the
 * current position, let skip check the length and advance, and then decode from the noted place.
 * After a failed step the cursor stands at the end, so a later read of one byte or more fails too.
 */
#include "graph/mivoBinaryCursor.h"

#include "core/mivoLog.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <string>

bool mivoBinaryCursor::skip(size_t size)
{
    // Sizes are compared before the pointer moves, since forming a pointer beyond the buffer is
    // already undefined.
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
    // A default cursor holds null pointers, and memcpy may not be given null even for zero bytes.
    if (size != 0)
        std::memcpy(destination, from, size);
    return true;
}

bool mivoBinaryCursor::readFloats(float* values, size_t count)
{
    const uint8_t* from = m_position;
    if (!skip(count * 4))
        return false;
    for (size_t i = 0; i < count; ++i, from += 4)
    {
        // Built byte by byte, so neither alignment nor the host's byte order matters: 00 00 80 3F
        // gives 0x3F800000, which is 1.0.
        const uint32_t word = static_cast<uint32_t>(from[0]) | static_cast<uint32_t>(from[1]) << 8 |
                              static_cast<uint32_t>(from[2]) << 16 | static_cast<uint32_t>(from[3]) << 24;
        values[i] = std::bit_cast<float>(word);
    }
    return true;
}

void mivoBinaryCursor::loseStep()
{
    m_position = m_end;
    // Set here alone, so it tells a lost step from a read that merely ran short.
    m_stepLost = true;
}

std::string firstNonFinite(const float* values, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (!std::isfinite(values[i]))
        {
            const std::string shown = std::isnan(values[i]) ? "nan" : values[i] > 0 ? "inf" : "-inf";
            // Positions count from 1: a NaN at index 1 of 8 reads "value 2 of 8: nan".
            return count > 1 ? "value " + std::to_string(i + 1) + " of " + std::to_string(count) + ": " + shown : shown;
        }
    return std::string();
}
