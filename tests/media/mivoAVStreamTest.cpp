/*
 * Tests writing movies to AVI files and reading them back through a manager that opens streams by
 * file name. A writer takes packed pictures and an optional MP3 track, and cuts the track into one
 * chunk per MP3 frame; a reader gives the pictures back. The tests walk the RIFF chunks to check
 * the layout on disk, and build good, broken and foreign files by hand to check the refusals.
 * Failures are compared with the exact log text, so the log is cleared between cases. A writer
 * must have closed its file before a test reads it.
 */
#include "media/mivoAVManager.h"
#include "media/mivoAVWin32StreamReader.h"
#include "media/mivoAVWin32StreamWriter.h"
#include "platform/mivoPlatformAvi.h"
#include "tests/support/mivoAviTestFile.h"
#include "tests/support/mivoTestDirectory.h"

#include <filesystem>

namespace
{
using AVStreamTest = mivoTestFixture;

// MPEG-1 Layer III, 128 kbit/s, 44100 Hz, stereo, no CRC: 417 bytes a frame.
constexpr uint32_t kMp3Header = 0xFFFB9000u;
// A Layer III frame of MPEG-1 takes 144 * bitrate / sample rate bytes, rounded down: 144 * 128000
// / 44100 = 417.96, so 417.
constexpr size_t kMp3FrameBytes = 417;

// Frames of silence: a header and a zero payload each, then tail stray bytes.
std::string mp3(uint32_t header, size_t frameBytes, int frames, size_t tail = 0)
{
    std::string bytes;
    for (int i = 0; i < frames; ++i)
    {
        std::string frame(frameBytes, '\0');
        // The header word goes in high byte first, as MP3 stores it, so that the sync bits lead
        // the frame.
        frame[0] = char(header >> 24);
        frame[1] = char(header >> 16);
        frame[2] = char(header >> 8);
        frame[3] = char(header);
        frame[4] = char(i); // tells the blocks apart
        bytes += frame;
    }
    // The tail byte 0x55 cannot start a frame, since a frame begins with 0xFF.
    return bytes + std::string(tail, '\x55');
}

std::string asText(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

std::vector<uint8_t> asBytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<uint8_t> pixels(int seed)
{
    return mivoAviTestPixels(30, 20, 3, seed);
}

// Writes movie.avi: 30 x 20 at 25 frames per second, three frames, with
// track.mp3 as its sound.
void writeMovie(mivoAVManager& manager, const std::string& audio = "track.mp3")
{
    mivoAVStreamWriter* writer = manager.createWriter("movie.avi", 30, 20, 25, audio);
    // A fatal assertion returns from this helper alone; the calling test goes on.
    ASSERT_TRUE(writer);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(writer->writeFrame(pixels(i).data()).ok());
    EXPECT_EQ(writer->currentFrame(), 3);
    // Dropping the only reference closes the writer, so callers can read the finished file right
    // after this helper.
    writer->release();
    EXPECT_TRUE(manager.streams().empty()) << "a released stream leaves its manager";
}

TEST_F(AVStreamTest, WrittenMovieReadsBackFrameExact)
{
    // Five whole frames and 100 stray bytes, which must not become a sixth block.
    writeFile("track.mp3", mp3(kMp3Header, kMp3FrameBytes, 5, 100));
    mivoAVWin32Manager manager;
    writeMovie(manager);

    const std::vector<uint8_t> file = asBytes(readFile("movie.avi"));
    std::vector<std::string> audioBlocks;
    int videoChunks = 0;
    std::string audioFormat;
    bool inAudioStream = false;
    for (const auto& chunk : mivoAviTestChunks(file))
    {
        const std::string data(file.begin() + chunk.offset, file.begin() + chunk.offset + chunk.size);
        // In an AVI file each stream header is followed by its format, so the latest "strh" tells
        // whether the next "strf" describes sound.
        if (chunk.id == "strh")
            inAudioStream = data.compare(0, 4, "auds") == 0;
        if (chunk.id == "strf" && inAudioStream)
            audioFormat = data;
        if (chunk.id == "00db")
        {
            // A row of 30 pixels takes 90 bytes and is padded to a multiple of four, 92; 20 rows
            // make 1840.
            EXPECT_EQ(chunk.size, 1840u) << "rows padded to 92 bytes";
            ++videoChunks;
        }
        if (chunk.id == "01wb")
            audioBlocks.push_back(data);
    }
    EXPECT_EQ(videoChunks, 3);
    const std::string track = readFile("track.mp3");
    ASSERT_EQ(audioBlocks.size(), 5u) << "whole blocks only";
    for (size_t i = 0; i < audioBlocks.size(); ++i)
        EXPECT_EQ(audioBlocks[i], track.substr(i * kMp3FrameBytes, kMp3FrameBytes));

    // The Windows MP3 format structure: 18 bytes of general wave format, then 12 bytes of MP3
    // fields, whose length stands at offset 16. The tag 85 means MP3, 128000 / 8 = 16000 bytes per
    // second, and the block size at offset 24 is that of one frame.
    ASSERT_EQ(audioFormat.size(), 30u);
    const auto* f = reinterpret_cast<const uint8_t*>(audioFormat.data());
    EXPECT_EQ(mivoReadLittle16(f + 0), 85);
    EXPECT_EQ(mivoReadLittle16(f + 2), 2);
    EXPECT_EQ(mivoReadLittle32(f + 4), 44100u);
    EXPECT_EQ(mivoReadLittle32(f + 8), 16000u) << "128 kbit/s";
    EXPECT_EQ(mivoReadLittle16(f + 12), 1);
    EXPECT_EQ(mivoReadLittle16(f + 16), 12);
    EXPECT_EQ(mivoReadLittle16(f + 18), 1);
    EXPECT_EQ(mivoReadLittle32(f + 20), 2u);
    EXPECT_EQ(mivoReadLittle16(f + 24), kMp3FrameBytes);
    EXPECT_EQ(mivoReadLittle16(f + 26), 1);

    mivoAVStreamReader* reader = manager.createReader("movie.avi");
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->width(), 30);
    EXPECT_EQ(reader->height(), 20);
    EXPECT_EQ(reader->frameCount(), 3);
    EXPECT_EQ(reader->millisecondsPerFrame(), 40);
    EXPECT_TRUE(reader->threeBytesPerPixel());
    for (int i = 0; i < 3; ++i)
    {
        // The caller's buffer holds packed rows, 30 * 20 * 3 = 1800 bytes, so the reader has to
        // drop the padding of the 1840 stored ones.
        std::vector<uint8_t> frame(30 * 20 * 3);
        ASSERT_TRUE(reader->GetFrame(i, frame.data()).ok());
        EXPECT_EQ(frame, pixels(i)) << i;
    }

    std::vector<uint8_t> untouched(30 * 20 * 3, 0xEE);
    // Valid indices are 0 to 2. One past the end and a negative one must both fail without writing
    // to the buffer.
    for (int index : {3, -1})
    {
        EXPECT_TRUE(reader->GetFrame(index, untouched.data()).failed());
        EXPECT_EQ(untouched, std::vector<uint8_t>(30 * 20 * 3, 0xEE));
    }
    EXPECT_EQ(logTextWithoutLocalReads(),
              "mivoEngine v2.8: mivoAVWin32StreamReader::GetFrame() : Incorrect frame requested.<br>\n"
              "mivoEngine v2.8: mivoAVWin32StreamReader::GetFrame() : Incorrect frame requested.<br>\n");
}

TEST_F(AVStreamTest, MovieWithoutSoundHasOneStream)
{
    mivoAVWin32Manager manager;
    writeMovie(manager, "");
    int streams = 0;
    const std::vector<uint8_t> file = asBytes(readFile("movie.avi"));
    for (const auto& chunk : mivoAviTestChunks(file))
        streams += chunk.id == "strh";
    EXPECT_EQ(streams, 1);
    mivoAVStreamReader* reader = manager.createReader("movie.avi");
    ASSERT_TRUE(reader);
    std::vector<uint8_t> frame(30 * 20 * 3);
    // The last frame is read first, so reading does not depend on going through the frames in
    // order.
    ASSERT_TRUE(reader->GetFrame(2, frame.data()).ok());
    EXPECT_EQ(frame, pixels(2));
    EXPECT_EQ(logTextWithoutLocalReads(), "");
}

TEST_F(AVStreamTest, ManagerSharesStreamsByName)
{
    writeFile("track.mp3", mp3(kMp3Header, kMp3FrameBytes, 2));
    EXPECT_EQ(mivoAviUsers(), 0);
    // Created with new, so that the test can delete it while a stream is still open.
    auto* manager = new mivoAVWin32Manager;
    {
        // A second manager neither replaces the global one nor takes the AVI layer again, and its
        // end must leave both as they were.
        mivoAVWin32Manager second;
        EXPECT_EQ(mivoAVWin32Manager::global(), manager);
        EXPECT_EQ(mivoAviUsers(), 1);
    }
    EXPECT_EQ(mivoAviUsers(), 1) << "only the manager that took the layer gives it back";
    writeMovie(*manager);

    mivoAVStreamReader* first = manager->createReader("movie.avi");
    mivoAVStreamReader* again = manager->createReader("movie.avi");
    ASSERT_TRUE(first);
    EXPECT_EQ(first, again);
    EXPECT_EQ(first->refCount(), 2);
    EXPECT_EQ(manager->streams().size(), 1u);

    mivoAVStreamWriter* writer = manager->createWriter("other.avi", 4, 2, 10, "");
    ASSERT_TRUE(writer);
    // An open name wins over the arguments: the request for 8 x 8 gets the 4 x 2 writer and one
    // more reference.
    EXPECT_EQ(manager->createWriter("other.avi", 8, 8, 10, ""), writer);
    EXPECT_EQ(writer->refCount(), 2);
    EXPECT_EQ(manager->createReader("other.avi"), nullptr);
    EXPECT_EQ(manager->createWriter("movie.avi", 4, 2, 10, ""), nullptr);
    // Both references go in one call, which closes the writer and leaves just the reader.
    writer->release(2);
    EXPECT_EQ(manager->streams().size(), 1u);

    // Deleting the manager deletes what is still open and reports the count.
    delete manager;
    // From here on, first and again point to a deleted reader. It had two references left, hence
    // the last error in the log; a stream deleted with a single reference logs nothing.
    EXPECT_EQ(mivoAVWin32Manager::global(), nullptr);
    EXPECT_EQ(mivoAviUsers(), 0);
    EXPECT_EQ(logTextWithoutLocalReads(),
              "mivoEngine v2.8 ERROR: mivoAVWin32Manager::createReader(): other.avi is open for writing.<br>\n"
              "mivoEngine v2.8 ERROR: mivoAVWin32Manager::createWriter(): movie.avi is open for reading.<br>\n"
              "mivoEngine v2.8 ERROR: mivoFileSystem exception: eMivoDeletingReferedObject<br>\n");
}

TEST_F(AVStreamTest, FileSizeLimit)
{
    mivoAVWin32Manager manager;
    writeMovie(manager, "");
    std::filesystem::copy_file("movie.avi", "limit.avi");
    // Growing a file appends zeros after the movie, so its frames stay readable. The limit itself
    // is refused: 131170304 bytes open, 131170305 do not.
    std::filesystem::resize_file("movie.avi", mivoAVWin32StreamReader::kMaxFileSize - 1);
    std::filesystem::resize_file("limit.avi", mivoAVWin32StreamReader::kMaxFileSize);
    EXPECT_EQ(mivoAVWin32StreamReader::kMaxFileSize, 131170305u);

    mivoAVStreamReader* below = manager.createReader("movie.avi");
    ASSERT_TRUE(below);
    EXPECT_EQ(below->frameCount(), 3);
    EXPECT_EQ(manager.createReader("limit.avi"), nullptr);
    EXPECT_EQ(manager.createReader("missing.avi"), nullptr);
    EXPECT_EQ(
        logTextWithoutLocalReads(),
        "mivoEngine v2.8 ERROR: mivoAVWin32StreamReader::mivoAVWin32StreamReader() : File size limit exceeded<br>\n"
        "mivoEngine v2.8 ERROR: file not found: ./missing.avi<br>\n"
        "mivoEngine v2.8 ERROR: mivoAVWin32StreamReader::mivoAVWin32StreamReader() : File not found<br>\n");
    clearLog();
    std::filesystem::create_directory("folder.avi");
    EXPECT_EQ(manager.createReader("folder.avi"), nullptr);
    EXPECT_EQ(logTextWithoutLocalReads(),
              "mivoEngine v2.8 ERROR: file not found: ./folder.avi: not a regular file (a folder)<br>\n"
              "mivoEngine v2.8 ERROR: mivoAVWin32StreamReader::mivoAVWin32StreamReader() : File not found<br>\n");
}

TEST_F(AVStreamTest, UnknownCodecsAreNamedFromTheTable)
{
    struct Case
    {
        const char* handler;
        // Null for a code the table lacks; the message then says "video".
        const char* expected;
    };
    const std::string unknown = "video";
    // The lookup matches exact codes: "cvid" misses where "CVID" is found, and IV51 and IV29 miss
    // beside IV50 and IV30.
    const Case cases[] = {
        {"CVID", "Cinepak Video"},
        {"IV41", "Intel Indeo 4.1"},
        {"IV30", "Intel Indeo 3.0"},
        {"IV50", "Intel Indeo 5.0"},
        {"MJPG", "Motion JPEG"},
        {"mJPG", "Motion JPEG"},
        {"divx", "DivX MPEG-4"},
        {"H263", "H263"},
        {"WMV3", "Windows Media Video 9"},
        {"IV51", nullptr},
        {"IV29", nullptr},
        {"cvid", nullptr},
        {"XVID", nullptr},
    };
    mivoAVWin32Manager manager;
    for (const Case& c : cases)
    {
        const uint32_t handler = mivoAviTestDetail::fourCC(c.handler);
        const auto stream = mivoAviTestVideoStream(30, 20, 25, 1, 24, handler, handler);
        writeFile("codec.avi", asText(mivoAviTestFile({stream}, {{"00dc", std::vector<uint8_t>(64)}})));
        clearLog();
        EXPECT_EQ(manager.createReader("codec.avi"), nullptr) << c.handler;
        const std::string name = c.expected ? c.expected : unknown;
        EXPECT_EQ(logTextWithoutLocalReads(),
                  "mivoEngine v2.8 ERROR: mivoAVWin32StreamReader::createStreamFromFile(): Unable to read frame from "
                  "avi file, " +
                      name + " codec was not found in the system.<br>\n")
            << c.handler;
        EXPECT_EQ(mivoAVWin32StreamReader::codecName(handler) == nullptr, c.expected == nullptr) << c.handler;
    }
}

// Broken files each give one logged error and no reader, or a reader whose
// broken frames fail with a logged error.
TEST_F(AVStreamTest, BrokenFilesFailCleanly)
{
    std::vector<mivoAviTestChunk> frames;
    for (int i = 0; i < 3; ++i)
        frames.push_back({"00db", mivoAviTestPadRows(pixels(i), 30, 20, 3)});
    const auto good = mivoAviTestVideoStream(30, 20, 25, 3);
    // Changes a copy of the good stream and keeps the three frames, so that each case differs from
    // a readable file in one point.
    auto withStream = [&](auto change)
    {
        auto stream = good;
        change(stream);
        return mivoAviTestFile({stream}, frames);
    };
    const std::vector<uint8_t> whole = mivoAviTestFile({good}, frames);
    auto cut = [&](size_t size) { return std::vector<uint8_t>(whole.begin(), whole.begin() + size); };
    const auto chunks = mivoAviTestChunks(whole);
    std::vector<uint8_t> lyingFrame = whole;
    for (const auto& chunk : chunks)
        if (chunk.id == "00db")
        {
            // The size of a chunk is the four little-endian bytes just before its data. The
            // written value is close to 2 GB, far past the end of the file, and only the first
            // frame gets it.
            mivoWriteLittle32(lyingFrame.data() + chunk.offset - 4, 0x7FFFFFF0u);
            break;
        }

    const std::string open = "mivoAVWin32StreamReader::mivoAVWin32StreamReader() : Error opening AVI stream.";
    const std::string create = "mivoAVWin32StreamReader::createStreamFromFile(): Unable to read frame from avi file, ";
    const std::string undecodable = create + "the frame cannot be decoded.";
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string error;
    };
    // Each stored frame takes 1848 bytes, 8 of chunk header and 1840 of rows, so cutting two of
    // them and 100 bytes more leaves the first frame incomplete. Opening tries that frame, which
    // is why damage to it gives no reader. Byte 14 of the format is the low byte of the bits per
    // pixel in a Windows bitmap header.
    const Case cases[] = {
        {"not a RIFF file", asBytes("hello world"), open},
        {"cut inside the headers", cut(100), open},
        {"no frames", withStream([](auto& s) { s.info.length = 0; }), create + "the video stream has no frames."},
        {"cut inside the first frames", cut(whole.size() - 2 * 1848 - 100), undecodable},
        {"first frame lies about its size", lyingFrame, undecodable},
        {"frame rectangle wider than the pictures", withStream([](auto& s) { s.info.frameRight = 40; }), undecodable},
        {"16-bit pictures", withStream([](auto& s) { s.format[14] = 16; }),
         create + "video codec was not found in the system."},
    };
    mivoAVWin32Manager manager;
    for (const Case& c : cases)
    {
        // The same name can serve every case because a failed open leaves no stream in the
        // manager; an open one would be returned again instead of reading the new file.
        writeFile("broken.avi", asText(c.bytes));
        clearLog();
        EXPECT_EQ(manager.createReader("broken.avi"), nullptr) << c.name;
        EXPECT_EQ(logTextWithoutLocalReads(), "mivoEngine v2.8 ERROR: " + c.error + "<br>\n") << c.name;
    }
    EXPECT_TRUE(manager.streams().empty());

