/*
 * Checks AVI writing and reading against frames whose bytes are known in advance. The first two
 * tests drive the writer in its required order (create streams, choose compression, set formats,
 * write samples, finish) and then walk the chunks of the finished file; the first also reads its
 * frames back. The reader tests build their files in memory with the test support code, so a
 * writer fault cannot hide a reader fault. They cover accepted layouts, refused headers, cut-off
 * files, false chunk sizes and sample times. A frame is right only if all its bytes match, row
 * padding included.
 */
#include "platform/mivoPlatformAviReader.h"
#include "platform/mivoPlatformAviWriter.h"
#include "tests/support/mivoAviTestFile.h"
#include "tests/support/mivoTestDirectory.h"

#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>

namespace
{
using AviTest = mivoTestFixture;

// Gives an empty vector when the file cannot be opened, because the stream iterator then starts at
// its end.
std::vector<uint8_t> fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<uint8_t> frameBytes(const mivoAviFrame& frame)
{
    // Takes stride * height bytes, so the padding at the end of each row is compared too. For 30 x
    // 20 at 24 bits that is 92 * 20 = 1840 bytes, not 90 * 20.
    return std::vector<uint8_t>(frame.pixels, frame.pixels + frame.stride * frame.height);
}

// Three 30 x 20 frames, as the writer would store them.
std::vector<std::vector<uint8_t>> threeFrames()
{
    std::vector<std::vector<uint8_t>> frames;
    for (int i = 0; i < 3; ++i)
        frames.push_back(mivoAviTestPadRows(mivoAviTestPixels(30, 20, 3, i), 30, 20, 3));
    return frames;
}

// The same frames as a complete file at 25 frames a second, made without the writer. Tests cut or
// patch copies of it.
std::vector<uint8_t> threeFrameFile()
{
    std::vector<mivoAviTestChunk> chunks;
    for (const std::vector<uint8_t>& frame : threeFrames())
        chunks.push_back({"00db", frame});
    return mivoAviTestFile({mivoAviTestVideoStream(30, 20, 25, 3)}, chunks);
}

TEST_F(AviTest, WrittenFileReadsBackWithHeadersAndIndex)
{
    const auto frames = threeFrames();
    {
        // The inner block ends the writer's life before the file is read back below.
        auto writer = mivoAviFileWriter::create("out.avi");
        ASSERT_TRUE(writer);
        mivoAviStreamInfo info;
        info.type = mivoFourCC("vids");
        info.rate = 25;
        info.frameRight = 30;
        info.frameBottom = 20;
        const int raw = writer->createStream(info);
        const int video = writer->makeCompressedStream(raw, mivoAviChooseCompression());
        ASSERT_EQ(video, 0);
        mivoAviBitmapFormat picture;
        picture.width = 30;
        picture.height = 20;
        // A row of 30 pixels takes 90 bytes, padded to 92 to be a multiple of 4; 92 * 20 rows =
        // 1840.
        picture.imageSize = 1840;
        uint8_t format[kMivoAviBitmapFormatSize];
        mivoAviEncodeBitmapFormat(picture, format);
        ASSERT_TRUE(writer->setFormat(video, format, sizeof format));
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(writer->write(video, i, 1, frames[i].data(), frames[i].size(), false));
        ASSERT_TRUE(writer->finish());
    }

    const std::vector<uint8_t> file = fileBytes("out.avi");
    const auto chunks = mivoAviTestChunks(file);
    ASSERT_FALSE(chunks.empty());
    EXPECT_EQ(chunks[0].id, "RIFF");
    // A RIFF size leaves out the 8 bytes of the chunk's own id and size.
    EXPECT_EQ(chunks[0].size, file.size() - 8);
    int frameChunks = 0;
    for (const auto& chunk : chunks)
    {
        if (chunk.id == "00db")
        {
            EXPECT_EQ(chunk.size, 1840u);
            ++frameChunks;
        }
        if (chunk.id == "idx1")
        {
            ASSERT_EQ(chunk.size, 3u * 16);
            // An index entry is 16 bytes: id, flags, offset, size. Offset 4 is therefore the
            // flags, where 0x10 marks a key frame. It is expected on each entry although the
            // writes above pass false as their last argument.
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(mivoReadLittle32(file.data() + chunk.offset + 16 * i + 4), 0x10u) << "key frame";
        }
    }
    EXPECT_EQ(frameChunks, 3);

    auto reader = mivoAviVideoReader::openFile("out.avi");
    ASSERT_TRUE(reader);
    // The stream info above sets no length, so the 3 has to come from the frames written.
    EXPECT_EQ(reader->info().length, 3u);
    EXPECT_EQ(reader->info().handler, mivoFourCC("DIB "));
    EXPECT_EQ(reader->info().frameRight, 30);
    EXPECT_EQ(reader->info().frameBottom, 20);
    // Times are in milliseconds: 3 frames at 25 a second are 3 * 1000 / 25 = 120.
    EXPECT_EQ(reader->sampleToTime(3), 120);
    ASSERT_TRUE(reader->openFrameDecoder());
    for (int i = 0; i < 3; ++i)
    {
        const mivoAviFrame* frame = reader->getFrame(i);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->stride, 92u);
        EXPECT_EQ(frameBytes(*frame), frames[i]) << i;
    }
    // Frame numbers run from 0 to 2; one past either end gives null rather than the nearest frame.
    EXPECT_EQ(reader->getFrame(3), nullptr);
    EXPECT_EQ(reader->getFrame(-1), nullptr);
}

