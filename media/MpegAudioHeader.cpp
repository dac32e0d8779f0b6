/*
 * Decodes MPEG audio frame headers by shifting and masking a 32-bit word, and finds the first
 * credible one in a file. read() opens the file and search() passes over the leading tags, then
 * slides a four-byte window along the data, checking a candidate against the header that should
 * follow its frame. missingBytes() starts from the word and offset which that search stored and
 * walks from frame to frame. Both rest on frameSize(), which in turn needs bitrate() and
 * sampleRate().
 */
#include "media/MpegAudioHeader.h"

#include "platform/mivoPlatformFiles.h"

#include <algorithm>
#include <vector>

namespace
{
uint32_t field(uint32_t word, int shift, uint32_t mask)
{
    return (word >> shift) & mask;
}

uint32_t version(uint32_t word)
{
    return field(word, 19, 3); // 0 MPEG-2.5, 2 MPEG-2, 3 MPEG-1
}

uint32_t layer(uint32_t word)
{
    return field(word, 17, 3); // 1 Layer III, 2 Layer II, 3 Layer I
}

uint32_t bigEndian(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | uint32_t(bytes[3]);
}

// A short read counts as failure, so callers near the end of the file need no length check of
// their own.
bool readAt(std::FILE* file, uint64_t offset, uint8_t* bytes, size_t count)
{
    return mivoPlatformSeek(file, offset) && std::fread(bytes, 1, count, file) == count;
}
} // namespace

bool MpegAudioHeader::isValid(uint32_t word)
{
    // The sync is eleven set bits. The refused values are reserved ones, plus bitrate index 0
    // (free format), which states no rate to compute a frame size from. The table lookups below
    // rely on these checks to keep their indexes in range.
    const uint32_t sync = word >> 21;
    const uint32_t bitrateIndex = field(word, 12, 15);
    return sync == 0x7FF && version(word) != 1 && layer(word) != 0 && bitrateIndex != 0 && bitrateIndex != 15 &&
           field(word, 10, 3) != 3 && field(word, 0, 3) != 2;
}

