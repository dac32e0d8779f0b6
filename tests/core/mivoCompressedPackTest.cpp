#include "core/mivoCompressedPack.h"

#include "app/mivoBaseApp.h"
#include "core/mivoCacheFileSystem.h"
#include "core/mivoErrorCode.h"
#include "core/mivoFileSystem.h"
#include "core/mivoLog.h"
#include "core/mivoMemFile.h"
#include "core/mivoPath.h"
#include "core/mivoStdioFile.h"
#include "platform/mivoPlatformMemory.h"
#include "tests/support/mivoTestDirectory.h"
#include "tests/support/mivoTestPack.h"

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <random>
#include <thread>
#include <type_traits>
#include <utility>
#include <zlib.h>

namespace
{
using CompressedPackTest = mivoTestFixture;

// The mounting thread polls the application's flag.
static_assert(std::is_same_v<decltype(std::declval<mivoBaseApp&>().unpackAbort()), mivoAbortFlag&>);

constexpr uint32_t kChunk = kMivoPackChunkSize;

std::string randomBytes(size_t size, uint32_t seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

// Text that zlib shrinks well.
std::string textBytes(size_t size)
{
    std::string bytes;
    for (int line = 0; bytes.size() < size; ++line)
        bytes += "setAttr \"node" + std::to_string(line % 97) + ".tx\" " + std::to_string(line * 0.25) + ";\n";
    bytes.resize(size);
    return bytes;
}

std::string lengthWord(uint32_t length)
{
    return std::string{static_cast<char>(length), static_cast<char>(length >> 8), static_cast<char>(length >> 16),
                       static_cast<char>(length >> 24)};
}

std::string zlibBlock(const std::string& plain)
{
    std::string packed(compressBound(plain.size()), '\0');
    uLongf size = packed.size();
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(plain.data()),
              plain.size(), 6);
    packed.resize(size);
    return lengthWord(static_cast<uint32_t>(size)) + packed;
}

// A handle on a memory file holding the bytes, read from the start.
mivoHandle memoryHandle(const std::string& bytes = std::string())
{
    mivoMemFile* file = new mivoMemFile(kMivoFileReadWrite, 1u << 30);
    file->write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return mivoFileSystemInternal::instance().registerFile(file, kMivoNoHandle);
}

// The whole content of a handle; closes it.
std::string takeContent(mivoHandle handle)
{
    setReadPosition(handle, 0);
    std::string bytes(fileSize(handle), '\0');
    bytes.resize(::readFile(handle, bytes.data(), static_cast<uint32_t>(bytes.size())));
    closeFile(handle);
    return bytes;
}

std::string compressed(const std::string& plain, int level = 9)
{
    const mivoHandle input = memoryHandle(plain);
    const mivoHandle output = memoryHandle();
    compressPackStream(input, output, level);
    EXPECT_EQ(readPosition(input), plain.size());
    closeFile(input);
    return takeContent(output);
}

struct Decoded
{
    std::string bytes;
    int result;
    uint32_t consumed; // input bytes read
};

Decoded decoded(const std::string& stream, const mivoAbortFlag* abortFlag = nullptr)
{
    const mivoHandle input = memoryHandle(stream);
    const mivoHandle output = memoryHandle();
    Decoded out;
    out.result = uncompressPackStream(input, output, abortFlag);
    out.consumed = readPosition(input);
    closeFile(input);
    out.bytes = takeContent(output);
    return out;
}

// The block lengths of a well-framed stream, its final 0 included.
std::vector<uint32_t> blockLengths(const std::string& stream)
{
    std::vector<uint32_t> lengths;
    size_t at = 0;
    while (at + 4 <= stream.size())
    {
        const uint32_t length = static_cast<uint8_t>(stream[at]) | static_cast<uint8_t>(stream[at + 1]) << 8 |
                                static_cast<uint8_t>(stream[at + 2]) << 16 |
                                static_cast<uint32_t>(static_cast<uint8_t>(stream[at + 3])) << 24;
        lengths.push_back(length);
        at += 4 + length;
        if (length == 0)
            break;
    }
    EXPECT_EQ(at, stream.size());
    return lengths;
}

TEST_F(CompressedPackTest, StreamsRoundTrip)
{
    struct Case
    {
        const char* what;
        std::string plain;
        std::vector<uint32_t> stored; // indexes of blocks expected stored whole
        size_t blocks;                // including the final zero
    };
    const Case cases[] = {
        {"empty", "", {}, 1},
        {"one byte", "x", {}, 2},
        {"text chunk", textBytes(kChunk), {}, 2},
        {"text, two chunks and a byte", textBytes(2 * kChunk + 1), {}, 4},
        {"random chunk", randomBytes(kChunk, 1), {0}, 2},
        {"random, three chunks", randomBytes(3 * kChunk, 2), {0, 1, 2}, 4},
        {"random, a chunk and a byte", randomBytes(kChunk + 1, 3), {0}, 3},
        // Final chunks too short to be stored and too random to compress.
        {"random chunk less 12", randomBytes(kChunk - 12, 4), {}, 3},
        {"random chunk less 1", randomBytes(kChunk - 1, 5), {}, 3},
        {"random, a chunk and a short one", randomBytes(2 * kChunk - 20, 6), {0}, 4},
        {"random then text", randomBytes(kChunk, 7) + textBytes(kChunk / 2), {0}, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string stream = compressed(c.plain);
        const std::vector<uint32_t> lengths = blockLengths(stream);
        ASSERT_EQ(lengths.size(), c.blocks);
        EXPECT_EQ(lengths.back(), 0u);
        for (size_t i = 0; i + 1 < lengths.size(); ++i)
        {
            const bool stored = std::find(c.stored.begin(), c.stored.end(), i) != c.stored.end();
            if (stored)
                EXPECT_EQ(lengths[i], kChunk) << i;
            else
                EXPECT_LT(lengths[i], kChunk) << i;
            EXPECT_GT(lengths[i], 0u) << i;
        }
        const Decoded back = decoded(stream);
        EXPECT_EQ(back.result, 0);
        EXPECT_EQ(back.consumed, stream.size());
        EXPECT_TRUE(back.bytes == c.plain);
    }
    EXPECT_EQ(compressed(""), lengthWord(0));
    EXPECT_EQ(logText(), "");
}

TEST_F(CompressedPackTest, LevelsAndFairWarning)
{
    const std::string plain = textBytes(3 * kChunk + 5) + randomBytes(kChunk - 7, 8);
    for (int level : {-1, 0, 1, 9, 42})
    {
        SCOPED_TRACE(level);
        EXPECT_TRUE(decoded(compressed(plain, level)).bytes == plain);
    }
    EXPECT_EQ(logCount("WARNING: compression level 42 out of range, using the default"), 1);
}

TEST_F(CompressedPackTest, DamagedStreams)
{
    const std::string first = textBytes(1000);
    const std::string second = randomBytes(kChunk, 9);
    const std::string valid = zlibBlock(first) + lengthWord(kChunk) + second + lengthWord(0);
    // The first block with one byte changed: a byte of its header (4 bytes
    // of length on), or of its check value (counted from the end).
    const auto changed = [&first](size_t at, bool fromEnd, uint8_t mask)
    {
        std::string block = zlibBlock(first);
        block[fromEnd ? block.size() - 1 - at : 4 + at] ^= static_cast<char>(mask);
        return block;
    };
    struct Case
    {
        const char* what;
        std::string stream;
        std::string delivered;
        const char* logged;
    };
    const Case cases[] = {
        {"a length too large is skipped", lengthWord(200000) + randomBytes(200000, 10) + valid, first + second,
         "ERROR: packing corrupted"},
        {"a huge length skips to the end", zlibBlock(first) + lengthWord(0xFFFFFFFF) + valid, first,
         "ERROR: packing corrupted"},
        {"a block that does not inflate", zlibBlock(first) + lengthWord(10) + "0123456789" + valid, first,
         "ERROR: packing corrupted"},
        {"a block whose check value is wrong", changed(0, true, 0x01) + valid, "", "ERROR: packing corrupted"},
        {"a block whose check value is wrong in its first byte", changed(3, true, 0x80) + valid, "",
         "ERROR: packing corrupted"},
        {"a block whose header fails its check", changed(1, false, 0x01) + valid, "", "ERROR: packing corrupted"},
        {"a block asking for a preset dictionary", changed(1, false, 0x20) + valid, "", "ERROR: packing corrupted"},
        {"a block of another method", changed(0, false, 0x01) + valid, "", "ERROR: packing corrupted"},
        {"a block inflating past a chunk", zlibBlock(std::string(kChunk + 1, 'a')) + valid, "",
         "ERROR: packing corrupted"},
        {"a block inflating to nothing", zlibBlock("") + valid, "", "ERROR: packing corrupted"},
        {"cut inside a block", valid.substr(0, valid.size() - 100), first, "ERROR: packing truncated"},
        {"cut inside a length", valid.substr(0, valid.size() - 2), first + second, "ERROR: packing truncated"},
        {"no final zero", valid.substr(0, valid.size() - 4), first + second, "ERROR: packing truncated"},
        {"nothing at all", "", "", "ERROR: packing truncated"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const int before = logCount(c.logged);
        const Decoded back = decoded(c.stream);
        EXPECT_EQ(back.result, 0);
        EXPECT_TRUE(back.bytes == c.delivered) << back.bytes.size();
        EXPECT_EQ(logCount(c.logged), before + 1);
    }

    // Every cut of a whole pack decodes a prefix of each stream without harm.
    const std::string header = textBytes(700);
    const std::string data = textBytes(300) + randomBytes(kChunk, 11) + textBytes(900);
    const std::string pack = compressed(header) + compressed(data);
    for (size_t cut = 0; cut < pack.size(); cut += cut < 200 || pack.size() - cut < 200 ? 1 : 997)
    {
        const mivoHandle input = memoryHandle(pack.substr(0, cut));
        const mivoHandle headerOut = memoryHandle();
        const mivoHandle dataOut = memoryHandle();
        EXPECT_FALSE(unpackFilePair(dataOut, headerOut, input, nullptr));
        closeFile(input);
        const std::string headerBack = takeContent(headerOut);
        const std::string dataBack = takeContent(dataOut);
        EXPECT_EQ(header.compare(0, headerBack.size(), headerBack), 0) << cut;
        EXPECT_EQ(data.compare(0, dataBack.size(), dataBack), 0) << cut;
    }
}

TEST_F(CompressedPackTest, PairOfStreams)
{
    // The directory stream ends with a short chunk that does not compress.
    const std::string header = randomBytes(kChunk + 131060, 12);
    const std::string data = textBytes(5 * kChunk) + randomBytes(kChunk, 13);
    const mivoHandle input = memoryHandle(compressed(header) + compressed(data) + "trailing");
    const mivoHandle headerOut = memoryHandle();
    const mivoHandle dataOut = memoryHandle();
    EXPECT_FALSE(unpackFilePair(dataOut, headerOut, input, nullptr));
    EXPECT_EQ(fileSize(input) - readPosition(input), 8u);
    closeFile(input);
    EXPECT_TRUE(takeContent(headerOut) == header);
    EXPECT_TRUE(takeContent(dataOut) == data);

    // Raised before it starts, nothing is read or written.
    mivoAbortFlag abortFlag{1};
    const Decoded none = decoded(compressed(data), &abortFlag);
    EXPECT_EQ(none.result, 1);
    EXPECT_EQ(none.consumed, 0u);
    EXPECT_EQ(none.bytes, "");
    EXPECT_EQ(logText(), "");
}

// A memory file whose first write waits until the test lets it go, so that
// another thread can act between two blocks.
class GateFile : public mivoMemFile
{
public:
    GateFile() : mivoMemFile(kMivoFileReadWrite, 1u << 30) {}

    // Blocks arrive through write or, written in place, through commitWrite.
    uint32_t write(const void* buffer, uint32_t count) override
    {
        const uint32_t written = mivoMemFile::write(buffer, count);
        holdFirst();
        return written;
    }
    void commitWrite(uint32_t count) override
    {
        mivoMemFile::commitWrite(count);
        holdFirst();
    }
    void holdFirst()
    {
        std::unique_lock lock(m_mutex);
        if (!m_reached)
        {
            m_reached = true;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_open; });
        }
    }
    void waitForFirstWrite()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_reached; });
    }
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_reached = false;
    bool m_open = false;
};