TEST_F(AviTest, WriterRefusesWhatItCannotStore)
{
    auto writer = mivoAviFileWriter::create("out.avi");
    ASSERT_TRUE(writer);
    mivoAviStreamInfo video;
    video.type = mivoFourCC("vids");
    video.rate = 25;
    video.frameRight = 4;
    video.frameBottom = 2;

    // Each call changes a fresh copy of the valid description, so just one field is wrong when
    // createStream refuses it.
    auto with = [&](auto change)
    {
        mivoAviStreamInfo info = video;
        change(info);
        return writer->createStream(info);
    };
    EXPECT_EQ(with([](auto& i) { i.rate = 0; }), -1);
    EXPECT_EQ(with([](auto& i) { i.scale = 0; }), -1);
    EXPECT_EQ(with([](auto& i) { i.frameRight = 0; }), -1);
    // The stream header keeps its frame rectangle in signed 16-bit fields, which end at 32767.
    EXPECT_EQ(with([](auto& i) { i.frameBottom = 40000; }), -1);
    EXPECT_EQ(with([](auto& i) { i.type = mivoFourCC("txts"); }), -1);

    const int raw = writer->createStream(video);
    // Stream number 0 shows that the five refusals above used up no numbers.
    ASSERT_EQ(raw, 0);
    mivoAviStreamInfo audio;
    audio.type = mivoFourCC("auds");
    audio.rate = 44100;
    const int sound = writer->createStream(audio);
    ASSERT_EQ(sound, 1);
    // Three separate reasons to refuse: a compression other than the one chosen by
    // mivoAviChooseCompression, a stream that is not video, and a stream number that does not
    // exist.
    EXPECT_EQ(writer->makeCompressedStream(raw, {mivoFourCC("MJPG")}), -1);
    EXPECT_EQ(writer->makeCompressedStream(sound, mivoAviChooseCompression()), -1);
    EXPECT_EQ(writer->makeCompressedStream(7, mivoAviChooseCompression()), -1);
    const int compressed = writer->makeCompressedStream(raw, mivoAviChooseCompression());
    // Compressing a stream keeps its number and adds no second stream, so the file ends up with
    // two streams, not three.
    ASSERT_EQ(compressed, raw);

    uint8_t pixels[16] = {};
    EXPECT_FALSE(writer->write(compressed, 0, 1, pixels, sizeof pixels, false)) << "no format yet";
    auto format = [](int width, int height, uint16_t bitCount, uint32_t compression)
    {
        mivoAviBitmapFormat picture;
        picture.width = width;
        picture.height = height;
        picture.bitCount = bitCount;
        picture.compression = compression;
        std::vector<uint8_t> bytes(kMivoAviBitmapFormatSize);
        mivoAviEncodeBitmapFormat(picture, bytes.data());
        return bytes;
    };
    // Each format differs from the accepted 4 x 2, 24-bit, uncompressed one in a single value: bit
    // count, width, height, then compression.
    for (const auto& bad :
         {format(4, 2, 16, 0), format(5, 2, 24, 0), format(4, 3, 24, 0), format(4, 2, 24, mivoFourCC("MJPG"))})
        EXPECT_FALSE(writer->setFormat(compressed, bad.data(), bad.size()));
    // The format itself is the accepted one; only the length passed is wrong. The temporary vector
    // lives until the end of the full expression, so the pointer is valid during the call.
    EXPECT_FALSE(writer->setFormat(compressed, format(4, 2, 24, 0).data(), 20)) << "short format";
    const auto good = format(4, 2, 24, 0);
    ASSERT_TRUE(writer->setFormat(compressed, good.data(), good.size()));
    // Audio formats are not checked like picture formats: three arbitrary bytes are accepted.
    ASSERT_TRUE(writer->setFormat(sound, "abc", 3));

    EXPECT_FALSE(writer->write(compressed, 0, 1, pixels, 12, false)) << "a picture is 2 rows of 12 bytes";
    // 4 pixels of 3 bytes make a 12-byte row, which needs no padding, so two rows are 24 bytes.
    const std::vector<uint8_t> picture(24, 9);
    EXPECT_TRUE(writer->write(compressed, 0, 1, picture.data(), picture.size(), false));
    EXPECT_TRUE(writer->write(sound, 0, 1, "odd", 3, true));
    EXPECT_EQ(writer->createStream(audio), -1) << "streams are fixed once data is written";
    // The first sample written fixes the formats as well as the set of streams, since both belong
    // to the headers that stand before the data.
    EXPECT_FALSE(writer->setFormat(sound, "abcd", 4));
    EXPECT_TRUE(writer->finish());

    const std::vector<uint8_t> file = fileBytes("out.avi");
    std::vector<std::string> ids;
    for (const auto& chunk : mivoAviTestChunks(file))
        ids.push_back(chunk.id);
    // The lists are, in order, the headers, one per stream, and the movie data. None of the
    // refused calls may leave a chunk here. The sound sample has an odd length of 3, so idx1 is
    // found only if the chunk before it is padded to an even length.
    EXPECT_EQ(ids, (std::vector<std::string>{"RIFF", "LIST", "avih", "LIST", "strh", "strf", "LIST", "strh", "strf",
                                             "LIST", "00db", "01wb", "idx1"}));
}

