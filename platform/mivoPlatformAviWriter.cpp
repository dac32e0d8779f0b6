/*
 * Builds an AVI file front to back, then goes back to complete its headers. The calls run
 * createStream, makeCompressedStream where wanted, setFormat, write and finish. The first write
 * makes startData lay down provisional headers, which freezes the streams so that headerList gives
 * the same size again later. Each write appends a chunk through put and remembers an index entry;
 * finish appends the index and overwrites the headers with the final sizes and lengths. A failed
 * put or finish sets m_failed for good, and the file is then not committed.
 */
#include "platform/mivoPlatformAviWriter.h"

#include <algorithm>
#include <climits>

namespace
{
constexpr uint32_t kAviVideo = mivoFourCC("vids");
constexpr uint32_t kAudio = mivoFourCC("auds");
constexpr uint32_t kUncompressed = mivoFourCC("DIB ");
// The same value as kHasIndex but for another field: this one goes into an index entry, the other
// into the main header.
constexpr uint32_t kKeyFrame = 0x10;
constexpr uint32_t kHasIndex = 0x10;
constexpr size_t kAviMaxStreams = 16;
constexpr size_t kMaxFormatSize = 4096;
constexpr size_t kMainHeaderSize = 56;
// Offsets in the file are 32 bits, and many readers take them as signed.
constexpr uint64_t kMaxFileSize = uint64_t(INT32_MAX);

// Rounds up to an even size, as RIFF chunks need: 5 becomes 6 and 6 stays 6.
uint64_t padded(uint64_t size)
{
    return size + (size & 1);
}

void putWord(std::vector<uint8_t>& bytes, uint32_t value)
{
    const size_t at = bytes.size();
    bytes.resize(at + 4);
    mivoWriteLittle32(bytes.data() + at, value);
}

// The size field holds the unpadded size: 3 bytes of data give a field of 3 and take 12 bytes in
// all.
void putChunk(std::vector<uint8_t>& bytes, uint32_t id, const uint8_t* data, size_t size)
{
    putWord(bytes, id);
    putWord(bytes, uint32_t(size));
    bytes.insert(bytes.end(), data, data + size);
    if (size & 1)
        bytes.push_back(0);
}

// "NNdb" for video, "NNwb" for audio.
uint32_t chunkId(size_t stream, uint32_t type)
{
    const char* digits = "0123456789ABCDEF";
    // The first character goes into the lowest byte, so that it comes first in the file. Stream 10
    // with audio becomes "0Awb". createStream's limit of 16 streams keeps the digit lookups in
    // range.
    return uint32_t(uint8_t(digits[stream >> 4])) | uint32_t(uint8_t(digits[stream & 15])) << 8 |
           uint32_t(type == kAviVideo ? 'd' : 'w') << 16 | uint32_t('b') << 24;
}

bool fitsInt16(int32_t value)
{
    return value >= INT16_MIN && value <= INT16_MAX;
}
} // namespace

mivoAviCompression mivoAviChooseCompression()
{
    return {kUncompressed};
}

std::unique_ptr<mivoAviFileWriter> mivoAviFileWriter::create(const std::string& path)
{
    auto file =
        std::make_unique<mivoWholeFileWriter>(path, "cannot create the video file ", "cannot write the video file ");
    if (!file->isOpen())
        return nullptr;
    return std::unique_ptr<mivoAviFileWriter>(new mivoAviFileWriter(std::move(file)));
}

mivoAviFileWriter::~mivoAviFileWriter()
{
    // The result is lost here, so a caller that must know whether the file was written calls
    // finish itself.
    finish();
}

int mivoAviFileWriter::createStream(const mivoAviStreamInfo& info)
{
    if (!m_file || m_dataStarted || m_streams.size() >= kAviMaxStreams)
        return -1;
    if ((info.type != kAviVideo && info.type != kAudio) || info.rate == 0 || info.scale == 0)
        return -1;
    // An AVI stream header stores the rectangle in 16-bit fields, so larger coordinates would be
    // cut off.
    if (info.type == kAviVideo &&
        (info.frameRight <= info.frameLeft || info.frameBottom <= info.frameTop || !fitsInt16(info.frameLeft) ||
         !fitsInt16(info.frameTop) || !fitsInt16(info.frameRight) || !fitsInt16(info.frameBottom)))
        return -1;
    Stream stream;
    stream.info = info;
    // The caller's length is dropped because write works it out from the samples.
    stream.info.length = 0;
    m_streams.push_back(stream);
    return int(m_streams.size() - 1);
}

