/*
 * Turns AVI bytes into a list of video frame places, then hands out single frames from it. Both
 * open methods wrap their input in a Source and run parse, which walks the nested chunks with
 * forEachChunk: parseHeaderList and parseStreamList pick the video stream, then collectChunks
 * records where its frames lie. No picture bytes are read until getFrame, which needs a successful
 * openFrameDecoder first and reuses the reader's buffers from call to call. Offsets are absolute
 * positions in the source throughout.
 */
#include "platform/mivoPlatformAviReader.h"

#include "platform/mivoPlatformFiles.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

// Where the reader takes its bytes from: a file on disk or bytes in memory.
class mivoAviVideoReader::Source
{
public:
    // Virtual because the reader deletes its source through a Source pointer.
    virtual ~Source() = default;
    virtual uint64_t size() const = 0;
    // Reads exactly count bytes at offset; false when they are not all there.
    virtual bool read(uint64_t offset, void* destination, size_t count) = 0;
};

namespace
{
class FileSource final : public mivoAviVideoReader::Source
{
public:
    FileSource(std::FILE* file, uint64_t size) : m_file(file), m_size(size) {}
    ~FileSource() override { std::fclose(m_file); }

    uint64_t size() const override { return m_size; }
    bool read(uint64_t offset, void* destination, size_t count) override
    {
        // The offset is tested first so that the subtraction cannot wrap, as adding offset and
        // count could. With 100 bytes, a read of 20 at offset 90 fails because only 10 remain.
        if (offset > m_size || count > m_size - offset)
            return false;
        // The stream has one position while reads jump between headers and frames, so each read
        // seeks first.
        if (fseeko(m_file, off_t(offset), SEEK_SET) != 0)
            return false;
        // A short read counts as failure, for instance when the file shrank after its size was
        // measured.
        return std::fread(destination, 1, count, m_file) == count;
    }

private:
    std::FILE* m_file;
    uint64_t m_size;
};

class MemorySource final : public mivoAviVideoReader::Source
{
public:
    explicit MemorySource(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}

    uint64_t size() const override { return m_bytes.size(); }
    bool read(uint64_t offset, void* destination, size_t count) override
    {
        if (offset > m_bytes.size() || count > m_bytes.size() - offset)
            return false;
        // memcpy wants valid pointers even for zero bytes, and an empty vector's data may be null.
        if (count)
            std::memcpy(destination, m_bytes.data() + offset, count);
        return true;
    }

private:
    std::vector<uint8_t> m_bytes;
};

constexpr uint32_t kRiff = mivoFourCC("RIFF");
constexpr uint32_t kList = mivoFourCC("LIST");
constexpr uint32_t kAvi = mivoFourCC("AVI ");
constexpr uint32_t kHeaderList = mivoFourCC("hdrl");
constexpr uint32_t kStreamList = mivoFourCC("strl");
constexpr uint32_t kStreamHeader = mivoFourCC("strh");
constexpr uint32_t kStreamFormat = mivoFourCC("strf");
constexpr uint32_t kMovieList = mivoFourCC("movi");
constexpr uint32_t kRecordList = mivoFourCC("rec ");
constexpr uint32_t kVideo = mivoFourCC("vids");

// Stream numbers in chunk ids are two hexadecimal digits.
constexpr int kMaxStreams = 256;

// The value indexes the digit strings, so it must be 0 to 15. Either letter case matches.
bool isHexDigitOf(uint8_t c, int value)
{
    const char upper = "0123456789ABCDEF"[value];
    const char lower = "0123456789abcdef"[value];
    return c == uint8_t(upper) || c == uint8_t(lower);
}

// "NNdb" (uncompressed) or "NNdc" (compressed) for video stream NN.
bool isVideoChunkOf(uint32_t id, int stream)
{
    // The id's first character sits in its lowest byte. Stream 26 is 0x1A, so its digits are 1 and
    // 10, and both "1Adc" and "1adb" match.
    const uint8_t c0 = uint8_t(id), c1 = uint8_t(id >> 8), c2 = uint8_t(id >> 16), c3 = uint8_t(id >> 24);
    return isHexDigitOf(c0, stream >> 4) && isHexDigitOf(c1, stream & 15) && c2 == 'd' && (c3 == 'b' || c3 == 'c');
}

// Walks the chunks of a RIFF list body. Each chunk's end is clamped to the
// list's end, so a chunk that claims more than is there ends with its list.
template <typename Visit>
void forEachChunk(mivoAviVideoReader::Source& source, uint64_t begin, uint64_t end, Visit visit)
{
    uint64_t position = begin;
    // Fewer than 8 bytes left cannot hold a chunk header and end the walk. Positions are 64 bits
    // wide, so adding a 32-bit size from the file does not wrap.
    while (position + 8 <= end)
    {
        uint8_t header[8];
        if (!source.read(position, header, sizeof header))
            return;
        const uint32_t id = mivoReadLittle32(header);
        const uint32_t size = mivoReadLittle32(header + 4);
        const uint64_t dataBegin = position + 8;
        const uint64_t declaredEnd = dataBegin + size;
        // The visitor returns false to stop the walk. Its last argument says whether the chunk
        // fits in the list, which the clamped end alone would not show.
        if (!visit(id, dataBegin, std::min(declaredEnd, end), declaredEnd <= end))
            return;
        // Chunks are padded to an even length and the size leaves the pad byte out: a chunk at 12
        // with size 5 has data from 20 to 25, and the next one starts at 26. The unclamped end is
        // used so that an overlong chunk also ends the loop.
        position = declaredEnd + (size & 1);
    }
}

bool readListType(mivoAviVideoReader::Source& source, uint64_t dataBegin, uint64_t dataEnd, uint32_t& type)
{
    uint8_t bytes[4];
    // The type word is the first four bytes of a list's data, which is why callers start on the
    // list's chunks at dataBegin + 4.
    if (dataEnd - dataBegin < 4 || !source.read(dataBegin, bytes, 4))
        return false;
    type = mivoReadLittle32(bytes);
    return true;
}
} // namespace

