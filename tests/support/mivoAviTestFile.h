/*
 * A test describes its streams and chunks, and mivoAviTestFile nests them into one byte vector,
 * working from the innermost lists outwards because each header needs the size of what it
 * encloses. mivoAviTestChunks goes the other way and lists the chunks found in a file's bytes.
 * Nothing here checks that the parts agree, so a test can make them contradict each other.
 */
#pragma once

// Builds AVI files byte by byte for tests, including ones no writer would
// make: odd codecs, lying headers, record lists, cut-off chunks.

#include "platform/mivoPlatformAvi.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

struct mivoAviTestStream
{
    // Written as "strh", while `format` goes into "strf" byte for byte; the two may disagree.
    mivoAviStreamInfo info;
    std::vector<uint8_t> format;
};

struct mivoAviTestChunk
{
    std::string id; // four characters, e.g. "00db"
    std::vector<uint8_t> data;
    bool inRecord = false; // inside a "rec " list with the chunks around it that have it too
};

// A video stream of width x height at frames per second, length frames long.
inline mivoAviTestStream mivoAviTestVideoStream(int width, int height, int framesPerSecond, uint32_t length,
                                                uint16_t bitCount = 24, uint32_t compression = 0, uint32_t handler = 0)
{
    mivoAviTestStream stream;
    stream.info.type = mivoFourCC("vids");
    stream.info.handler = handler;
    stream.info.rate = uint32_t(framesPerSecond);
    stream.info.length = length;
    stream.info.frameRight = width;
    // A negative height marks a bitmap stored top row first. The format keeps the sign, but the
    // frame rectangle needs the plain size.
    stream.info.frameBottom = height < 0 ? -height : height;
    mivoAviBitmapFormat picture;
    picture.width = width;
    picture.height = height;
    picture.bitCount = bitCount;
    picture.compression = compression;
    stream.format.resize(kMivoAviBitmapFormatSize);
    mivoAviEncodeBitmapFormat(picture, stream.format.data());
    return stream;
}

// width x height pixels of bytesPerPixel bytes in a pattern that differs by
// seed, rows unpadded.
inline std::vector<uint8_t> mivoAviTestPixels(int width, int height, int bytesPerPixel, int seed)
{
    // The cast comes first so that the whole product is computed as size_t.
    std::vector<uint8_t> pixels(size_t(width) * height * bytesPerPixel);
    // The shifted term keeps blocks of 256 bytes from repeating: with seed 1, byte 0 is 31 and
    // byte 256 is 32.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 7 + seed * 31 + (i >> 8));
    return pixels;
}

// The same pixels with each row padded to 4 bytes, as an uncompressed frame holds them.
inline std::vector<uint8_t> mivoAviTestPadRows(const std::vector<uint8_t>& pixels, int width, int height,
                                               int bytesPerPixel)
{
    const size_t row = size_t(width) * bytesPerPixel;
    // Three pixels of 3 bytes make a row of 9 and a stride of 12, leaving three zero bytes at the
    // end of each row.
    const size_t stride = size_t(mivoAviRowStride(width, bytesPerPixel * 8));
    std::vector<uint8_t> padded(stride * height, 0);
    for (int y = 0; y < height; ++y)
        std::copy(pixels.begin() + y * row, pixels.begin() + (y + 1) * row, padded.begin() + y * stride);
    return padded;
}

