#include "core/mivoErrorCode.h"
#include "core/mivoMemFile.h"
#include "core/mivoRefReaderFile.h"
#include "core/mivoStdFile.h"
#include "platform/mivoPlatformMemory.h"
#include "tests/support/mivoFaultyDisk.h"
#include "tests/support/mivoFileReading.h"
#include "tests/support/mivoOwnProcess.h"
#include "tests/support/mivoTestDirectory.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <linux/capability.h>
#include <numeric>
#include <sched.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace
{
using FileTest = mivoTestFixture;

std::string pattern(size_t length)
{
    std::string bytes(length, '\0');
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<char>(i * 131 + (i >> 8));
    return bytes;
}

mivoMemFile* memFileWith(const std::string& bytes)
{
    mivoMemFile* file = new mivoMemFile(kMivoFileReadWrite, 1u << 30);
    file->write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return file;
}

TEST_F(FileTest, MemFileStopsAtItsMaximumSize)
{
    mivoMemFile file(kMivoFileReadWrite, 10);
    const std::string bytes = pattern(15);
    EXPECT_EQ(file.write(bytes.data(), 15), 0u);
    EXPECT_EQ(file.size(), 10u);
    EXPECT_EQ(errorCount(eMivoMemFileExceededMaxSize), 1);
    EXPECT_EQ(mivoReadAll(file, 7), bytes.substr(0, 10));
}

TEST_F(FileTest, MemFileGrowsOneBlockAtATime)
{
    mivoMemFile file(kMivoFileReadWrite, 1u << 20);
    const std::string bytes = pattern(16385);
    EXPECT_EQ(file.write(bytes.data(), 16385), 16385u);
    EXPECT_EQ(file.blockCount(), 2u);
    EXPECT_EQ(file.size(), 16385u);

    // Writes and reads in odd pieces across block boundaries.
    mivoMemFile pieces(kMivoFileReadWrite, 1u << 20);
    const std::string big = pattern(70001);
    for (size_t at = 0; at < big.size(); at += 999)
        pieces.write(big.data() + at, static_cast<uint32_t>(std::min<size_t>(999, big.size() - at)));
    EXPECT_EQ(mivoReadAll(pieces, 1237), big);
    EXPECT_EQ(logText(), "");
}

TEST_F(FileTest, MemFileLendsSpaceOnlyAtABlockAlignedEnd)
{
    constexpr uint32_t kBlock = mivoMemFile::kBlockSize;
    mivoMemFile file(kMivoFileReadWrite, 8 * kBlock + 100);
    const std::string bytes = pattern(3 * kBlock + 5);

    // Two blocks in place, of which the caller uses one and a bit.
    uint8_t* space = file.lendWriteSpace(2 * kBlock);
    ASSERT_NE(space, nullptr);
    std::copy(bytes.begin(), bytes.begin() + kBlock + 5, space);
    file.commitWrite(kBlock + 5);
    EXPECT_EQ(file.size(), kBlock + 5);
    EXPECT_EQ(file.blockCount(), 2u);

    // Not at a block boundary: refused; ordinary writes carry on.
    EXPECT_EQ(file.lendWriteSpace(10), nullptr);
    file.write(bytes.data() + kBlock + 5, kBlock - 5);
    ASSERT_EQ(file.size(), 2 * kBlock);

    // Nothing used: nothing stored and no block kept.
    ASSERT_NE(file.lendWriteSpace(kBlock), nullptr);
    file.commitWrite(0);
    EXPECT_EQ(file.size(), 2 * kBlock);
    EXPECT_EQ(file.blockCount(), 2u);

    // Past the maximum size, or away from the end: refused.
    EXPECT_EQ(file.lendWriteSpace(7 * kBlock), nullptr);
    file.setWritePosition(kBlock);
    EXPECT_EQ(file.lendWriteSpace(kBlock), nullptr);
    file.setWritePosition(2 * kBlock);

    space = file.lendWriteSpace(kBlock + 5);
    ASSERT_NE(space, nullptr);
    std::copy(bytes.begin() + 2 * kBlock, bytes.end(), space);
    file.commitWrite(kBlock + 5);
    EXPECT_EQ(mivoReadAll(file, 5000), bytes);

    mivoMemFile readOnly(kMivoFileRead, 1u << 20);
    EXPECT_EQ(readOnly.lendWriteSpace(10), nullptr);
    EXPECT_EQ(logText(), "");
}

TEST_F(FileTest, MemFileReadsStopAtTheEnd)
{
    mivoMemFile file(kMivoFileReadWrite, 1000);
    const std::string bytes = pattern(100);
    file.write(bytes.data(), 100);
    char buffer[200];
    file.setReadPosition(90);
    EXPECT_EQ(file.read(buffer, 100), 10u);
    EXPECT_EQ(file.read(buffer, 100), 0u);

    // A position set past the size is reported and kept; reads there give 0.
    file.setReadPosition(0xFFFFFFF0u);
    EXPECT_EQ(errorCount(eMivoSetPositionExceedFileSize), 1);
    EXPECT_EQ(file.readPosition(), 0xFFFFFFF0u);
    EXPECT_EQ(file.read(buffer, 200), 0u);
    file.setReadPosition(50000);
    EXPECT_EQ(file.read(buffer, 200), 0u);
}

TEST_F(FileTest, MemFileWritesNeverLeaveTheBlocks)
{
    mivoMemFile file(kMivoFileReadWrite, 1u << 20);
    const std::string bytes = pattern(100);
    file.write(bytes.data(), 100);

    // Overwriting inside the content is fine in mode 4.
    file.setWritePosition(10);
    EXPECT_EQ(file.write("XY", 2), 2u);
    EXPECT_EQ(file.size(), 100u);

    // Past the size: reported, kept, and any write there is refused.
    for (uint32_t position : {101u, 20000u, 0xFFFFFFFFu})
    {
        file.setWritePosition(position);
        EXPECT_EQ(file.write("Z", 1), 0u) << position;
    }
    EXPECT_EQ(errorCount(eMivoSetPositionExceedFileSize), 3);
    EXPECT_EQ(errorCount(eMivoMemFileBadBlockRequest), 3);
    EXPECT_EQ(file.size(), 100u);
    EXPECT_EQ(file.blockCount(), 1u);
}

TEST_F(FileTest, MemFileModesDecideReadAndWrite)
{
    struct Case
    {
        int32_t mode;
        bool writes;
        bool setsWritePosition;
    };
    const Case cases[] = {
        {kMivoFileWrite, true, false},      {kMivoFileRead, false, false},    {kMivoFileAppend, true, false},
        {kMivoFileReadAppend, true, false}, {kMivoFileReadWrite, true, true},
    };
    for (const Case& c : cases)
    {
        const int cantWrite = errorCount(eMivoCantWriteFile);
        const int cantSet = errorCount(eMivoCantSetWritePosition);
        mivoMemFile file(c.mode, 100);
        EXPECT_EQ(file.write("abc", 3), c.writes ? 3u : 0u) << c.mode;
        EXPECT_EQ(errorCount(eMivoCantWriteFile) - cantWrite, c.writes ? 0 : 1) << c.mode;
        file.setWritePosition(0);
        EXPECT_EQ(errorCount(eMivoCantSetWritePosition) - cantSet, c.setsWritePosition ? 0 : 1) << c.mode;
    }
}

// Pieces wholly inside a held range keep their bytes compressed and give
// them back at every read; a piece reaching outside the range, or one that
// does not compress, stays as it is, and a write into a compressed piece
// makes it plain again.
TEST_F(FileTest, MemFileHoldsARangeCompressedAndReadsItTheSame)
{
    constexpr uint32_t kPiece = 8 * mivoMemFile::kBlockSize;
    // Four pieces of text, a piece of noise, then a last partial block.
    std::string bytes;
    for (int line = 0; bytes.size() < 4 * kPiece; ++line)
        bytes += "line " + std::to_string(line % 300) + " of a scene\n";
    bytes.resize(4 * kPiece);
    uint32_t noise = 7;
    for (uint32_t i = 0; i < kPiece; ++i)
    {
        noise = noise * 1103515245u + 12345u;
        bytes += static_cast<char>(noise >> 24);
    }
    bytes += pattern(500);
    mivoMemFile file(kMivoFileReadWrite, 1u << 30);
    for (size_t at = 0; at < bytes.size(); at += kPiece)
    {
        const uint32_t count = static_cast<uint32_t>(std::min<size_t>(kPiece, bytes.size() - at));
        uint8_t* space = file.lendWriteSpace(kPiece);
        ASSERT_NE(space, nullptr);
        std::copy(bytes.begin() + at, bytes.begin() + at + count, space);
        file.commitWrite(count);
    }
    const size_t plain = file.residentBytes();
    EXPECT_EQ(plain, 6u * kPiece);

    // Pieces 1 and 2 lie inside; piece 0 starts before, piece 3 ends after,
    // the noise does not compress.
    // The memory of the pieces it frees is handed back to the system; a
    // range that frees nothing hands back nothing.
    const uint64_t returnsBefore = mivoPlatformFreeMemoryReturns();
    file.holdCompressed(kPiece - 1, 2 * kPiece + 2);
    EXPECT_EQ(mivoPlatformFreeMemoryReturns() - returnsBefore, 1u);
    file.holdCompressed(4 * kPiece, kPiece);
    EXPECT_EQ(mivoPlatformFreeMemoryReturns() - returnsBefore, 1u);
    const size_t held = file.residentBytes();
    EXPECT_LT(held, plain - 2 * kPiece + kPiece / 4);
    EXPECT_GT(held, plain - 2 * kPiece);
    EXPECT_TRUE(mivoReadAll(file, 3000) == bytes);
    // Reads across pieces, each way, and again after another piece was read.
    for (const uint32_t at : {2 * kPiece - 10, kPiece + 5, 3 * kPiece - 3, 100u})
    {
        std::string part(kPiece, '\0');
        EXPECT_EQ(file.readAt(at, part.data(), kPiece), kPiece) << at;
        EXPECT_TRUE(part == bytes.substr(at, kPiece)) << at;
    }
    // Reading keeps one piece inflated at most.
    EXPECT_LE(file.residentBytes(), held + kPiece);

    file.setWritePosition(2 * kPiece + 3);
    EXPECT_EQ(file.write("XYZ", 3), 3u);
    bytes.replace(2 * kPiece + 3, 3, "XYZ");
    file.setReadPosition(0);
    EXPECT_TRUE(mivoReadAll(file, 5000) == bytes);
    EXPECT_EQ(logText(), "");
}

TEST_F(FileTest, MemFileSwapsWords)
{
    mivoMemFile file(kMivoFileReadWrite, 100);
    file.write("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
    file.swapBytes32();
    EXPECT_EQ(mivoReadAll(file, 7), "\x04\x03\x02\x01\x08\x07\x06\x05");
}

TEST_F(FileTest, WindowReadsItsRangeWhateverTheParentPosition)
{
    mivoMemFile* parent = memFileWith(pattern(100));
    parent->setReadPosition(77);
    mivoRefReaderFile* window = new mivoRefReaderFile(parent, 5, 10, "./member.txt");
    EXPECT_EQ(parent->refCount(), 2);
    EXPECT_STREQ(window->name(), "./member.txt");
    EXPECT_TRUE(window->isOpen());
    EXPECT_EQ(window->size(), 10u);
    EXPECT_EQ(mivoReadAll(*window, 3), pattern(100).substr(5, 10));

    window->setReadPosition(8);
    char buffer[16];
    EXPECT_EQ(window->read(buffer, 16), 2u);
    EXPECT_EQ(window->write("x", 1), 0u);
    window->setWritePosition(0);
    window->setReadPosition(11);
    EXPECT_EQ(window->read(buffer, 16), 0u);
    EXPECT_EQ(errorCount(eMivoCantWriteFile), 1);
    EXPECT_EQ(errorCount(eMivoRefCantSetWritePosition), 1);
    EXPECT_EQ(errorCount(eMivoSetPositionExceedFileSize), 1);

    window->release();
    EXPECT_EQ(parent->refCount(), 1);
    parent->release();
}

TEST_F(FileTest, WindowOutsideItsParentIsClamped)
{
    struct Case
    {
        uint32_t offset;
        uint32_t size;
        uint32_t expectedOffset;
        uint32_t expectedSize;
    };
    const Case cases[] = {
        {90, 20, 90, 10},
        {150, 10, 100, 0},
        {0xFFFFFFF0u, 0x20, 100, 0}, // the sum wraps in 32 bits
        {10, 0xFFFFFFFFu, 10, 90},
    };
    mivoMemFile* parent = memFileWith(pattern(100));
    for (const Case& c : cases)
    {
        mivoRefReaderFile window(parent, c.offset, c.size, nullptr);
        EXPECT_EQ(window.offset(), c.expectedOffset);
        EXPECT_EQ(window.size(), c.expectedSize);
        EXPECT_EQ(mivoReadAll(window, 7), pattern(100).substr(c.expectedOffset, c.expectedSize));
        EXPECT_STREQ(window.name(), "/");
    }
    EXPECT_EQ(errorCount(eMivoRefBadFileSize), 4);
    EXPECT_EQ(parent->refCount(), 1);
    parent->release();
}

TEST_F(FileTest, WindowWithoutAReadableParent)
{
    mivoRefReaderFile orphan(nullptr, 0, 10, nullptr);
    char buffer[4];
    EXPECT_FALSE(orphan.isOpen());
    EXPECT_EQ(orphan.read(buffer, 4), 0u);
    EXPECT_EQ(errorCount(eMivoNullDataFile), 1);
    EXPECT_EQ(errorCount(eMivoCantReadFile), 1);

    mivoMemFile* writeOnly = new mivoMemFile(kMivoFileWrite, 100);
    {
        mivoRefReaderFile window(writeOnly, 0, 0, nullptr);
        EXPECT_EQ(errorCount(eMivoRefCantReadFile), 1);
    }
    writeOnly->release();
}

TEST_F(FileTest, DiskFileModes)
{
    writeFile("a.bin", "hello");

    mivoStdFile* append = new mivoStdFile("./a.bin", kMivoFileAppend);
    EXPECT_EQ(append->size(), 5u);
    EXPECT_EQ(append->write(" world", 6), 6u);
    append->release();
    EXPECT_EQ(readFile("a.bin"), "hello world");

    mivoStdFile* reader = new mivoStdFile("./a.bin", kMivoFileRead);
    EXPECT_EQ(mivoReadAll(*reader, 4), "hello world");
    EXPECT_EQ(reader->write("x", 1), 0u);
    EXPECT_EQ(errorCount(eMivoCantWriteFile), 1);
    reader->release();

    mivoStdFile* fresh = new mivoStdFile("./a.bin", kMivoFileWrite);
    EXPECT_EQ(fresh->size(), 0u);
    EXPECT_EQ(fresh->write("new", 3), 3u);
    char buffer[8];
    EXPECT_EQ(fresh->read(buffer, 8), 0u);
    EXPECT_EQ(errorCount(eMivoCantReadFile), 1);
    fresh->release();
    EXPECT_EQ(readFile("a.bin"), "new");
}

TEST_F(FileTest, DiskFileReadAndAppendInterleaved)
{
    writeFile("b.bin", "0123456789");
    mivoStdFile file("./b.bin", kMivoFileReadAppend);
    char buffer[32];
    EXPECT_EQ(file.read(buffer, 4), 4u);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    EXPECT_EQ(file.write("AB", 2), 2u);
    EXPECT_EQ(file.size(), 12u);
    EXPECT_EQ(file.read(buffer, 3), 3u);
    EXPECT_EQ(std::string(buffer, 3), "456");
    file.setReadPosition(9);
    EXPECT_EQ(file.read(buffer, 32), 3u);
    EXPECT_EQ(std::string(buffer, 3), "9AB");
    EXPECT_EQ(file.write("C", 1), 1u);
    EXPECT_EQ(file.read(buffer, 32), 1u);
    EXPECT_EQ(buffer[0], 'C');

    file.setWritePosition(0);
    EXPECT_EQ(errorCount(eMivoCantSetWritePosition), 1);
    EXPECT_EQ(file.writePosition(), 13u);
    file.setReadPosition(14);
    EXPECT_EQ(errorCount(eMivoSetPositionExceedFileSize), 1);
    EXPECT_EQ(file.read(buffer, 32), 0u);
    EXPECT_EQ(readFile("b.bin"), "0123456789ABC");
}

// Drops root's power over permissions from the process (the effective set
// only): a file its mode forbids is then refused as to anyone else.
bool dropPermissionOverride()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    return syscall(SYS_capset, &header, data) == 0;
}

// Every way a disk file fails to open names it once: "file not found" and the
// path alone only when a file to be read is not there, else followed by the
// system's own cause; a file to be written is one that cannot be written,
// never one not found.
TEST_F(FileTest, DiskFileThatCannotOpenIsNamedWithItsCause)
{
    // The mount and the dropped permissions last as long as the process.
    if (mivoRunInOwnProcess(mivoVideoHold::kNone))
        return;
    std::filesystem::create_directory("folder");
    writeFile("locked.bin", "secret");
    std::filesystem::permissions("locked.bin", std::filesystem::perms::none);
    // A read-only file system at the folder, in a mount namespace of the process's own.
    ASSERT_EQ(mivoOwnMounts(), "");
    ASSERT_EQ(mivoMountSmallDisk("readonly", "size=64k", true), "");
    ASSERT_TRUE(dropPermissionOverride()) << std::strerror(errno);
    struct Case
    {
        const char* path;
        int32_t mode;
        int badMode;
        // The error logged, after "ERROR: "; empty for none.
        std::string message;
    };
    const Case cases[] = {
        {"./missing.bin", kMivoFileRead, 0, "file not found: ./missing.bin"},
        {"./folder", kMivoFileRead, 0, "file not found: ./folder: not a regular file (a folder)"},
        {"./", kMivoFileRead, 0, "file not found: ./: not a regular file (a folder)"},
        {"./folder", kMivoFileWrite, 0, "cannot write ./folder: Is a directory"},
        {"./folder", kMivoFileReadAppend, 0, "cannot write ./folder: Is a directory"},
        {"./locked.bin", kMivoFileRead, 0, "file not found: ./locked.bin: Permission denied"},
        {"./locked.bin", kMivoFileAppend, 0, "cannot write ./locked.bin: Permission denied"},
        {"./readonly/new.bin", kMivoFileWrite, 0, "cannot write ./readonly/new.bin: Read-only file system"},
        // Written into a folder that is not there: the file is not what is missing.
        {"./nowhere/new.bin", kMivoFileWrite, 0, "cannot write ./nowhere/new.bin: No such file or directory"},
        // Read through a file as if it were a folder: nothing stands there.
        {"./locked.bin/new.bin", kMivoFileRead, 0, "file not found: ./locked.bin/new.bin"},
        {"./missing.bin", kMivoFileReadWrite, 1, ""},
        {"./missing.bin", 7, 1, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.path) + " mode " + std::to_string(c.mode));
        clearLog();
        const int badModeBefore = errorCount(eMivoBadFileMode);
        mivoStdFile file(c.path, c.mode);
        EXPECT_FALSE(file.isOpen());
        char buffer[4];
        EXPECT_EQ(file.read(buffer, 4), 0u);
        EXPECT_EQ(file.write("x", 1), 0u);
        EXPECT_EQ(errorCount(eMivoBadFileMode) - badModeBefore, c.badMode);
        std::vector<std::string> opening;
        for (const std::string& line : logLines())
            if (line.find(c.path) != std::string::npos)
                opening.push_back(line);
        EXPECT_EQ(opening, c.message.empty() ? std::vector<std::string>() : std::vector{"ERROR: " + c.message});
    }
    EXPECT_FALSE(std::filesystem::exists("missing.bin"));
    EXPECT_EQ(umount("readonly"), 0);
}