TEST_F(CompressedPackTest, AbortFromAnotherThreadStopsBetweenBlocks)
{
    mivoAbortFlag abortFlag{0};
    const std::string header = textBytes(3000);
    const std::string data = randomBytes(4 * kChunk, 14);
    const mivoHandle input = memoryHandle(compressed(header) + compressed(data));
    const mivoHandle headerOut = memoryHandle();
    GateFile* gate = new GateFile;
    gate->addRef();
    const mivoHandle dataOut = mivoFileSystemInternal::instance().registerFile(gate, kMivoNoHandle);

    bool aborted = false;
    std::thread unpacking([&] { aborted = unpackFilePair(dataOut, headerOut, input, &abortFlag); });
    gate->waitForFirstWrite();
    abortFlag.store(1);
    gate->open();
    unpacking.join();

    EXPECT_TRUE(aborted);
    EXPECT_EQ(gate->size(), kChunk);
    gate->release();
    EXPECT_TRUE(takeContent(headerOut) == header);
    EXPECT_TRUE(takeContent(dataOut) == data.substr(0, kChunk));
    closeFile(input);
    EXPECT_EQ(logText(), "");
}

// A production folder as the pack builder packs it.
mivoTestMembers productionMembers()
{
    mivoTestMembers members = {
        {"script.pss", "init\r\nend_init\r\nbegin\r\nend\r\n"},
        {"empty.txt", ""},
        {"mivo/texturesWIN32/0123abcd.dds", randomBytes(3 * kChunk + 17, 15)},
        {"scenes/harbour/harbour.pa", textBytes(2 * kChunk)},
        {"scenes/harbour/harbour.pb", randomBytes(kChunk - 3, 16)},
    };
    for (int i = 0; i < 300; ++i)
        members.emplace_back("shaders/s" + std::to_string(i) + ".cg",
                             i % 3 ? textBytes(i * 37) : randomBytes(i * 53, 100 + i));
    return members;
}

