/*
 * Builds WAV and MP3 data byte by byte, so a test needs neither sound files nor an encoder. Shifts
 * fix the byte order whatever the machine: little-endian for the WAV fields, big-endian for the
 * MP3 header and tag. The MP3 makers share one header word, and the info frame is a silent frame
 * with a tag written over part of it.
 */
#include "tests/support/mivoSoundData.h"

#include <stdexcept>

namespace
{
void put16(std::string& out, uint32_t value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void put32(std::string& out, uint32_t value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

void put32Big(std::string& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((value >> shift) & 0xFF);
}
} // namespace

std::string mivoMakeWav(int32_t sampleRate, int32_t channels, int32_t bits, uint32_t frames, int16_t value)
{
    // Bytes per sample frame: 2 channels of 16 bits give 4, so 100 frames hold 400 data bytes.
    const uint32_t blockAlign = uint32_t(channels * bits / 8);
    const uint32_t dataSize = frames * blockAlign;
    std::string out = "RIFF";
    // The 36 counts the header bytes after this field: 4 for "WAVE", 24 for the format chunk and 8
    // for the data chunk's header.
    put32(out, 36 + dataSize);
    out += "WAVEfmt ";
    put32(out, 16);
    put16(out, 1);
    put16(out, uint32_t(channels));
    put32(out, uint32_t(sampleRate));
    put32(out, uint32_t(sampleRate) * blockAlign);
    put16(out, blockAlign);
    put16(out, uint32_t(bits));
    out += "data";
    put32(out, dataSize);
    for (uint32_t i = 0; i < frames * uint32_t(channels); ++i)
    {
        // 8-bit WAV samples are unsigned around 128, so the high byte is shifted up: -32768
        // becomes 0, 0 becomes 128 and 32767 becomes 255.
        if (bits == 8)
            out += static_cast<char>((value >> 8) + 128);
        else
            put16(out, static_cast<uint16_t>(value));
    }
    return out;
}

uint32_t mivoSilentMp3Header(int32_t sampleRate, bool stereo)
{
    uint32_t rateIndex = 0;
    if (sampleRate == 48000)
        rateIndex = 1;
    else if (sampleRate == 32000)
        rateIndex = 2;
    else
        throw std::invalid_argument("silent MP3 frames are made at 48000 or 32000 Hz");
    constexpr uint32_t kSync = 0x7FF, kMpeg1 = 3, kLayer3 = 1, kNoCrc = 1, kBitrate128 = 9, kSingleChannel = 3;
    // 48000 Hz stereo gives 0xFFFB9400; mono sets the two mode bits as well, giving 0xFFFB94C0.
    return (kSync << 21) | (kMpeg1 << 19) | (kLayer3 << 17) | (kNoCrc << 16) | (kBitrate128 << 12) | (rateIndex << 10) |
           ((stereo ? 0u : kSingleChannel) << 6);
}

std::string mivoMakeSilentMp3(uint32_t frames, int32_t sampleRate, bool stereo)
{
    const uint32_t header = mivoSilentMp3Header(sampleRate, stereo);
    // 384 bytes at 48000 Hz and 576 at 32000, both without remainder. The header call above has
    // already thrown for other rates, zero included.
    const size_t frameSize = 144 * 128000 / size_t(sampleRate);
    std::string out;
    out.reserve(frames * frameSize);
    for (uint32_t i = 0; i < frames; ++i)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            out += static_cast<char>((header >> shift) & 0xFF);
        out.append(frameSize - 4, '\0');
    }
    return out;
}

std::string mivoMakeSilentMp3WithInfoFrame(uint32_t frames, int32_t sampleRate, bool stereo, uint32_t claimedFrames)
{
    std::string info = mivoMakeSilentMp3(1, sampleRate, stereo);
    // The tag follows the frame's header and its side information.
    std::string tag = "Xing";
    put32Big(tag, 1); // the frame count is given
    put32Big(tag, claimedFrames);
    // The 12 tag bytes replace zeros at offset 36 for stereo or 21 for mono, so the frame keeps
    // its length.
    info.replace(4 + (stereo ? 32 : 17), tag.size(), tag);
    return info + mivoMakeSilentMp3(frames, sampleRate, stereo);
}