std::unique_ptr<mivoAviVideoReader> mivoAviVideoReader::openFile(const std::string& path)
{
    std::FILE* file = mivoPlatformOpenForReading(path.c_str());
    if (!file)
        return nullptr;
    if (fseeko(file, 0, SEEK_END) != 0)
    {
        std::fclose(file);
        return nullptr;
    }
    const off_t size = ftello(file);
    if (size < 0)
    {
        std::fclose(file);
        return nullptr;
    }
    // From here the FileSource owns the handle, so a failed parse closes the file when the reader
    // is destroyed.
    std::unique_ptr<mivoAviVideoReader> reader(
        new mivoAviVideoReader(std::make_unique<FileSource>(file, uint64_t(size))));
    return reader->parse() ? std::move(reader) : nullptr;
}

std::unique_ptr<mivoAviVideoReader> mivoAviVideoReader::openMemory(std::vector<uint8_t> bytes)
{
    std::unique_ptr<mivoAviVideoReader> reader(
        new mivoAviVideoReader(std::make_unique<MemorySource>(std::move(bytes))));
    return reader->parse() ? std::move(reader) : nullptr;
}

mivoAviVideoReader::mivoAviVideoReader(std::unique_ptr<Source> source) : m_source(std::move(source)) {}

// Defined here because destroying m_source needs the full definition of Source, which the header
// only declares.
mivoAviVideoReader::~mivoAviVideoReader() = default;

