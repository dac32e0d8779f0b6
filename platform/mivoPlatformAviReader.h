#pragma once

#include "platform/mivoPlatformAvi.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A decoded video frame: rows of stride bytes, bottom row first, pixels as
// blue, green, red (and a fourth byte at 32 bits).
struct mivoAviFrame
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitCount = 0; // 24 or 32
    size_t stride = 0;
    const uint8_t* pixels = nullptr;
};

// The first video stream of an AVI file, read frame by frame. The file is
// outside input: every size in it is checked against the bytes really there,
// and whatever does not hold up makes an open or a frame fail, never a read
// past the data. Frames are read on demand; only their places are kept.
class mivoAviVideoReader
{
public:
    // Opens the first video stream of the file at path. Null when the file
    // cannot be read, is no AVI file, or has no video stream with a usable
    // rate, frame size and length.
    static std::unique_ptr<mivoAviVideoReader> openFile(const std::string& path);
    // The same over bytes in memory.
    static std::unique_ptr<mivoAviVideoReader> openMemory(std::vector<uint8_t> bytes);

    ~mivoAviVideoReader();
    mivoAviVideoReader(const mivoAviVideoReader&) = delete;
    mivoAviVideoReader& operator=(const mivoAviVideoReader&) = delete;

    // The stream header; an empty frame rectangle is filled from the picture
    // format, and the length is at most INT32_MAX.
    const mivoAviStreamInfo& info() const { return m_info; }
    // The start of a sample in milliseconds, rounded to the nearest.
    int64_t sampleToTime(int64_t sample) const;
    // The frame chunks found in the file, which may be fewer than the length says.
    size_t chunkCount() const { return m_chunks.size(); }

    // Prepares decoding. False when the stream's pictures are not in a form
    // this layer decodes: uncompressed 24- or 32-bit pixels.
    bool openFrameDecoder();
    void closeFrameDecoder();
    // Decodes a frame with the open decoder. Null when there is no decoder,
    // the index has no chunk, or the chunk is too short or cannot be read. The
    // frame stays valid until the next call.
    const mivoAviFrame* getFrame(int64_t index);

    class Source;

private:
    struct Chunk
    {
        uint64_t offset;
        uint32_t size;
    };

    explicit mivoAviVideoReader(std::unique_ptr<Source> source);
    bool parse();
    void parseHeaderList(uint64_t begin, uint64_t end);
    void parseStreamList(uint64_t begin, uint64_t end);
    void collectChunks(uint64_t begin, uint64_t end, int depth);

    std::unique_ptr<Source> m_source;
    mivoAviStreamInfo m_info;
    std::vector<uint8_t> m_format; // the video stream's format chunk
    int m_streamCount = 0;
    int m_videoStream = -1;
    std::vector<Chunk> m_chunks;

    bool m_decoderOpen = false;
    mivoAviBitmapFormat m_picture;
    std::vector<uint8_t> m_frameBytes;
    std::vector<uint8_t> m_flipped;
    mivoAviFrame m_frame;
};
