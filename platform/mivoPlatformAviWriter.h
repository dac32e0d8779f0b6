#pragma once

#include "platform/mivoPlatformAvi.h"
#include "platform/mivoWholeFileWriter.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// The codec a video stream is compressed with. There is no system dialog of
// codecs here: the choice is fixed to uncompressed 24-bit pictures.
struct mivoAviCompression
{
    uint32_t handler = 0;
};

// The fixed choice; it cannot be cancelled.
mivoAviCompression mivoAviChooseCompression();

// Writes a new AVI file: streams are created and given their formats, then
// chunks are appended as they come; the headers and the index are written
// when the file is finished. Streams and formats are fixed once the first
// chunk is written. Streams are numbered from 0 in creation order.
class mivoAviFileWriter
{
public:
    // Opens path for writing; an earlier file of that name is replaced only
    // when the new one is finished whole. Null, logged, when that fails.
    static std::unique_ptr<mivoAviFileWriter> create(const std::string& path);
    // Finishes the file when that was not done yet.
    ~mivoAviFileWriter();
    mivoAviFileWriter(const mivoAviFileWriter&) = delete;
    mivoAviFileWriter& operator=(const mivoAviFileWriter&) = delete;

    // Adds a video ("vids") or audio ("auds") stream. The length grows with
    // what is written. Returns the stream's number, or -1 when the
    // description is unusable (no rate or scale, an empty or too large video
    // rectangle), data was already written, or the file holds 16 streams.
    int createStream(const mivoAviStreamInfo& info);
    // A stream through which what is written is compressed with the given
    // codec into the video stream; -1 when the codec is not available.
    int makeCompressedStream(int stream, const mivoAviCompression& compression);
    // Sets a stream's format chunk. A compressing stream takes only a bitmap
    // format its codec can take, of the stream's frame size.
    bool setFormat(int stream, const void* format, size_t size);
    // Appends one chunk holding samples samples from start on. Into a
    // compressing stream only whole pictures of the format's size go.
    bool write(int stream, int64_t start, int32_t samples, const void* data, size_t size, bool keyFrame);
    // Writes the index and the headers and closes the file. False when
    // anything of the file could not be written (logged with the cause; an
    // earlier file then stays as it was).
    bool finish();

private:
    struct Stream
    {
        mivoAviStreamInfo info;
        std::vector<uint8_t> format;
        bool compresses = false;
        uint32_t largestChunk = 0;
    };
    struct IndexEntry
    {
        uint32_t id;
        uint32_t flags;
        uint32_t offset;
        uint32_t size;
    };

    explicit mivoAviFileWriter(std::unique_ptr<mivoWholeFileWriter> file) : m_file(std::move(file)) {}
    bool valid(int stream) const { return stream >= 0 && size_t(stream) < m_streams.size(); }
    bool startData();
    bool put(const void* data, size_t size);
    std::vector<uint8_t> headerList() const;

    // Written whole: an earlier file of the name stays unless finish succeeds.
    std::unique_ptr<mivoWholeFileWriter> m_file;
    std::vector<Stream> m_streams;
    std::vector<IndexEntry> m_index;
    uint64_t m_moviType = 0; // file offset of the movie list's "movi" word
    uint64_t m_end = 0;      // end of the data written so far
    bool m_dataStarted = false;
    bool m_failed = false;
};
