#include "media/MpegAudioHeader.h"

#include <cstdio>

bool MpegAudioHeader::isValid(uint32_t word)
{
    const uint32_t sync = word >> 21;
    const uint32_t version = (word >> 19) & 3;
    const uint32_t layer = (word >> 17) & 3;
    const uint32_t bitrate = (word >> 12) & 15;
    const uint32_t sampleRate = (word >> 10) & 3;
    const uint32_t emphasis = word & 3;
    return sync == 0x7FF && version != 1 && layer != 0 && bitrate != 0 && bitrate != 15 && sampleRate != 3 &&
           emphasis != 2;
}

bool MpegAudioHeader::read(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    bool found = false;
    unsigned char bytes[4];
    while (std::fread(bytes, 1, 4, file) == 4)
    {
        const uint32_t word =
            (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | uint32_t(bytes[3]);
        if (isValid(word))
        {
            m_word = word;
            found = true;
            break;
        }
    }
    std::fclose(file);
    return found;
}
