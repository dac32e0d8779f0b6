#include "platform/mivoWaveReader.h"

#include <cstring>

namespace
{
constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;
constexpr uint32_t kMaxSampleRate = 384000;

uint16_t read16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t read32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

struct Format
{
    uint16_t tag = 0;
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint16_t blockAlign = 0;
    uint16_t bits = 0;
};

bool readFormat(const uint8_t* chunk, uint32_t size, Format& format)
{
    if (size < 16)
        return false;
    format.tag = read16(chunk);
    format.channels = read16(chunk + 2);
    format.sampleRate = read32(chunk + 4);
    format.blockAlign = read16(chunk + 12);
    format.bits = read16(chunk + 14);
    // The extensible form names the real format in its sub-format GUID.
    if (format.tag == kFormatExtensible)
    {
        if (size < 40)
            return false;
        format.tag = read16(chunk + 24);
    }
    return format.tag == kFormatPcm && (format.channels == 1 || format.channels == 2) &&
           (format.bits == 8 || format.bits == 16) && format.sampleRate > 0 && format.sampleRate <= kMaxSampleRate &&
           format.blockAlign == format.channels * format.bits / 8;
}
} // namespace

bool mivoIsWave(const uint8_t* data, size_t size)
{
    return size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WAVE", 4) == 0;
}

mivoAudioResult mivoReadWave(const uint8_t* data, size_t size, mivoPcmData& pcm)
{
    if (!mivoIsWave(data, size))
        return mivoAudioBadFormat;

    Format format;
    bool haveFormat = false;
    size_t offset = 12;
    while (size - offset >= 8)
    {
        const uint8_t* header = data + offset;
        const uint32_t chunkSize = read32(header + 4);
        offset += 8;
        if (chunkSize > size - offset)
            return mivoAudioBadFormat;
        const uint8_t* chunk = data + offset;
        if (std::memcmp(header, "fmt ", 4) == 0)
        {
            if (!readFormat(chunk, chunkSize, format))
                return mivoAudioBadFormat;
            haveFormat = true;
        }
        else if (std::memcmp(header, "data", 4) == 0)
        {
            if (!haveFormat)
                return mivoAudioBadFormat;
            const uint32_t frames = chunkSize / format.blockAlign;
            if (frames == 0)
                return mivoAudioBadFormat;
            pcm.sampleRate = static_cast<int32_t>(format.sampleRate);
            pcm.channels = format.channels;
            pcm.bitsPerSample = format.bits;
            pcm.frames = frames;
            pcm.bytes.assign(chunk, chunk + size_t(frames) * format.blockAlign);
            return mivoAudioOk;
        }
        // Chunks are padded to an even size.
        offset += chunkSize + (chunkSize & 1);
        if (offset > size)
            break;
    }
    return mivoAudioBadFormat;
}