bool mivoAviVideoReader::parse()
{
    Source& source = *m_source;
    uint8_t riff[12];
    if (!source.read(0, riff, sizeof riff) || mivoReadLittle32(riff) != kRiff || mivoReadLittle32(riff + 8) != kAvi)
        return false;
    // The RIFF size leaves out its own id and size field, hence the 8. A size of 1000 in a source
    // of 600 bytes gives an end of 600, not 1008.
    const uint64_t riffEnd = std::min<uint64_t>(8 + uint64_t(mivoReadLittle32(riff + 4)), source.size());

    uint64_t moviBegin = 0, moviEnd = 0;
    bool haveMovi = false;
    // The movie list's place is only noted during this walk. Collecting its chunks needs the video
    // stream's number and length, and the header list might come later in the file.
    forEachChunk(source, 12, riffEnd,
                 [&](uint32_t id, uint64_t begin, uint64_t end, bool)
                 {
                     uint32_t type = 0;
                     if (id != kList || !readListType(source, begin, end, type))
                         return true;
                     // Once a header list has yielded a stream list, later header lists are
                     // ignored, so stream numbers come from one list only.
                     if (type == kHeaderList && m_streamCount == 0)
                         parseHeaderList(begin + 4, end);
                     else if (type == kMovieList && !haveMovi)
                     {
                         moviBegin = begin + 4;
                         moviEnd = end;
                         haveMovi = true;
                     }
                     return true;
                 });

    // A rate of 0 would make sampleToTime divide by zero.
    if (m_videoStream < 0 || m_info.scale == 0 || m_info.rate == 0 || m_info.length > uint32_t(INT32_MAX))
        return false;
    if (m_info.frameRight <= m_info.frameLeft || m_info.frameBottom <= m_info.frameTop)
    {
        if (m_format.empty())
            return false;
        // A negative height marks a picture stored top row first, so -240 gives a frame 240 high.
        // INT32_MIN is refused because its negation does not fit in 32 bits.
        const mivoAviBitmapFormat picture = mivoAviDecodeBitmapFormat(m_format.data());
        if (picture.width <= 0 || picture.height == 0 || picture.height == INT32_MIN)
            return false;
        m_info.frameLeft = 0;
        m_info.frameTop = 0;
        m_info.frameRight = picture.width;
        m_info.frameBottom = picture.height < 0 ? -picture.height : picture.height;
    }
    // Without a movie list the open still succeeds, with a chunk count of 0.
    if (haveMovi)
        collectChunks(moviBegin, moviEnd, 0);
    return true;
}

void mivoAviVideoReader::parseHeaderList(uint64_t begin, uint64_t end)
{
    forEachChunk(*m_source, begin, end,
                 [&](uint32_t id, uint64_t dataBegin, uint64_t dataEnd, bool)
                 {
                     uint32_t type = 0;
                     if (id == kList && readListType(*m_source, dataBegin, dataEnd, type) && type == kStreamList)
                     {
                         parseStreamList(dataBegin + 4, dataEnd);
                         // Every stream list counts, whatever its type, because chunk ids number
                         // the streams in this order: an audio list ahead of the video list makes
                         // the video stream 1. The count rises after parseStreamList, which takes
                         // it as the current stream's number.
                         ++m_streamCount;
                     }
                     return m_streamCount < kMaxStreams;
                 });
}

void mivoAviVideoReader::parseStreamList(uint64_t begin, uint64_t end)
{
    uint8_t header[kMivoAviStreamHeaderSize];
    size_t headerSize = 0;
    uint8_t format[kMivoAviBitmapFormatSize];
    bool haveFormat = false;
    forEachChunk(*m_source, begin, end,
                 [&](uint32_t id, uint64_t dataBegin, uint64_t dataEnd, bool)
                 {
                     const uint64_t available = dataEnd - dataBegin;
                     // Headers shorter than the buffer are taken from 48 bytes up; headerSize then
                     // tells the decoding call how many bytes were filled.
                     if (id == kStreamHeader && headerSize == 0 && available >= 48)
                     {
                         const size_t size = size_t(std::min<uint64_t>(available, sizeof header));
                         if (m_source->read(dataBegin, header, size))
                             headerSize = size;
                     }
                     else if (id == kStreamFormat && !haveFormat && available >= sizeof format)
                         haveFormat = m_source->read(dataBegin, format, sizeof format);
                     return true;
                 });
    // The choice is made after the whole list was walked, so the format chunk may stand before or
    // after the header. Once a video stream is chosen, later ones are passed over.
    if (headerSize == 0 || m_videoStream >= 0)
        return;
    const mivoAviStreamInfo info = mivoAviDecodeStreamHeader(header, headerSize);
    if (info.type != kVideo)
        return;
    m_videoStream = m_streamCount;
    m_info = info;
    if (haveFormat)
        m_format.assign(format, format + sizeof format);
}

