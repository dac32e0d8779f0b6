#pragma once

#include <cstdint>
#include <vector>

// Decoded sound: interleaved little-endian samples, 8-bit unsigned or 16-bit
// signed, one or two channels.
struct mivoPcmData
{
    int32_t sampleRate = 0;
    int32_t channels = 0;
    int32_t bitsPerSample = 0;
    uint32_t frames = 0;
    // The frames the file says it holds: more than frames when it is cut short.
    uint32_t framesClaimed = 0;
    // The decoded bytes the stream announces, known before they are made; 0
    // when it announces none.
    uint64_t bytesExpected = 0;
    std::vector<uint8_t> bytes;

    uint32_t lengthMilliseconds() const
    {
        return sampleRate > 0 ? static_cast<uint32_t>(uint64_t(frames) * 1000 / uint64_t(sampleRate)) : 0;
    }
};