int mivoAviFileWriter::makeCompressedStream(int stream, const mivoAviCompression& compression)
{
    if (!valid(stream) || m_dataStarted || m_streams[stream].info.type != kAviVideo ||
        compression.handler != kUncompressed)
        return -1;
    m_streams[stream].compresses = true;
    m_streams[stream].info.handler = compression.handler;
    // The same number comes back: no second stream is made, the video stream itself is marked as
    // compressing.
    return stream;
}

bool mivoAviFileWriter::setFormat(int stream, const void* format, size_t size)
{
    if (!valid(stream) || m_dataStarted || !format || size == 0 || size > kMaxFormatSize)
        return false;
    Stream& s = m_streams[stream];
    const uint8_t* bytes = static_cast<const uint8_t*>(format);
    if (s.compresses)
    {
        if (size < kMivoAviBitmapFormatSize)
            return false;
        const mivoAviBitmapFormat picture = mivoAviDecodeBitmapFormat(bytes);
        // Top-down pictures have a negative height, and taking the absolute value lets them match
        // the rectangle too. 64 bits keep the negation from overflowing.
        const int64_t rows = picture.height < 0 ? -int64_t(picture.height) : picture.height;
        if (picture.compression != 0 || picture.bitCount != 24 || picture.planes != 1 ||
            picture.width != s.info.frameRight - s.info.frameLeft || rows != s.info.frameBottom - s.info.frameTop)
            return false;
    }
    s.format.assign(bytes, bytes + size);
    return true;
}

bool mivoAviFileWriter::write(int stream, int64_t start, int32_t samples, const void* data, size_t size, bool keyFrame)
{
    if (!m_file || m_failed || !valid(stream) || m_streams[stream].format.empty() || start < 0 || samples < 0 ||
        (size && !data))
        return false;
    Stream& s = m_streams[stream];
    if (s.compresses)
    {
        const mivoAviBitmapFormat picture = mivoAviDecodeBitmapFormat(s.format.data());
        const int64_t rows = picture.height < 0 ? -int64_t(picture.height) : picture.height;
        // The stream's format fixes the byte count, so a partial or oversized picture is refused
        // before anything is written.
        if (size != mivoAviRowStride(picture.width, picture.bitCount) * uint64_t(rows))
            return false;
        // Uncompressed pictures stand alone: every one is a key frame.
        keyFrame = true;
    }
    if (!m_dataStarted && !startData())
        return false;
    // Room is kept for the index as it will be with this chunk: 8 bytes of header and 16 for each
    // entry, so 56 when two entries exist already. This lets finish still fit the index below the
    // limit. A chunk refused here does not set m_failed, so the file can be finished with what it
    // holds.
    const uint64_t indexAfter = 8 + 16 * uint64_t(m_index.size() + 1);
    if (size > kMaxFileSize || m_end + 8 + padded(size) + indexAfter > kMaxFileSize)
        return false;

    uint8_t header[8];
    mivoWriteLittle32(header, chunkId(size_t(stream), s.info.type));
    mivoWriteLittle32(header + 4, uint32_t(size));
    const uint8_t pad = 0;
    // Taken before put moves m_end, because the index points at the chunk's header and not at its
    // data.
    const uint64_t chunkAt = m_end;
    if (!put(header, sizeof header) || !put(data, size) || ((size & 1) && !put(&pad, 1)))
        return false;

    // Offsets count from the "movi" word, so the first chunk, which directly follows those four
    // letters, has offset 4.
    m_index.push_back(
        {mivoReadLittle32(header), keyFrame ? kKeyFrame : 0, uint32_t(chunkAt - m_moviType), uint32_t(size)});
    // The length is the furthest sample reached, not a sum: one sample at 10 and then one at 5
    // leave it at 11.
    s.info.length = uint32_t(std::min<int64_t>(std::max<int64_t>(s.info.length, start + samples), UINT32_MAX));
    s.largestChunk = std::max(s.largestChunk, uint32_t(size));
    return true;
}

bool mivoAviFileWriter::startData()
{
    // The headers' size is known now; they are written again, complete, at the end.
    const std::vector<uint8_t> headers = headerList();
    // Zeros hold the place of the RIFF header until its size is known; the movie list's size field
    // stays 0 likewise.
    const uint8_t riff[12] = {};
    uint8_t movi[12] = {};
    mivoWriteLittle32(movi, mivoFourCC("LIST"));
    mivoWriteLittle32(movi + 8, mivoFourCC("movi"));
    m_dataStarted = true;
    if (!put(riff, sizeof riff) || !put(headers.data(), headers.size()) || !put(movi, sizeof movi))
        return false;
    // The "movi" word is the last four bytes just written.
    m_moviType = m_end - 4;
    return true;
}

bool mivoAviFileWriter::put(const void* data, size_t size)
{
    // An empty write counts as done, so data may be null then. m_end moves only on success.
    if (size && !m_file->write(data, size))
        m_failed = true;
    else
        m_end += size;
    return !m_failed;
}

