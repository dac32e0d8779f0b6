#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A read position in a scene's binary companion. The companion is outside
// input: every read checks the bytes that remain, so a short or corrupt file
// cannot make a reader run past its buffer.
class mivoBinaryCursor
{
public:
    mivoBinaryCursor() = default;
    mivoBinaryCursor(const void* data, size_t size)
        : m_position(static_cast<const uint8_t*>(data)), m_end(static_cast<const uint8_t*>(data) + size)
    {
    }

    const uint8_t* position() const { return m_position; }
    size_t remaining() const { return static_cast<size_t>(m_end - m_position); }

    // Copies size bytes and advances. When fewer remain, logs a parse error,
    // copies nothing, moves to the end and returns false.
    bool read(void* destination, size_t size);
    // Advances without copying; fails like read when fewer bytes remain.
    bool skip(size_t size);
    // Reads count little-endian floats, as read does. The file holds them
    // exactly, so any bits may come: see firstNonFinite.
    bool readFloats(float* values, size_t count);

    // For a reader that cannot tell how many bytes its value owns (its text
    // or its own count is malformed): the bytes after it belong to no known
    // value. Moves to the end, so that nothing reads them as another value's.
    void loseStep();
    bool isStepLost() const { return m_stepLost; }

private:
    const uint8_t* m_position = nullptr;
    const uint8_t* m_end = nullptr;
    bool m_stepLost = false;
};

// The readers of the binary file take no float that is no finite number:
// the first such value of the count given, as "nan", "inf" or "-inf" (of
// more than one: "value 2 of 8: nan"), or an empty text when every value is
// finite.
std::string firstNonFinite(const float* values, size_t count);
