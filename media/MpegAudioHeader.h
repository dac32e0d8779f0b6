#pragma once

#include <cstdint>
#include <string>

// Finds an MPEG audio frame header in a file: a big-endian 32-bit word whose
// fields all hold valid values (sync, version, layer, bitrate, sample rate,
// emphasis). Only words at offsets divisible by 4 are looked at.
class MpegAudioHeader
{
public:
    // True when a valid header word is found before the end of the file.
    bool read(const std::string& path);

    static bool isValid(uint32_t word);
    // The header word found by the last successful read.
    uint32_t word() const { return m_word; }

private:
    uint32_t m_word = 0;
};