TEST_F(FileTest, CopyFromMovesExactlyTheBytesRead)
{
    const std::string bytes = pattern(5000);
    mivoMemFile* source = memFileWith(bytes);
    mivoMemFile target(kMivoFileReadWrite, 1u << 20);

    EXPECT_EQ(target.copyFrom(*source, 0), 0u);
    source->setReadPosition(1000);
    EXPECT_EQ(target.copyFrom(*source, 2500), 2500u);
    EXPECT_EQ(target.copyFrom(*source, 100000), 1500u);
    EXPECT_EQ(mivoReadAll(target, 7), bytes.substr(1000));

    // A target that cannot take the bytes reports once and copies nothing.
    mivoMemFile readOnly(kMivoFileRead, 1u << 20);
    source->setReadPosition(0);
    EXPECT_EQ(readOnly.copyFrom(*source, 5000), 0u);
    EXPECT_EQ(errorCount(eMivoCantWriteFile), 2);

    // Into a disk file and back.
    mivoStdFile* disk = new mivoStdFile("./copy.bin", kMivoFileWrite);
    source->setReadPosition(0);
    EXPECT_EQ(disk->copyFrom(*source, 5000), 5000u);
    disk->release();
    EXPECT_EQ(readFile("copy.bin"), bytes);
    source->release();
}