    // Cut inside the last frame, or a length that promises more than is
    // there: the frames that are there read, the others fail.
    const std::pair<const char*, std::vector<uint8_t>> partial[] = {
        {"cut.avi", cut(whole.size() - 100)},
        {"long.avi", withStream([](auto& s) { s.info.length = 5; })},
    };
    for (const auto& [name, bytes] : partial)
    {
        writeFile(name, asText(bytes));
        mivoAVStreamReader* reader = manager.createReader(name);
        ASSERT_TRUE(reader) << name;
        std::vector<uint8_t> frame(30 * 20 * 3);
        ASSERT_TRUE(reader->GetFrame(1, frame.data()).ok()) << name;
        EXPECT_EQ(frame, pixels(1));
        clearLog();
        // Opening needs just a readable first frame. The frame asked for here is the cut one in
        // cut.avi, and in long.avi one that the header promises but the file lacks.
        EXPECT_TRUE(reader->GetFrame(reader->frameCount() - 1, frame.data()).failed()) << name;
        EXPECT_EQ(logTextWithoutLocalReads(), "mivoEngine v2.8 ERROR: mivoAVWin32StreamReader::GetFrame() : "
                                              "Unable to decode frame " +
                                                  std::to_string(reader->frameCount() - 1) + " of " + name + "<br>\n");
    }
}