TEST(AviReaderTest, DecodesTheUncompressedLayouts)
{
    const auto bottomUp24 = mivoAviTestPadRows(mivoAviTestPixels(5, 3, 3, 1), 5, 3, 3);
    // Rows of 5 * 4 = 20 bytes are already a multiple of 4, so this picture needs no padding.
    const auto bottomUp32 = mivoAviTestPixels(5, 3, 4, 2);
    std::vector<uint8_t> topDown24(bottomUp24.size());
    // A 5-pixel row is 15 bytes padded to 16. Copying whole padded rows in reverse puts row 2
    // first and row 0 last, the same picture stored from the top.
    for (int row = 0; row < 3; ++row)
        std::memcpy(topDown24.data() + row * 16, bottomUp24.data() + (2 - row) * 16, 16);
    mivoAviTestStream audio;
    audio.info.type = mivoFourCC("auds");
    audio.info.rate = 8000;
    audio.format = {1, 0};

    struct Case
    {
        const char* name;
        std::vector<mivoAviTestStream> streams;
        std::vector<mivoAviTestChunk> chunks;
        std::vector<uint8_t> expected;
        int bitCount;
    };
    // Pictures are expected bottom-up whatever the file holds, so the top-down case must come back
    // flipped. The digits of a chunk id are the stream's position: with audio first, the video
    // frames are 01db, and the reader must pass over the 00wb and JUNK chunks to reach them.
    const Case cases[] = {
        {"24-bit", {mivoAviTestVideoStream(5, 3, 10, 1)}, {{"00db", bottomUp24}}, bottomUp24, 24},
        {"32-bit", {mivoAviTestVideoStream(5, 3, 10, 1, 32)}, {{"00db", bottomUp32}}, bottomUp32, 32},
        {"top-down rows", {mivoAviTestVideoStream(5, -3, 10, 1)}, {{"00db", topDown24}}, bottomUp24, 24},
        {"compressed-chunk id", {mivoAviTestVideoStream(5, 3, 10, 1)}, {{"00dc", bottomUp24}}, bottomUp24, 24},
        {"video after audio",
         {audio, mivoAviTestVideoStream(5, 3, 10, 1)},
         {{"00wb", {1, 2, 3}}, {"JUNK", {0}}, {"01db", bottomUp24}},
         bottomUp24,
         24},
        {"record lists",
         {mivoAviTestVideoStream(5, 3, 10, 1), audio},
         {{"01wb", {7}, true}, {"00db", bottomUp24, true}},
         bottomUp24,
         24},
    };
    for (const Case& c : cases)
    {
        auto reader = mivoAviVideoReader::openMemory(mivoAviTestFile(c.streams, c.chunks));
        ASSERT_TRUE(reader) << c.name;
        EXPECT_EQ(reader->info().frameRight, 5) << c.name;
        // The top-down case stores a height of -3, yet its size is reported as 3 here and in the
        // frame.
        EXPECT_EQ(reader->info().frameBottom, 3) << c.name;
        ASSERT_TRUE(reader->openFrameDecoder()) << c.name;
        const mivoAviFrame* frame = reader->getFrame(0);
        ASSERT_TRUE(frame) << c.name;
        EXPECT_EQ(frame->bitCount, c.bitCount) << c.name;
        EXPECT_EQ(frame->height, 3) << c.name;
        EXPECT_EQ(frameBytes(*frame), c.expected) << c.name;
    }
}