std::vector<uint8_t> mivoAviFileWriter::headerList() const
{
    const Stream* video = nullptr;
    uint32_t largest = 0;
    for (const Stream& s : m_streams)
    {
        if (!video && s.info.type == kAviVideo)
            video = &s;
        largest = std::max(largest, s.largestChunk);
    }

    uint8_t main[kMainHeaderSize] = {};
    if (video)
    {
        const mivoAviStreamInfo& v = video->info;
        // Microseconds per frame: scale 1 and rate 30 give 33333. The next field is the peak byte
        // rate, the largest chunk times the frames per second: 230400 bytes at 25 give 5760000.
        mivoWriteLittle32(main + 0, uint32_t(std::min<uint64_t>(1000000ull * v.scale / v.rate, UINT32_MAX)));
        mivoWriteLittle32(main + 4,
                          uint32_t(std::min<uint64_t>(uint64_t(video->largestChunk) * v.rate / v.scale, UINT32_MAX)));
        mivoWriteLittle32(main + 16, v.length);
        mivoWriteLittle32(main + 32, uint32_t(v.frameRight - v.frameLeft));
        mivoWriteLittle32(main + 36, uint32_t(v.frameBottom - v.frameTop));
    }
    mivoWriteLittle32(main + 12, kHasIndex);
    mivoWriteLittle32(main + 24, uint32_t(m_streams.size()));
    mivoWriteLittle32(main + 28, largest);

    std::vector<uint8_t> list;
    putWord(list, mivoFourCC("LIST"));
    // List sizes are written as 0 and filled in once the content is there.
    putWord(list, 0);
    putWord(list, mivoFourCC("hdrl"));
    putChunk(list, mivoFourCC("avih"), main, sizeof main);
    for (const Stream& s : m_streams)
    {
        const size_t listAt = list.size();
        putWord(list, mivoFourCC("LIST"));
        putWord(list, 0);
        putWord(list, mivoFourCC("strl"));
        mivoAviStreamInfo info = s.info;
        // The suggested buffer must hold the largest chunk, so a smaller value from the caller is
        // raised.
        info.suggestedBufferSize = std::max(info.suggestedBufferSize, s.largestChunk);
        uint8_t header[kMivoAviStreamHeaderSize];
        mivoAviEncodeStreamHeader(info, header);
        putChunk(list, mivoFourCC("strh"), header, sizeof header);
        putChunk(list, mivoFourCC("strf"), s.format.data(), s.format.size());
        // A list's size leaves out its id and its size field, hence the 8.
        mivoWriteLittle32(list.data() + listAt + 4, uint32_t(list.size() - listAt - 8));
    }
    mivoWriteLittle32(list.data() + 4, uint32_t(list.size() - 8));
    return list;
}

bool mivoAviFileWriter::finish()
{
    // A repeated call, such as the destructor's, gives the earlier result again.
    if (!m_file)
        return !m_failed;
    // A file without any chunk still gets its headers, and m_moviType is set for the sizes below.
    if (!m_dataStarted)
        startData();

    std::vector<uint8_t> index;
    putWord(index, mivoFourCC("idx1"));
    putWord(index, uint32_t(m_index.size() * 16));
    for (const IndexEntry& entry : m_index)
    {
        putWord(index, entry.id);
        putWord(index, entry.flags);
        putWord(index, entry.offset);
        putWord(index, entry.size);
    }
    // Kept before the index is appended, since the index lies after the movie list and does not
    // count in its size.
    const uint64_t moviEnd = m_end;
    put(index.data(), index.size());

    const std::vector<uint8_t> headers = headerList();
    uint8_t riff[12];
    mivoWriteLittle32(riff, mivoFourCC("RIFF"));
    mivoWriteLittle32(riff + 4, uint32_t(m_end - 8));
    mivoWriteLittle32(riff + 8, mivoFourCC("AVI "));
    uint8_t movi[8];
    mivoWriteLittle32(movi, mivoFourCC("LIST"));
    // Counted from the "movi" word: a single chunk of 10 bytes gives 4 + 8 + 10 = 22.
    mivoWriteLittle32(movi + 4, uint32_t(moviEnd - m_moviType));
    // The chain stops at the first failure, so commit is reached only when everything was written.
    // The headers must be as long as in startData, or they would run into the chunks.
    if (m_failed || !m_file->writeAt(0, riff, sizeof riff) ||
        !m_file->writeAt(sizeof riff, headers.data(), headers.size()) ||
        !m_file->writeAt(sizeof riff + headers.size(), movi, sizeof movi) || !m_file->commit())
        m_failed = true;
    m_file.reset();
    return !m_failed;
}