TEST_F(AVStreamTest, OneFrameAnd32BitMovies)
{
    // Rows of 3 * 4 = 12 bytes are already a multiple of four, so the picture is stored as it is,
    // without padding.
    const auto picture = mivoAviTestPixels(3, 2, 4, 5);
    writeFile("one.avi", asText(mivoAviTestFile({mivoAviTestVideoStream(3, 2, 10, 1, 32)}, {{"00db", picture}})));
    mivoAVWin32Manager manager;
    mivoAVStreamReader* reader = manager.createReader("one.avi");
    ASSERT_TRUE(reader);
    EXPECT_FALSE(reader->threeBytesPerPixel());
    EXPECT_EQ(reader->millisecondsPerFrame(), 100);
    std::vector<uint8_t> frame(3 * 2 * 4);
    ASSERT_TRUE(reader->GetFrame(0, frame.data()).ok());
    EXPECT_EQ(frame, picture);
}

TEST_F(AVStreamTest, SoundTrackRefusals)
{
    struct Case
    {
        const char* name;
        std::string mp3;
        const char* error;
    };
    // Two frames of 400 bytes behind a given header word; the length need not fit, since the
    // header itself is refused.
    auto header = [](uint32_t word) { return mp3(word, 400, 2); };
    const char* noHeader = "MP3 header was not found at the beginning of the provided file";
    // The header words change one field of 0xFFFB9000. In the second byte, 0xDB clears a sync bit,
    // 0xEB sets the reserved version, 0xF9 the reserved layer, 0xFD Layer II and 0xFF Layer I. In
    // the third byte the upper four bits are the bitrate index, 0 for free and 15 for bad, and 0xC
    // in the lower four selects the reserved sample rate.
    const Case cases[] = {
        {"ID3 tag", "ID3" + mp3(kMp3Header, kMp3FrameBytes, 2), "Tagged mp3s are not supported."},
        {"TAG tag", "TAG" + mp3(kMp3Header, kMp3FrameBytes, 2), "Tagged mp3s are not supported."},
        {"two bytes", "\xFF\xFB", noHeader},
        {"no sync", header(0xFFDB9000u), noHeader},
        {"header after a gap", std::string(4, '\0') + mp3(kMp3Header, kMp3FrameBytes, 2), noHeader},
        {"reserved version", header(0xFFEB9000u),
         "Provided MP3 file is of reserved mpeg version, which is not supported"},
        {"reserved layer", header(0xFFF99000u),
         "Provided MP3 file is of reserved layer version, which is not supported"},
        {"Layer II", header(0xFFFD9000u),
         "Provided MP3 file is of unknown layer type. Such a situation is not supported"},
        {"Layer I", header(0xFFFF9000u),
         "Provided MP3 file is of unknown layer type. Such a situation is not supported"},
        {"free bitrate", header(0xFFFB0000u), "MP3 bitrate is either indeterminable or free [not supported]"},
        {"bad bitrate", header(0xFFFBF000u), "Unable to determine MP3 bitrate"},
        {"reserved sample rate", header(0xFFFB9C00u), noHeader},
    };
    mivoAVWin32Manager manager;
    for (const Case& c : cases)
    {
        writeFile("track.mp3", c.mp3);
        clearLog();
        EXPECT_EQ(manager.createWriter("movie.avi", 30, 20, 25, "track.mp3"), nullptr) << c.name;
        EXPECT_EQ(logTextWithoutLocalReads(), std::string("mivoEngine v2.8 ERROR: ") + c.error + "<br>\n") << c.name;
        EXPECT_FALSE(std::filesystem::exists("movie.avi")) << "the track is checked before the file is made";
    }
    std::filesystem::create_directory("folder.mp3");
    // These fail before the header check: the file layer reports the path, then a second line says
    // that the audio could not be opened.
    const std::pair<const char*, const char*> tracks[] = {
        {"missing.mp3", "file not found: ./missing.mp3"},
        {"folder.mp3", "file not found: ./folder.mp3: not a regular file (a folder)"},
    };
    for (const auto& [track, message] : tracks)
    {
        clearLog();
        EXPECT_EQ(manager.createWriter("movie.avi", 30, 20, 25, track), nullptr);
        EXPECT_EQ(logTextWithoutLocalReads(), "mivoEngine v2.8 ERROR: " + std::string(message) +
                                                  "<br>\nmivoEngine v2.8 ERROR: Error opening audio file<br>\n");
    }
}