TEST(AviReaderTest, RefusesFilesWithoutAUsableVideoStream)
{
    // These files hold no frames, so the reader has to accept or refuse them by their headers
    // alone.
    auto stream = [](auto change)
    {
        mivoAviTestStream s = mivoAviTestVideoStream(4, 2, 25, 1);
        change(s);
        return mivoAviTestFile({s}, {});
    };
    std::vector<uint8_t> wave = threeFrameFile();
    // Bytes 8 to 11 of a RIFF file name its form. Everything after them is still a valid movie.
    std::memcpy(wave.data() + 8, "WAVE", 4);
    std::vector<uint8_t> shortHeader = threeFrameFile();
    const auto chunks = mivoAviTestChunks(shortHeader);
    // A chunk's size stands in the 4 bytes before its data. A stream header cut to 40 bytes ends
    // before the frame rectangle, which takes up the last 8 of its 56.
    for (const auto& chunk : chunks)
        if (chunk.id == "strh")
            mivoWriteLittle32(shortHeader.data() + chunk.offset - 4, 40);

    // The length 0x80000000 is one more than INT32_MAX.
    const std::pair<const char*, std::vector<uint8_t>> cases[] = {
        {"empty", {}},
        {"text", {'h', 'e', 'l', 'l', 'o'}},
        {"a WAVE file", wave},
        {"no streams", mivoAviTestFile({}, {})},
        {"audio only", stream([](auto& s) { s.info.type = mivoFourCC("auds"); })},
        {"rate 0", stream([](auto& s) { s.info.rate = 0; })},
        {"scale 0", stream([](auto& s) { s.info.scale = 0; })},
        {"length past 31 bits", stream([](auto& s) { s.info.length = 0x80000000u; })},
        {"no frame size at all", stream(
                                     [](auto& s)
                                     {
                                         // An empty rectangle alone is not refused, as the case
                                         // after this loop shows; clearing the format also removes
                                         // the size the reader would fall back on.
                                         s.info.frameRight = 0;
                                         s.format.clear();
                                     })},
        {"stream header cut short", shortHeader},
    };
    for (const auto& [name, bytes] : cases)
        EXPECT_EQ(mivoAviVideoReader::openMemory(bytes), nullptr) << name;

    auto fromFormat = mivoAviVideoReader::openMemory(stream(
        [](auto& s)
        {
            s.info.frameRight = 0;
            s.info.frameBottom = 0;
        }));
    ASSERT_TRUE(fromFormat) << "an empty rectangle is taken from the picture format";
    EXPECT_EQ(fromFormat->info().frameRight, 4);
    EXPECT_EQ(fromFormat->info().frameBottom, 2);
}