namespace mivoAviTestDetail
{
inline void word(std::vector<uint8_t>& out, uint32_t value)
{
    // The old size is kept as an offset, not a pointer, because resize may move the bytes.
    const size_t at = out.size();
    out.resize(at + 4);
    mivoWriteLittle32(out.data() + at, value);
}

inline void chunk(std::vector<uint8_t>& out, uint32_t id, const std::vector<uint8_t>& data)
{
    word(out, id);
    word(out, uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    // RIFF chunks start at even offsets. The pad byte is not counted in the size: 5 bytes of data
    // are written with size 5 but take up 14 bytes with the header.
    if (data.size() & 1)
        out.push_back(0);
}

inline std::vector<uint8_t> list(uint32_t type, const std::vector<uint8_t>& body)
{
    std::vector<uint8_t> out;
    word(out, mivoFourCC("LIST"));
    // The size includes the four bytes of the list type, so a body of 20 bytes gives 24.
    word(out, uint32_t(body.size() + 4));
    word(out, type);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// The id needs at least four characters; any further ones are dropped.
inline uint32_t fourCC(const std::string& id)
{
    char code[5] = {id[0], id[1], id[2], id[3], 0};
    return mivoFourCC(code);
}
} // namespace mivoAviTestDetail

inline std::vector<uint8_t> mivoAviTestFile(const std::vector<mivoAviTestStream>& streams,
                                            const std::vector<mivoAviTestChunk>& chunks)
{
    using namespace mivoAviTestDetail;
    // Holds the "avih" chunk, 8 bytes of header and 56 of data, of which only the stream count at
    // data offset 24 is filled in. The stream lists are appended behind it.
    std::vector<uint8_t> headers(56 + 8, 0);
    mivoWriteLittle32(headers.data(), mivoFourCC("avih"));
    mivoWriteLittle32(headers.data() + 4, 56);
    mivoWriteLittle32(headers.data() + 8 + 24, uint32_t(streams.size()));
    for (const mivoAviTestStream& stream : streams)
    {
        std::vector<uint8_t> strl;
        std::vector<uint8_t> header(kMivoAviStreamHeaderSize);
        mivoAviEncodeStreamHeader(stream.info, header.data());
        chunk(strl, mivoFourCC("strh"), header);
        chunk(strl, mivoFourCC("strf"), stream.format);
        const std::vector<uint8_t> wrapped = list(mivoFourCC("strl"), strl);
        headers.insert(headers.end(), wrapped.begin(), wrapped.end());
    }

    std::vector<uint8_t> movi;
    // Neighbouring chunks with inRecord share one "rec " list, so two separate records need a
    // chunk without it between them. Both branches advance `i` themselves.
    for (size_t i = 0; i < chunks.size();)
    {
        if (!chunks[i].inRecord)
        {
            chunk(movi, fourCC(chunks[i].id), chunks[i].data);
            ++i;
            continue;
        }
        std::vector<uint8_t> record;
        for (; i < chunks.size() && chunks[i].inRecord; ++i)
            chunk(record, fourCC(chunks[i].id), chunks[i].data);
        const std::vector<uint8_t> wrapped = list(mivoFourCC("rec "), record);
        movi.insert(movi.end(), wrapped.begin(), wrapped.end());
    }

    std::vector<uint8_t> body;
    word(body, mivoFourCC("AVI "));
    const std::vector<uint8_t> hdrl = list(mivoFourCC("hdrl"), headers);
    body.insert(body.end(), hdrl.begin(), hdrl.end());
    const std::vector<uint8_t> moviList = list(mivoFourCC("movi"), movi);
    body.insert(body.end(), moviList.begin(), moviList.end());

    std::vector<uint8_t> file;
    word(file, mivoFourCC("RIFF"));
    // Counts everything after these first 8 bytes, including the "AVI " form type that opens the
    // body.
    word(file, uint32_t(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// Every chunk of a RIFF file, lists walked into, in file order.
struct mivoAviTestFoundChunk
{
    std::string id;
    size_t offset; // of the data
    uint32_t size;
};

inline void mivoAviTestWalk(const std::vector<uint8_t>& file, size_t begin, size_t end,
                            std::vector<mivoAviTestFoundChunk>& found)
{
    while (begin + 8 <= end)
    {
        const std::string id(reinterpret_cast<const char*>(file.data() + begin), 4);
        const uint32_t size = mivoReadLittle32(file.data() + begin + 4);
        // A chunk that claims more than its range holds is not listed and ends the walk of that
        // range; an enclosing list is still walked on.
        if (begin + 8 + size > end)
            return;
        found.push_back({id, begin + 8, size});
        // A list is recorded before its contents, which start 12 bytes in, after the id, the size
        // and the list type.
        if (id == "RIFF" || id == "LIST")
            mivoAviTestWalk(file, begin + 12, begin + 8 + size, found);
        // Steps over the pad byte of an odd size, matching what chunk() writes.
        begin += 8 + size + (size & 1);
    }
}

inline std::vector<mivoAviTestFoundChunk> mivoAviTestChunks(const std::vector<uint8_t>& file)
{
    std::vector<mivoAviTestFoundChunk> found;
    mivoAviTestWalk(file, 0, file.size(), found);
    return found;
}