TEST_F(AVStreamTest, SoundTrackBlockSizes)
{
    struct Case
    {
        const char* name;
        uint32_t header;
        int sampleRate;
        int channels;
        uint32_t bytesPerSecond;
        size_t blockSize;
    };
    // MPEG-2 and 2.5 frames hold half the samples, so their factor is 72 instead of 144: 72 *
    // 64000 / 22050 = 208.98, so 208, and 72 * 8000 / 8000 = 72. For 320 kbit/s at 32 kHz, 144 *
    // 320000 / 32000 = 1440.
    const Case cases[] = {
        {"MPEG-1 128 kbit/s 44.1 kHz", kMp3Header, 44100, 2, 16000, 417},
        {"MPEG-1 320 kbit/s 32 kHz mono", 0xFFFBE8C0u, 32000, 1, 40000, 1440},
        {"MPEG-2 64 kbit/s 22.05 kHz", 0xFFF38000u, 22050, 2, 8000, 208},
        {"MPEG-2.5 8 kbit/s 8 kHz", 0xFFE31800u, 8000, 2, 1000, 72},
    };
    for (const Case& c : cases)
    {
        writeFile("track.mp3", mp3(c.header, c.blockSize, 3));
        {
            // The writer is not released. The end of this scope destroys the manager and with it
            // the writer, which closes the file before it is read below.
            mivoAVWin32Manager manager;
            ASSERT_TRUE(manager.createWriter("movie.avi", 4, 2, 10, "track.mp3")) << c.name;
        }
        const std::vector<uint8_t> file = asBytes(readFile("movie.avi"));
        const uint8_t* format = nullptr;
        size_t blocks = 0;
        for (const auto& chunk : mivoAviTestChunks(file))
        {
            // A size of 30 picks the sound format; the video's bitmap header is 40 bytes.
            if (chunk.id == "strf" && chunk.size == 30)
                format = file.data() + chunk.offset;
            if (chunk.id == "01wb")
            {
                EXPECT_EQ(chunk.size, c.blockSize) << c.name;
                ++blocks;
            }
        }
        ASSERT_TRUE(format) << c.name;
        EXPECT_EQ(mivoReadLittle16(format + 2), c.channels) << c.name;
        EXPECT_EQ(mivoReadLittle32(format + 4), uint32_t(c.sampleRate)) << c.name;
        EXPECT_EQ(mivoReadLittle32(format + 8), c.bytesPerSecond) << c.name;
        EXPECT_EQ(mivoReadLittle16(format + 24), c.blockSize) << c.name;
        // No picture was written, yet the whole track is in the file.
        EXPECT_EQ(blocks, 3u) << c.name;
    }
    EXPECT_EQ(logTextWithoutLocalReads(), "");

    // 0x200 is the padding bit. It is logged as an error, but the writer is still created.
    writeFile("track.mp3", mp3(kMp3Header | 0x200u, kMp3FrameBytes, 2));
    mivoAVWin32Manager manager;
    EXPECT_TRUE(manager.createWriter("padded.avi", 4, 2, 10, "track.mp3"));
    EXPECT_EQ(logTextWithoutLocalReads(),
              "mivoEngine v2.8 ERROR: Provided MP3 file is padded. Be aware that this could lead to badly "
              "interleaved result movie file<br>\n");
}