TEST(AviReaderTest, DecoderTakesOnlyUncompressedPictures)
{
    auto decoderOpens = [](mivoAviTestStream s)
    {
        auto reader = mivoAviVideoReader::openMemory(mivoAviTestFile({s}, {}));
        return reader && reader->openFrameDecoder();
    };
    EXPECT_TRUE(decoderOpens(mivoAviTestVideoStream(4, 2, 25, 1)));
    EXPECT_FALSE(decoderOpens(mivoAviTestVideoStream(4, 2, 25, 1, 24, mivoFourCC("cvid"), mivoFourCC("CVID"))));
    EXPECT_FALSE(decoderOpens(mivoAviTestVideoStream(4, 2, 25, 1, 16)));
    EXPECT_FALSE(decoderOpens(mivoAviTestVideoStream(4, 2, 25, 1, 8)));
    mivoAviTestStream shortFormat = mivoAviTestVideoStream(4, 2, 25, 1);
    // The first 20 bytes still hold the width, height, bit count and compression, all acceptable,
    // so it is the short length that must be refused.
    shortFormat.format.resize(20);
    EXPECT_FALSE(decoderOpens(shortFormat));

    auto reader = mivoAviVideoReader::openMemory(threeFrameFile());
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->getFrame(0), nullptr) << "no frame before the decoder opens";
}

// Every size in the file lies or is cut off somewhere: frames come back
// exact or not at all.
TEST(AviReaderTest, CutOffFilesNeverGiveWrongFrames)
{
    const std::vector<uint8_t> file = threeFrameFile();
    const auto frames = threeFrames();
    // Counts the cuts by how many whole frames survive, to prove that the loop really met each
    // outcome from 0 to 3.
    size_t cutsByFramesLeft[4] = {};
    for (size_t size = 0; size <= file.size(); ++size)
    {
        auto reader = mivoAviVideoReader::openMemory(std::vector<uint8_t>(file.begin(), file.begin() + size));
        // Cuts within the headers may be refused outright; what matters is the frames of the files
        // that do open.
        if (!reader || !reader->openFrameDecoder())
            continue;
        size_t decoded = 0;
        // Asks for one frame more than the file has. The check on i stops the test before
        // frames[3] or a fifth count could be touched.
        for (int i = 0; i < 4; ++i)
        {
            if (const mivoAviFrame* frame = reader->getFrame(i))
            {
                ASSERT_LT(i, 3);
                ASSERT_EQ(frameBytes(*frame), frames[i]) << "cut at " << size;
                ++decoded;
            }
        }
        // Ties the two answers together: a frame that was cut short must not be counted as a chunk
        // either.
        EXPECT_EQ(decoded, reader->chunkCount()) << "cut at " << size;
        ++cutsByFramesLeft[decoded];
    }
    EXPECT_GT(cutsByFramesLeft[0], 0u);
    EXPECT_GT(cutsByFramesLeft[1], 0u);
    EXPECT_GT(cutsByFramesLeft[2], 0u);
    // Holds because the last frame's final byte ends the file. Anything the test file carried
    // after it, such as an index, would allow several cuts that keep all three frames.
    EXPECT_EQ(cutsByFramesLeft[3], 1u) << "only the whole file has every frame";
}