void mivoAviVideoReader::collectChunks(uint64_t begin, uint64_t end, int depth)
{
    forEachChunk(*m_source, begin, end,
                 [&](uint32_t id, uint64_t dataBegin, uint64_t dataEnd, bool whole)
                 {
                     // The header's length caps the list, so surplus chunks are ignored and a
                     // length of 0 keeps none.
                     if (m_chunks.size() >= m_info.length)
                         return false;
                     uint32_t type = 0;
                     // Record lists are entered from the top level only, so nested lists in a file
                     // cannot deepen the recursion. Returning false inside a record list stops
                     // that list's walk, not the outer one.
                     if (id == kList && depth == 0 && readListType(*m_source, dataBegin, dataEnd, type) &&
                         type == kRecordList)
                         collectChunks(dataBegin + 4, dataEnd, depth + 1);
                     else if (isVideoChunkOf(id, m_videoStream))
                     {
                         // A frame cut short by the end of the file is not a frame.
                         if (!whole)
                             return false;
                         m_chunks.push_back({dataBegin, uint32_t(dataEnd - dataBegin)});
                     }
                     return true;
                 });
}

int64_t mivoAviVideoReader::sampleToTime(int64_t sample) const
{
    if (sample <= 0)
        return 0;
    // sample * scale * 1000 / rate, without overflowing 64 bits.
    const uint64_t ticks = uint64_t(sample) * m_info.scale;
    // Whole seconds and the rest are scaled apart, which keeps the multiplication by 1000 small;
    // adding half the rate rounds. At rate 30 and scale 1, sample 31 is 1 second and remainder 1,
    // so 1000 + (1000 + 15) / 30 gives 1033.
    const uint64_t seconds = ticks / m_info.rate;
    const uint64_t remainder = ticks % m_info.rate;
    if (seconds > uint64_t(INT64_MAX / 1000 - 1))
        return INT64_MAX;
    return int64_t(seconds * 1000 + (remainder * 1000 + m_info.rate / 2) / m_info.rate);
}

bool mivoAviVideoReader::openFrameDecoder()
{
    if (m_format.size() < kMivoAviBitmapFormatSize)
        return false;
    const mivoAviBitmapFormat picture = mivoAviDecodeBitmapFormat(m_format.data());
    if (picture.compression != 0 || (picture.bitCount != 24 && picture.bitCount != 32))
        return false;
    // parse makes these checks only when the header's rectangle was empty, so they are needed here
    // before getFrame computes sizes from them.
    if (picture.width <= 0 || picture.height == 0 || picture.height == INT32_MIN)
        return false;
    m_picture = picture;
    m_decoderOpen = true;
    return true;
}

void mivoAviVideoReader::closeFrameDecoder()
{
    // The chunk list and the format stay, so the decoder can be opened again.
    m_decoderOpen = false;
    m_frameBytes = {};
    m_flipped = {};
}

const mivoAviFrame* mivoAviVideoReader::getFrame(int64_t index)
{
    if (!m_decoderOpen || index < 0 || uint64_t(index) >= m_chunks.size())
        return nullptr;
    const Chunk& chunk = m_chunks[size_t(index)];
    const bool topDown = m_picture.height < 0;
    // Widened to 64 bits before the sign changes, so that the negation cannot overflow.
    const uint64_t rows = uint64_t(topDown ? -int64_t(m_picture.height) : m_picture.height);
    const uint64_t stride = mivoAviRowStride(m_picture.width, m_picture.bitCount);
    // The chunk lies inside the file, so this bounds the allocation too.
    if (stride * rows > chunk.size)
        return nullptr;
    // A chunk may be longer than the picture; the bytes after the last row are left unread.
    const size_t imageSize = size_t(stride * rows);
    m_frameBytes.resize(imageSize);
    if (!m_source->read(chunk.offset, m_frameBytes.data(), imageSize))
        return nullptr;

    const uint8_t* pixels = m_frameBytes.data();
    if (topDown)
    {
        m_flipped.resize(imageSize);
        // Frames go out bottom row first, so the rows are copied in reverse: of 240 rows, output
        // row 0 takes stored row 239.
        for (uint64_t row = 0; row < rows; ++row)
            std::memcpy(m_flipped.data() + row * stride, m_frameBytes.data() + (rows - 1 - row) * stride,
                        size_t(stride));
        pixels = m_flipped.data();
    }
    // The height is given as positive whichever way the rows were stored.
    m_frame = {m_picture.width, int32_t(rows), m_picture.bitCount, size_t(stride), pixels};
    return &m_frame;
}