TEST_F(AVStreamTest, VariableBitrateTrackIsCutAtFrameBoundaries)
{
    // MPEG-1 Layer III at 44.1 kHz: 128, 64 and 320 kbit/s frames, one of
    // them padded, then a stray tail that is no frame.
    struct Frame
    {
        uint32_t header;
        size_t size;
    };
    // Sizes at 44.1 kHz: 144 * 64000 / 44100 gives 208, 320000 gives 1044, and the padding bit
    // adds one byte to 417. Cutting at a fixed size would go wrong from the second frame on.
    const Frame frames[] = {{kMp3Header, 417},         {0xFFFB5000u, 208}, {0xFFFBE000u, 1044},
                            {kMp3Header | 0x200, 418}, {0xFFFB5000u, 208}, {kMp3Header, 417}};
    std::string track;
    for (const Frame& frame : frames)
        track += mp3(frame.header, frame.size, 1);
    writeFile("track.mp3", track + std::string(300, '\x55'));
    mivoAVWin32Manager manager;
    writeMovie(manager);

    const std::vector<uint8_t> file = asBytes(readFile("movie.avi"));
    std::vector<std::string> chunks;
    for (const auto& chunk : mivoAviTestChunks(file))
        if (chunk.id == "01wb")
            chunks.emplace_back(file.begin() + chunk.offset, file.begin() + chunk.offset + chunk.size);
    // Six chunks: the 300 stray bytes are left out.
    ASSERT_EQ(chunks.size(), std::size(frames));
    size_t at = 0;
    for (size_t i = 0; i < chunks.size(); ++i)
    {
        EXPECT_EQ(chunks[i], track.substr(at, frames[i].size)) << i;
        at += frames[i].size;
    }
}