// Reads a member whole through the stdio layer in binary mode.
std::string readThroughStdio(const std::string& name)
{
    mivoStdioFile* file = stdioOpen(name.c_str(), "rb");
    if (!file)
        return "<none>";
    stdioSeek(file, 0, 2);
    std::string bytes(stdioTell(file), '\0');
    stdioSeek(file, 0, 0);
    bytes.resize(stdioRead(bytes.data(), 1, bytes.size(), file));
    stdioClose(file);
    return bytes;
}

TEST_F(CompressedPackTest, APackMountedOnAnotherThreadServesEveryMember)
{
    const mivoTestMembers members = productionMembers();
    writeTestPack("production", members);
    writeCompressedPacks("demo.pack", "production", "", 9);
    ASSERT_TRUE(std::filesystem::exists("demo.pack"));
    EXPECT_FALSE(std::filesystem::exists("demo.packPS3"));
    std::filesystem::remove("production.phd");
    std::filesystem::remove("production.pdt");
    mivoLogReopen();

    mivoAbortFlag abortFlag{0};
    std::atomic<int> mounted{0};
    mivoHandle packMount = kMivoNoHandle;
    mivoTestMounts unmountAfter;
    std::thread mounting(
        [&]
        {
            packMount = unmountAfter(mountCompressedPack("demo.pack", &abortFlag));
            mounted.store(1, std::memory_order_release);
        });
    while (!mounted.load(std::memory_order_acquire))
        std::this_thread::yield();
    mounting.join();

    for (const auto& [name, bytes] : members)
        EXPECT_TRUE(readThroughStdio(name) == bytes) << name;
    mivoStdioFile* text = stdioOpen("script.pss", "r");
    char line[16] = {};
    EXPECT_EQ(stdioRead(line, 1, 10, text), 10u);
    EXPECT_STREQ(line, "init\nend_i");
    // Reading "demo.pack" itself was the only disk access.
    EXPECT_EQ(logText(), "mivoEngine v2.8 WARNING: using file from local directory: ./demo.pack<br>\n");

    // Closing the mount closes what is still open through it; afterwards the
    // disk is asked.
    closeFile(packMount);
    cacheFileSystem().clear();
    EXPECT_EQ(stdioRead(line, 1, 4, text), 0u);
    EXPECT_EQ(errorCount(eMivoInvalidHandle), 1);
    stdioClose(text);
    EXPECT_EQ(readThroughStdio("script.pss"), "<none>");
    EXPECT_EQ(logCount("file not found: ./script.pss"), 1);
}