// A memory file whose reads give out after its first `given` bytes, as a
// source that fails part way.
class GivesOutFile : public mivoMemFile
{
public:
    GivesOutFile(const std::string& bytes, uint32_t given) : mivoMemFile(kMivoFileReadWrite, 1u << 20), m_given(given)
    {
        write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
    uint32_t read(void* buffer, uint32_t count) override
    {
        const uint32_t left = m_given > readPosition() ? m_given - readPosition() : 0;
        return mivoMemFile::read(buffer, std::min(count, left));
    }

private:
    uint32_t m_given;
};

// A whole copy holds the source's every byte, wherever its read position
// stood; one the source cut short replaces nothing and leaves nothing beside
// the earlier file.
TEST_F(FileTest, AWholeCopyIsWrittenOnlyWithEveryByteOfItsSource)
{
    const std::string bytes = pattern(40000);
    const std::string earlier = "the earlier file, as it was\n";
    struct Case
    {
        const char* name;
        uint32_t given;
        bool written;
    };
    const Case cases[] = {
        {"every byte", 40000, true},
        {"cut short in its last block", 39999, false},
        {"cut short in its first block", 1000, false},
        {"no byte", 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        writeFile("copies/target.bin", earlier);
        GivesOutFile source(bytes, c.given);
        source.setReadPosition(1000);

        EXPECT_EQ(mivoWriteWholeCopy("copies/target.bin", source), c.written);
        const std::string kept = readFile("copies/target.bin");
        EXPECT_TRUE(kept == (c.written ? bytes : earlier)) << kept.size() << " bytes";
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator("copies"))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"target.bin"});
    }
}
} // namespace