uint32_t MpegAudioHeader::bitrate(uint32_t word)
{
    if (!isValid(word))
        return 0;
    // kbit/s by bitrate index 1 to 14: MPEG-1 Layers I, II, III, then MPEG-2
    // and 2.5 Layer I, and Layers II and III.
    static constexpr uint16_t kBitrates[5][14] = {
        {32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
        {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
        {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
        {32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
        {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
    };
    // The layer field counts down. For 0xFFFB9000 it is 1, so layerNumber is 3, the table is 2 and
    // bitrate index 9 gives 128 kbit/s.
    const uint32_t layerNumber = 4 - layer(word); // 1, 2 or 3
    const uint32_t table = version(word) == 3 ? layerNumber - 1 : (layerNumber == 1 ? 3 : 4);
    return kBitrates[table][field(word, 12, 15) - 1];
}

uint32_t MpegAudioHeader::sampleRate(uint32_t word)
{
    if (!isValid(word))
        return 0;
    static constexpr uint32_t kMpeg1Rates[3] = {44100, 48000, 32000};
    const uint32_t rate = kMpeg1Rates[field(word, 10, 3)];
    return version(word) == 3 ? rate : version(word) == 2 ? rate / 2 : rate / 4;
}

uint32_t MpegAudioHeader::frameSize(uint32_t word)
{
    if (!isValid(word))
        return 0;
    const uint32_t bitsPerSecond = bitrate(word) * 1000;
    const uint32_t padding = field(word, 9, 1);
    if (layer(word) == 3)
        return (12 * bitsPerSecond / sampleRate(word) + padding) * 4;
    // Layer III of MPEG-2 and 2.5 carries half the samples per frame.
    const uint32_t factor = layer(word) == 1 && version(word) != 3 ? 72 : 144;
    // 128 kbit/s Layer III of MPEG-1 at 44100 Hz gives 144 * 128000 / 44100 = 417 bytes, or 418
    // with padding.
    return factor * bitsPerSecond / sampleRate(word) + padding;
}

bool MpegAudioHeader::sameStream(uint32_t first, uint32_t second)
{
    constexpr uint32_t kStreamBits = 0xFFFE0C00; // sync, version, layer, sample rate
    return isValid(first) && isValid(second) && (first & kStreamBits) == (second & kStreamBits);
}

uint64_t MpegAudioHeader::id3v2TagSize(const uint8_t* data, size_t size)
{
    if (size < 10 || data[0] != 'I' || data[1] != 'D' || data[2] != '3' || data[3] == 0xFF || data[4] == 0xFF)
        return 0;
    // The body size: four bytes of seven bits each.
    uint64_t body = 0;
    for (int i = 6; i < 10; ++i)
    {
        // A set top bit cannot occur in a seven-bit size byte, so this is no tag. Bytes 0, 0, 2, 1
        // give 2 * 128 + 1 = 257.
        if (data[i] & 0x80)
            return 0;
        body = body << 7 | data[i];
    }
    // The footer flag counts only from ID3v2.4 on; a footer is as long as the header, 10 bytes.
    const bool footer = data[3] >= 4 && (data[5] & 0x10);
    return 10 + body + (footer ? 10 : 0);
}

bool MpegAudioHeader::read(const std::string& path)
{
    std::FILE* file = mivoPlatformOpenForReading(path.c_str());
    if (!file)
        return false;
    const bool found = search(file);
    std::fclose(file);
    return found;
}

uint64_t MpegAudioHeader::missingBytes(const std::string& path) const
{
    std::FILE* file = mivoPlatformOpenForReading(path.c_str());
    if (!file)
        return 0;
    const int64_t length = mivoPlatformStreamLength(file);
    uint64_t missing = 0;
    uint64_t at = m_offset;
    uint32_t word = m_word;
    while (length >= 0 && isValid(word))
    {
        const uint64_t next = at + frameSize(word);
        // With 417-byte frames from offset 0 in a file of 1000 bytes, the third frame starts at
        // 834 and would end at 1251, so 251 bytes are missing.
        if (next > uint64_t(length))
        {
            missing = next - uint64_t(length);
            break;
        }
        uint8_t bytes[4];
        if (!readAt(file, next, bytes, 4) || !sameStream(word, bigEndian(bytes)))
            break;
        at = next;
        word = bigEndian(bytes);
    }
    std::fclose(file);
    return missing;
}

bool MpegAudioHeader::search(std::FILE* file)
{
    const int64_t length = mivoPlatformStreamLength(file);
    if (length < 0)
        return false;
    const uint64_t size = uint64_t(length);
    uint64_t start = 0;
    uint8_t tag[10];
    // Loops because several tags may stand one after another. A tag size that leads past the end
    // leaves nothing to scan, and the search fails.
    while (readAt(file, start, tag, sizeof tag))
    {
        const uint64_t tagSize = id3v2TagSize(tag, sizeof tag);
        if (tagSize == 0)
            break;
        start += tagSize;
    }

    // This check moves the file position, which is harmless because readAt() seeks before it
    // reads.
    const auto startsStream = [&](uint64_t at, uint32_t word)
    {
        const uint64_t next = at + frameSize(word);
        uint8_t bytes[4];
        return next == size || (readAt(file, next, bytes, 4) && sameStream(word, bigEndian(bytes)));
    };
    std::vector<uint8_t> block(64 * 1024);
    // Kept outside the block loop so that a header lying across two blocks is still found.
    uint32_t word = 0;
    for (uint64_t blockAt = start; blockAt < size; blockAt += block.size())
    {
        const size_t count = size_t(std::min<uint64_t>(block.size(), size - blockAt));
        if (!readAt(file, blockAt, block.data(), count))
            return false;
        for (size_t i = 0; i < count; ++i)
        {
            word = word << 8 | block[i];
            const uint64_t end = blockAt + i + 1;
            if (end - start >= 4 && isValid(word) && startsStream(end - 4, word))
            {
                // The members change only on success, so a failed search leaves an earlier result
                // in place.
                m_word = word;
                m_offset = end - 4;
                return true;
            }
        }
    }
    return false;
}