TEST_F(CompressedPackTest, OnlyAWholePackIsMounted)
{
    writeTestPack("production",
                  {{"a.txt", "first"}, {"t.txt", textBytes(kChunk)}, {"b.txt", randomBytes(2 * kChunk, 17)}});
    writeCompressedPack("whole.pack", "production", 6);
    const std::string pack = readFile("whole.pack");
    // Whole, but its directory holds two records of one name: the player
    // would read one of two files without knowing which was meant.
    writeTestPack("twice", {{"a.txt", "first"}, {"b.txt", "other"}, {"a.txt", ""}, {"b.txt", ""}, {"b.txt", "b"}});
    writeCompressedPack("twice.pack", "twice", 6);
    // The directory's stream comes first and is short: 10 bytes less end inside it.
    const size_t directoryStreamSize = compressed(readFile("production.phd"), 6).size();
    writeFile("a.txt", "loose a");
    writeFile("b.txt", "loose b");

    struct Case
    {
        const char* name;
        std::string pack; // empty: no pack at all
        const char* error;
    };
    // A damaged pack would mount its readable members and answer for the
    // lost ones, which the disk could then never serve.
    const Case cases[] = {
        {"whole", pack, nullptr},
        {"cut inside the data", pack.substr(0, pack.size() - 1000), "ERROR: packing truncated"},
        {"cut inside the directory", pack.substr(0, directoryStreamSize - 10), "ERROR: packing truncated"},
        {"a length beyond a block", lengthWord(kChunk + 1) + pack, "ERROR: packing corrupted"},
        {"a name held twice", readFile("twice.pack"),
         "ERROR: couldn't unpack demo.pack, pack not mounted: its directory holds more than one record of ./a.txt "
         "and ./b.txt<br>"},
        {"bytes after the end", pack + "tail",
         "ERROR: couldn't unpack demo.pack, pack not mounted: 4 bytes after the pack's end<br>"},
        {"one byte after the end", pack + std::string(1, '\0'),
         "ERROR: couldn't unpack demo.pack, pack not mounted: 1 byte after the pack's end<br>"},
        {"two empty streams", std::string(8, '\0'),
         "ERROR: couldn't unpack demo.pack, pack not mounted: it holds no members<br>"},
        {"missing", "", "ERROR: file not found: ./demo.pack"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        std::filesystem::remove("demo.pack");
        if (!test.pack.empty())
            writeFile("demo.pack", test.pack);
        clearLog();
        // A row that mounts what it should refuse must not leave the pack
        // mounted for the next rows and tests.
        mivoTestMounts unmountAfter;
        const mivoHandle mount = unmountAfter(mountCompressedPack("demo.pack", nullptr));
        const bool whole = test.error == nullptr;
        EXPECT_EQ(mount != kMivoNoHandle, whole);
        EXPECT_EQ(readThroughStdio("a.txt"), whole ? "first" : "loose a");
        // Large members are compared, not printed.
        EXPECT_TRUE(readThroughStdio("b.txt") == (whole ? randomBytes(2 * kChunk, 17) : "loose b"));
        EXPECT_TRUE(readThroughStdio("t.txt") == (whole ? textBytes(kChunk) : "<none>"));
        if (whole)
        {
            EXPECT_EQ(logCount("ERROR: "), 0) << logText();
            continue;
        }
        EXPECT_GE(logCount(test.error), 1) << logText();
        // Only a pack that was there is reported as not mounted.
        EXPECT_EQ(logCount("ERROR: couldn't unpack demo.pack, pack not mounted"), test.pack.empty() ? 0 : 1)
            << logText();
    }

    // No input at all is an empty stream, not a damaged one.
    const size_t linesBeforeUnpack = logLines().size();
    const mivoHandle output = memoryHandle();
    mivoStatus status;
    EXPECT_FALSE(unpackFilePair(output, output, kMivoNoHandle, nullptr, &status));
    EXPECT_TRUE(status.ok());
    EXPECT_EQ(takeContent(output), "");
    EXPECT_EQ(logLines().size(), linesBeforeUnpack) << logText();

    // Pack pairs that do not exist write nothing.
    const mivoHandle pairOutput = memoryHandle();
    EXPECT_FALSE(packFilePair("absent", pairOutput, 6));
    EXPECT_EQ(takeContent(pairOutput), "");
}

// A mounted pack keeps the members of a megabyte or more compressed, so that
// a large picture read once, at its load, does not stay inflated for the
// run; every member still reads as it was packed, as often as asked.
TEST_F(CompressedPackTest, LargeMembersStayCompressedOnceMounted)
{
    const std::string picture = textBytes(48 * kChunk);
    const std::string noise = randomBytes(16 * kChunk, 19);
    const std::string below = textBytes(mivoPackFile::kHeldCompressedSize - 1);
    writeTestPack("production",
                  {{"a.txt", "first"}, {"picture.dds", picture}, {"noise.bin", noise}, {"below.txt", below}});
    writeCompressedPack("demo.pack", "production", 6);
    const uint64_t returnsBefore = mivoPlatformFreeMemoryReturns();
    mivoTestMounts unmountAfter;
    const mivoHandle mount = unmountAfter(mountCompressedPack("demo.pack", nullptr));
    ASSERT_NE(mount, kMivoNoHandle);
    // What the picture's inflated pieces took is handed back to the system.
    EXPECT_EQ(mivoPlatformFreeMemoryReturns() - returnsBefore, 1u);

    auto& cache = dynamic_cast<mivoCacheFileSystemMEM&>(cacheFileSystem());
    const mivoCacheServerFile* data = cache.getServerFile(normalizedPath("pack.pdt").c_str());
    ASSERT_NE(data, nullptr);
    const size_t plain = data->size();
    // Inflated: the noise, the member just below the size, and the pieces
    // the picture shares with them; the rest of the picture is compressed.
    const size_t inflated = noise.size() + below.size() + 4 * kChunk;
    EXPECT_LT(data->residentBytes(), inflated + picture.size() / 4);
    EXPECT_GT(plain, picture.size() + noise.size());
    for (int pass = 0; pass < 2; ++pass)
    {
        EXPECT_TRUE(readThroughStdio("picture.dds") == picture);
        EXPECT_TRUE(readThroughStdio("noise.bin") == noise);
        EXPECT_TRUE(readThroughStdio("below.txt") == below);
        EXPECT_EQ(readThroughStdio("a.txt"), "first");
    }
    // Reading it inflates one piece at a time.
    EXPECT_LT(data->residentBytes(), inflated + picture.size() / 4 + kChunk);
    EXPECT_EQ(logCount("ERROR: "), 0) << logText();
}

// A stream that would pass its limit stops before the block that passes it,
// and an output that does not take a block whole ends the stream; both make
// the status fail, so that the pack is not taken for a whole one.
TEST_F(CompressedPackTest, AStreamEndsAtItsLimitOrAtAWriteItsOutputRefuses)
{
    const std::string plain = textBytes(3 * kChunk + 100);
    const std::string stream = compressed(plain, 6);
    struct Case
    {
        const char* what;
        uint64_t limit;
        uint32_t outputMaximum;
        size_t kept;
        bool passed;
        const char* error;
    };
    const Case cases[] = {
        {"no limit", UINT64_MAX, 1u << 30, plain.size(), false, nullptr},
        {"a limit it reaches", plain.size(), 1u << 30, plain.size(), false, nullptr},
        {"a limit a byte short", plain.size() - 1, 1u << 30, 3 * kChunk, true, nullptr},
        {"a limit inside the first block", 10, 1u << 30, 0, true, nullptr},
        {"an output that holds less", UINT64_MAX, kChunk + 10, kChunk + 10, false,
         "ERROR: unpacking: the output took 0 of 131072 bytes"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        clearLog();
        const mivoHandle input = memoryHandle(stream);
        const mivoHandle output = mivoFileSystemInternal::instance().registerFile(
            new mivoMemFile(kMivoFileReadWrite, test.outputMaximum), kMivoNoHandle);
        mivoStatus status;
        mivoUnpackLimit limit{test.limit};
        EXPECT_EQ(uncompressPackStream(input, output, nullptr, &status, &limit), 0);
        closeFile(input);
        const std::string kept = takeContent(output);
        EXPECT_EQ(kept.size(), test.kept);
        EXPECT_TRUE(kept == plain.substr(0, kept.size()));
        EXPECT_EQ(limit.passed, test.passed);
        const bool whole = !test.passed && test.error == nullptr;
        EXPECT_EQ(status.ok(), whole);
        // Only a refused write is logged, by the output and by the stream;
        // the caller names the limit.
        EXPECT_EQ(logCount("ERROR: "), whole || test.passed ? 0 : 2) << logText();
        if (test.error)
        {
            EXPECT_EQ(logCount(test.error), 1) << logText();
        }
    }
}

// A pack whose data would not fit in its cache file is refused whole, with
// one error that names it and the limit; unpacking stops there, and what it
// decoded is not kept. Its data here: blocks of zeros, a few hundred bytes
// each, one block more than the cache file holds.
TEST_F(CompressedPackTest, APackWhoseDataDoesNotFitIsRefusedWithOneError)
{
    writeTestPack("production", {{"a.txt", "first"}});
    const std::string directory = compressed(readFile("production.phd"), 6);
    const std::string zeros = zlibBlock(std::string(kChunk, '\0'));
    constexpr uint32_t kLimit = mivoCacheServerFile::kMaximumSize;
    std::string data;
    for (uint32_t block = 0; block <= kLimit / kChunk; ++block)
        data += zeros;
    data += lengthWord(0);
    writeFile("demo.pack", directory + data);
    writeFile("a.txt", "loose a");

    clearLog();
    mivoTestMounts unmountAfter;
    EXPECT_EQ(unmountAfter(mountCompressedPack("demo.pack", nullptr)), kMivoNoHandle);
    EXPECT_EQ(logCount("ERROR: "), 1) << logText();
    EXPECT_EQ(logCount("ERROR: couldn't unpack demo.pack: its unpacked data passes the limit of 368435456 bytes, "
                       "pack not mounted"),
              1)
        << logText();
    EXPECT_EQ(readThroughStdio("a.txt"), "loose a");
    for (const char* cacheFile : {"pack.phd", "pack.pdt"})
    {
        const mivoHandle unpacked = openCacheFile(normalizedPath(cacheFile).c_str(), kMivoFileRead);
        EXPECT_EQ(fileSize(unpacked), 0u) << cacheFile;
        closeFile(unpacked);
    }
}

// A damaged pack is refused whole, and the refusal names the first damaged
// block by its offset in the pack and what it holds: the members whose bytes
// lie in it (every block but the last holds a whole chunk), or the
// directory's records.
TEST_F(CompressedPackTest, ADamagedPackIsRefusedNamingTheBlockAndWhatItHolds)
{
    // Data: a [0, 5), t [5, chunk + 5), b [chunk + 5, 3 chunks + 5), z to
    // 3 chunks + 9: four compressed blocks.
    writeTestPack("production", {{"a.txt", "first"},
                                 {"t.txt", textBytes(kChunk)},
                                 {"b.txt", textBytes(2 * kChunk + 7).substr(7)},
                                 {"z.txt", "last"}});
    writeCompressedPack("whole.pack", "production", 6);
    const std::string pack = readFile("whole.pack");
    const size_t directorySize = compressed(readFile("production.phd"), 6).size();
    std::vector<size_t> blocks; // the data stream's blocks, where each starts
    for (size_t at = directorySize; blocks.size() < 4; at += 4 + blockLengths(pack.substr(at)).front())
        blocks.push_back(at);
    ASSERT_EQ(blockLengths(pack.substr(directorySize)).size(), 5u);

    const auto flipped = [&pack](size_t at)
    {
        std::string damaged = pack;
        damaged[at] ^= 0x55;
        return damaged;
    };
    const auto lengthChanged = [&pack](size_t at)
    {
        std::string damaged = pack;
        damaged.replace(at, 4, lengthWord(kChunk + 1));
        return damaged;
    };
    const auto at = [](size_t offset) { return "block at byte " + std::to_string(offset); };
    const struct
    {
        const char* what;
        std::string pack;
        std::string cause;
    } cases[] = {
        {"a data block that does not decode", flipped(blocks[1] + 100),
         "its " + at(blocks[1]) + ", which holds ./t.txt and ./b.txt, does not decode"},
        {"a data block of an invalid length", lengthChanged(blocks[2]),
         "its " + at(blocks[2]) + ", which holds ./b.txt, does not decode"},
        {"cut inside the last data block", pack.substr(0, blocks[3] + 10),
         "it ends inside its " + at(blocks[3]) + ", which holds ./b.txt and ./z.txt"},
        {"a directory block that does not decode", flipped(4 + blockLengths(pack.substr(0, directorySize)).front() / 2),
         "its " + at(0) + ", which holds the directory from record 0, does not decode"},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.what);
        writeFile("demo.pack", test.pack);
        clearLog();
        mivoTestMounts unmountAfter;
        EXPECT_EQ(unmountAfter(mountCompressedPack("demo.pack", nullptr)), kMivoNoHandle);
        EXPECT_EQ(logCount("ERROR: couldn't unpack demo.pack, pack not mounted: " + test.cause + "<br>"), 1)
            << logText();
    }
}

// A file of zeros reads as two empty streams and then bytes after the
// pack's end: it is refused, named, with one error, and only its size is
// looked at, so that a file of gigabytes is refused as soon as a small one.
// The files are sparse: nothing is written to make them.
TEST_F(CompressedPackTest, AFileOfZerosIsRefusedNamingWhatFollowsTheEndAndTheMissingMembers)
{
    writeFile("a.txt", "loose a");
    const uint64_t sizes[] = {8, 64 << 10, 2 << 20, 3ull << 30};
    for (const uint64_t size : sizes)
    {
        SCOPED_TRACE(size);
        writeFile("demo.pack", "");
        std::filesystem::resize_file("demo.pack", size);
        clearLog();
        mivoTestMounts unmountAfter;
        EXPECT_EQ(unmountAfter(mountCompressedPack("demo.pack", nullptr)), kMivoNoHandle);
        const std::string after = size > 8 ? std::to_string(size - 8) + " bytes after the pack's end; " : "";
        EXPECT_EQ(logCount("ERROR: couldn't unpack demo.pack, pack not mounted: " + after + "it holds no members<br>"),
                  1)
            << logText();
        EXPECT_EQ(logCount("ERROR: "), 1) << logText();
        EXPECT_EQ(readThroughStdio("a.txt"), "loose a");
    }
}

TEST_F(CompressedPackTest, AnUnpackingStoppedByTheAbortFlagIsNotMounted)
{
    writeTestPack("production", {{"a.txt", "first"}, {"big.bin", randomBytes(8 * kChunk, 18)}});
    writeCompressedPacks("demo.pack", "", "production", 6);
    EXPECT_FALSE(std::filesystem::exists("demo.pack"));
    ASSERT_TRUE(std::filesystem::exists("demo.packPS3"));
    writeFile("a.txt", "loose a");

    mivoAbortFlag abortFlag{1};
    clearLog();
    mivoTestMounts unmountAfter;
    EXPECT_EQ(unmountAfter(mountCompressedPack("demo.packPS3", &abortFlag)), kMivoNoHandle);
    EXPECT_EQ(logCount("mivoEngine v2.8: unpacking demo.packPS3 stopped, pack not mounted<br>"), 1) << logText();
    EXPECT_EQ(logCount("ERROR: "), 0) << logText();
    EXPECT_EQ(readThroughStdio("a.txt"), "loose a");
}
} // namespace
