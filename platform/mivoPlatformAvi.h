#pragma once

// What the AVI reader and writer share: four-character codes, the stream and
// picture descriptions of an AVI file, and the library's use count.

#include <cstddef>
#include <cstdint>

// A four-character code as RIFF files store it: a little-endian 32-bit word.
constexpr uint32_t mivoFourCC(const char (&code)[5])
{
    return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 | uint32_t(uint8_t(code[2])) << 16 |
           uint32_t(uint8_t(code[3])) << 24;
}

inline uint16_t mivoReadLittle16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}
inline uint32_t mivoReadLittle32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void mivoWriteLittle16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void mivoWriteLittle32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// One stream of an AVI file as its stream header describes it.
struct mivoAviStreamInfo
{
    uint32_t type = 0;    // "vids" or "auds"
    uint32_t handler = 0; // the codec's code; 0 for none
    uint32_t flags = 0;
    uint16_t priority = 0;
    uint16_t language = 0;
    uint32_t initialFrames = 0;
    uint32_t scale = 1; // rate / scale samples per second
    uint32_t rate = 0;
    uint32_t start = 0;
    uint32_t length = 0; // in samples
    uint32_t suggestedBufferSize = 0;
    int32_t quality = -1;
    uint32_t sampleSize = 0;
    // The picture's place in the movie; the file stores each as 16 bits.
    int32_t frameLeft = 0;
    int32_t frameTop = 0;
    int32_t frameRight = 0;
    int32_t frameBottom = 0;
};

// The 56 bytes of a stream header.
constexpr size_t kMivoAviStreamHeaderSize = 56;
void mivoAviEncodeStreamHeader(const mivoAviStreamInfo& info, uint8_t* out);
// Decodes a stream header of at least 48 bytes; the frame rectangle needs 56.
mivoAviStreamInfo mivoAviDecodeStreamHeader(const uint8_t* bytes, size_t size);

// The picture format of a video stream: the 40-byte bitmap information header.
struct mivoAviBitmapFormat
{
    int32_t width = 0;
    int32_t height = 0; // positive: rows bottom-up; negative: top-down
    uint16_t planes = 1;
    uint16_t bitCount = 24;
    uint32_t compression = 0; // 0 for uncompressed pixels
    uint32_t imageSize = 0;
    int32_t xPixelsPerMeter = 0;
    int32_t yPixelsPerMeter = 0;
    uint32_t colorsUsed = 0;
    uint32_t colorsImportant = 0;
};

constexpr size_t kMivoAviBitmapFormatSize = 40;
void mivoAviEncodeBitmapFormat(const mivoAviBitmapFormat& format, uint8_t* out);
// Decodes the first 40 bytes; bytes must hold at least that many.
mivoAviBitmapFormat mivoAviDecodeBitmapFormat(const uint8_t* bytes);

// Bytes per row of an uncompressed picture: rows are padded to 4 bytes.
// Computed in 64 bits so that no header value can overflow it.
inline uint64_t mivoAviRowStride(int64_t width, int64_t bitCount)
{
    return uint64_t((width * bitCount + 31) / 32) * 4;
}

// Users of the AVI layer. Nothing in the layer needs global set-up; the count
// keeps the start and end of its use visible and balanced.
void mivoAviInitialize();
void mivoAviShutdown();
int mivoAviUsers();