TEST_F(AVStreamTest, WriterRefusals)
{
    mivoAVWin32Manager manager;
    struct Case
    {
        const char* path;
        int width, height, framesPerSecond;
        const char* error;
    };
    // The first error text covers two log lines; the loop adds just the opening prefix and the
    // closing break.
    const Case cases[] = {
        {"no/such/folder/movie.avi", 30, 20, 25,
         "cannot create the video file no/such/folder/movie.avi: No such file or directory<br>\n"
         "mivoEngine v2.8 ERROR: Error opening .avi file for saving"},
        {"zero.avi", 0, 20, 25, "Error creating video stream to write"},
        {"negative.avi", 30, -20, 25, "Error creating video stream to write"},
        {"huge.avi", 40000, 20, 25, "Error creating video stream to write"},
        {"still.avi", 30, 20, 0, "Error creating video stream to write"},
    };
    for (const Case& c : cases)
    {
        clearLog();
        EXPECT_EQ(manager.createWriter(c.path, c.width, c.height, c.framesPerSecond, ""), nullptr) << c.path;
        EXPECT_EQ(logTextWithoutLocalReads(), std::string("mivoEngine v2.8 ERROR: ") + c.error + "<br>\n") << c.path;
    }
    EXPECT_TRUE(manager.streams().empty());

    auto* writer = static_cast<mivoAVWin32StreamWriter*>(manager.createWriter("movie.avi", 30, 20, 25, ""));
    ASSERT_TRUE(writer);
    EXPECT_EQ(writer->imageSize(), 1840u);
    clearLog();
    // A null picture fails and does not advance the frame count.
    EXPECT_TRUE(writer->writeFrame(nullptr).failed());
    EXPECT_EQ(writer->currentFrame(), 0);
    EXPECT_EQ(logTextWithoutLocalReads(), "mivoEngine v2.8 ERROR: Error writing video frame<br>\n");
}
} // namespace