TEST(AviReaderTest, LyingSizesAreClampedToTheData)
{
    const std::vector<uint8_t> file = threeFrameFile();
    const auto chunks = mivoAviTestChunks(file);
    // Returns a copy with the size of the nth chunk of that id replaced, counting from 0. nth goes
    // down only on a matching id, because && skips the second test otherwise. With "00db" and 1,
    // the first frame lowers it to 0 and the second frame is patched.
    auto patchSize = [&](const std::string& id, int nth, uint32_t size)
    {
        std::vector<uint8_t> patched = file;
        for (const auto& chunk : chunks)
            if (chunk.id == id && nth-- == 0)
                mivoWriteLittle32(patched.data() + chunk.offset - 4, size);
        return patched;
    };
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        size_t frames;
    };
    // LIST 0 holds the headers, 1 the stream and 2 the movie. A false size also costs the frames
    // behind it: the overlong second frame swallows the third, and after a first frame of 100
    // bytes the next chunk header would be looked for among the pixels. A header list reaching to
    // the end of the file still opens, but leaves no movie list outside it.
    const Case cases[] = {
        {"RIFF size past the end", patchSize("RIFF", 0, 0xFFFFFFF0u), 3},
        {"second frame past the end", patchSize("00db", 1, 0xFFFFFFF0u), 1},
        {"first frame too short", patchSize("00db", 0, 100), 0},
        {"movie list past the end", patchSize("LIST", 2, 0x7FFFFFFFu), 3},
        {"header list swallows the movie", patchSize("LIST", 0, 0xFFFFFF00u), 0},
    };
    for (const Case& c : cases)
    {
        auto reader = mivoAviVideoReader::openMemory(c.bytes);
        ASSERT_TRUE(reader) << c.name;
        ASSERT_TRUE(reader->openFrameDecoder()) << c.name;
        size_t decoded = 0;
        for (int i = 0; i < 3; ++i)
            decoded += reader->getFrame(i) != nullptr;
        EXPECT_EQ(decoded, c.frames) << c.name;
    }
}

TEST(AviReaderTest, SampleTimesRoundAndNeverOverflow)
{
    // A frame lasts scale / rate seconds, so sample 3 is at 3 * 1001 * 1000 / 30000 = 100.1 ms,
    // given as 100, and sample 30 at exactly 1001.
    mivoAviTestStream ntsc = mivoAviTestVideoStream(4, 2, 30000, 1);
    ntsc.info.scale = 1001;
    auto reader = mivoAviVideoReader::openMemory(mivoAviTestFile({ntsc}, {}));
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->sampleToTime(3), 100);
    EXPECT_EQ(reader->sampleToTime(30), 1001);
    EXPECT_EQ(reader->sampleToTime(0), 0);

    mivoAviTestStream slow = mivoAviTestVideoStream(4, 2, 1, 1);
    // INT32_MAX * 0xFFFFFFFF still just fits in 64 signed bits, but the factor of 1000 for
    // milliseconds does not. The time must stop at INT64_MAX instead of wrapping round.
    slow.info.scale = 0xFFFFFFFFu;
    reader = mivoAviVideoReader::openMemory(mivoAviTestFile({slow}, {}));
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->sampleToTime(INT32_MAX), INT64_MAX);
}
} // namespace
