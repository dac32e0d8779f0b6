/*
 * Walks the chunks of a WAVE file in memory and copies out its samples. mivoReadWave checks the
 * header, then steps from chunk to chunk: refusalOf parses and vets the fmt chunk into a Format,
 * and the first data chunk after it fills the result and ends the walk. Other chunks are skipped.
 * Each refusal passes through refuse, which pairs the result code with a readable cause.
 */
#include "platform/mivoWaveReader.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace
{
constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;
constexpr uint32_t kMaxSampleRate = 384000;

uint16_t read16(const uint8_t* p)
{
    // Low byte first, whatever the host's byte order or the pointer's alignment: 0x44 0xAC gives
    // 0xAC44, 44100.
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t read32(const uint8_t* p)
{
    // Each byte is widened before its shift, since a top byte of 0x80 or more shifted by 24 would
    // overflow an int.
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

// Why the format is not one the reader takes; empty when it is.
std::string refusalOf(const uint8_t* chunk, uint32_t size, Format& format)
{
    if (size < 16)
        return "its fmt chunk holds " + std::to_string(size) + " bytes, fewer than 16";
    format.tag = read16(chunk);
    format.channels = read16(chunk + 2);
    format.sampleRate = read32(chunk + 4);
    format.blockAlign = read16(chunk + 12);
    format.bits = read16(chunk + 14);
    // The extensible form names the real format in its sub-format GUID.
    if (format.tag == kFormatExtensible)
    {
        if (size < 40)
            return "its extensible fmt chunk holds " + std::to_string(size) + " bytes, fewer than 40";
        // The GUID starts at byte 24 of the chunk, and its first two bytes hold the plain format
        // tag, so the checks below serve both forms.
        format.tag = read16(chunk + 24);
    }
    if (format.tag == kFormatFloat)
        return std::to_string(format.bits) + "-bit floating-point samples; the reader takes 8- or 16-bit PCM";
    if (format.tag != kFormatPcm)
        return "samples in format " + std::to_string(format.tag) + "; the reader takes 8- or 16-bit PCM";
    if (format.bits != 8 && format.bits != 16)
        return std::to_string(format.bits) + "-bit samples; the reader takes 8 or 16 bits";
    if (format.channels != 1 && format.channels != 2)
        return std::to_string(format.channels) + " channels; the reader takes 1 or 2";
    if (format.sampleRate == 0 || format.sampleRate > kMaxSampleRate)
        return "a sample rate of " + std::to_string(format.sampleRate) + " Hz; the reader takes 1 to " +
               std::to_string(kMaxSampleRate);
    // Stereo 16-bit must give 2 * 16 / 8 = 4. Passing this also makes blockAlign nonzero, which
    // the divisions in mivoReadWave rely on.
    if (format.blockAlign != format.channels * format.bits / 8)
        return "frames of " + std::to_string(format.blockAlign) + " bytes where its format gives " +
               std::to_string(format.channels * format.bits / 8);
    return {};
}

mivoAudioResult refuse(std::string* cause, std::string why)
{
    if (cause)
        *cause = std::move(why);
    return mivoAudioBadFormat;
}

std::string chunkName(const uint8_t* header)
{
    std::string name;
    for (int i = 0; i < 4; ++i)
        name += header[i] >= 0x20 && header[i] < 0x7F ? static_cast<char>(header[i]) : '?';
    return name;
}
} // namespace

bool mivoIsWave(const uint8_t* data, size_t size)
{
    return size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WAVE", 4) == 0;
}

mivoAudioResult mivoReadWave(const uint8_t* data, size_t size, mivoPcmData& pcm, std::string* cause)
{
    if (!mivoIsWave(data, size))
        return refuse(cause, "it does not begin with a RIFF WAVE header");

    Format format;
    bool haveFormat = false;
    size_t offset = 12;
    // offset never exceeds size here; otherwise this unsigned subtraction would wrap and the loop
    // would read past the buffer.
    while (size - offset >= 8)
    {
        const uint8_t* header = data + offset;
        const uint32_t chunkSize = read32(header + 4);
        offset += 8;
        const uint8_t* chunk = data + offset;
        const bool isData = std::memcmp(header, "data", 4) == 0;
        // A data chunk that runs past the end is a cut file: what it holds
        // plays. Any other chunk must be whole.
        if (chunkSize > size - offset && !isData)
            return refuse(cause, "its " + chunkName(header) + " chunk of " + std::to_string(chunkSize) +
                                     " bytes runs past the end of the file");
        if (std::memcmp(header, "fmt ", 4) == 0)
        {
            if (std::string why = refusalOf(chunk, chunkSize, format); !why.empty())
                return refuse(cause, std::move(why));
            // A further fmt chunk before the data overwrites the earlier one's values.
            haveFormat = true;
        }
        else if (isData)
        {
            if (!haveFormat)
                return refuse(cause, "its data chunk comes before its fmt chunk");
            // With 4-byte frames, a chunk size of 1000 and 402 bytes left, claimed is 250 and
            // frames is 100.
            const uint32_t claimed = chunkSize / format.blockAlign;
            const uint32_t frames =
                static_cast<uint32_t>(std::min<size_t>(chunkSize, size - offset) / format.blockAlign);
            if (frames == 0)
                return refuse(cause, claimed == 0 ? "its data chunk holds no whole sample frame"
                                                  : "its data chunk claims " + std::to_string(claimed) +
                                                        " frames and the file holds none of them");
            // pcm is first touched here, after the last check, so a refused file leaves it
            // unchanged.
            pcm.sampleRate = static_cast<int32_t>(format.sampleRate);
            pcm.channels = format.channels;
            pcm.bitsPerSample = format.bits;
            pcm.frames = frames;
            pcm.framesClaimed = claimed;
            // Copies whole frames only; a trailing partial frame is dropped.
            pcm.bytes.assign(chunk, chunk + size_t(frames) * format.blockAlign);
            return mivoAudioOk;
        }
        // Chunks are padded to an even size.
        offset += chunkSize + (chunkSize & 1);
        // An odd-sized last chunk without its pad byte puts offset one past the end.
        if (offset > size)
            break;
    }
    return refuse(cause, haveFormat ? "it has no data chunk" : "it has no fmt chunk");
}
