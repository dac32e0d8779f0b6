/*
 * Exercises the file system through its handles: packs are mounted over a path prefix, files are
 * opened by path, and the result is checked by content, parent handle and log text. A name is
 * looked up in the mounts, newest first, and then on the disk, so a handle's parent tells which of
 * the two served it. The small helpers turn opening, reading and closing into one string, so that
 * tests can compare contents directly. Errors add up over a test, so an expected count includes
 * those raised by its earlier steps.
 */
#include "core/mivoFileSystem.h"

#include "core/mivoErrorCode.h"
#include "core/mivoStdFile.h"
#include "tests/support/mivoTestDirectory.h"
#include "tests/support/mivoTestPack.h"

#include <atomic>
#include <filesystem>
#include <thread>

// The fixture's readFile and writeFile (disk helpers) hide the engine's
// handle functions inside tests, which therefore call them as ::readFile and
// ::writeFile.
namespace
{
// Whatever a test mounts is unmounted after it.
class FileSystemTest : public mivoTestFixture
{
protected:
    // Called with a mount's handle, it gives the same handle back, so a mount can be registered in
    // the expression that makes it. A test may still close the mount earlier itself.
    mivoTestMounts unmountAfter;
};

// The path and "<br>\n" follow this in the log when an open is served from the disk.
const std::string kLocalWarning = "mivoEngine v2.8 WARNING: using file from local directory: ";

std::string readHandle(mivoHandle handle)
{
    std::string out;
    char buffer[100];
    // A read of 0 bytes ends the loop, be it the end of the file or a refused handle, so a handle
    // that has gone bad gives the text read so far. Reading starts at the handle's current
    // position, not at the start of the file.
    while (uint32_t got = ::readFile(handle, buffer, sizeof buffer))
        out.append(buffer, got);
    return out;
}

// Opens, reads whole and closes; "<none>" when the open fails.
std::string readPath(const char* path)
{
    const mivoHandle handle = openFile(path, kMivoFileRead);
    if (handle == kMivoNoHandle)
        return "<none>";
    std::string bytes = readHandle(handle);
    closeFile(handle);
    return bytes;
}

// Returns void because ASSERT_NE needs it. A failed open leaves only this helper: the calling test
// is marked as failed but runs on.
void writePath(const char* path, int32_t mode, const std::string& bytes)
{
    const mivoHandle handle = openFile(path, mode);
    ASSERT_NE(handle, kMivoNoHandle) << path;
    EXPECT_EQ(::writeFile(handle, bytes.data(), static_cast<uint32_t>(bytes.size())), bytes.size());
    closeFile(handle);
}

mivoHandle parentOf(mivoHandle handle)
{
    mivoHandleDescriptor descriptor{};
    return mivoFileSystemInternal::instance().findDescriptor(handle, descriptor) ? descriptor.parent : 0;
}

// Mounts a pack on disk for reading and appending, as the authoring tools do.
mivoHandle mountDiskPack(const char* prefix, const char* baseName)
{
    const std::string base = std::string("./") + baseName;
    // Both files are opened for reading and appending, since a new member adds to the pack while
    // its older members are still read. The two objects are not released here.
    return mountPack(prefix, new mivoStdFile((base + ".phd").c_str(), kMivoFileReadAppend),
                     new mivoStdFile((base + ".pdt").c_str(), kMivoFileReadAppend));
}

TEST_F(FileSystemTest, PacksFirstThenTheDisk)
{
    const mivoHandle mount = unmountAfter(mountTestPack({{"a.txt", "from the pack"}, {"shared.txt", "pack copy"}}));
    writeFile("shared.txt", "disk copy");
    writeFile("b.txt", "from the disk");

    const mivoHandle handle = openFile("./a.txt", kMivoFileRead);
    ASSERT_NE(handle, kMivoNoHandle);
    EXPECT_EQ(parentOf(handle), mount);
    EXPECT_EQ(fileSize(handle), 13u);
    EXPECT_EQ(readHandle(handle), "from the pack");
    closeFile(handle);
    EXPECT_EQ(readPath("./shared.txt"), "pack copy");
    // An empty log shows that shared.txt came from the pack without the disk copy being touched: a
    // disk open would have logged the local directory warning.
    EXPECT_EQ(logText(), "");

    const mivoHandle disk = openFile("./b.txt", kMivoFileRead);
    EXPECT_EQ(parentOf(disk), kMivoNoHandle);
    EXPECT_EQ(readHandle(disk), "from the disk");
    closeFile(disk);
    // A file that is not there is named as such, and never said to be used.
    EXPECT_EQ(openFile("./c.txt", kMivoFileRead), kMivoNoHandle);
    EXPECT_EQ(logText(), kLocalWarning + "./b.txt<br>\nmivoEngine v2.8 ERROR: file not found: ./c.txt<br>\n");
}

TEST_F(FileSystemTest, WritesUnderAMountBecomeMembers)
{
    writeTestPack("authoring", {{"old.txt", "old content"}});
    const mivoHandle mount = unmountAfter(mountDiskPack("./", "authoring"));

    const mivoHandle fresh = openFile("./new.bin", kMivoFileWrite);
    ASSERT_NE(fresh, kMivoNoHandle);
    EXPECT_EQ(parentOf(fresh), mount);
    EXPECT_EQ(::writeFile(fresh, "brand new", 9), 9u);
    closeFile(fresh);
    EXPECT_FALSE(std::filesystem::exists("new.bin"));
    EXPECT_EQ(readPath("./new.bin"), "brand new");

    // Writing an existing member anew replaces its content.
    writePath("./old.txt", kMivoFileWrite, "XY");
    EXPECT_EQ(readPath("./old.txt"), "XY");
    // Appending has to start from the replaced content, so "XY" becomes "XYZ"; the first content,
    // "old content", must not come back.
    writePath("./old.txt", kMivoFileAppend, "Z");
    EXPECT_EQ(readPath("./old.txt"), "XYZ");

    // A member still open when its mount closes is closed first, and written.
    const mivoHandle pending = openFile("./late.txt", kMivoFileWrite);
    ::writeFile(pending, "late", 4);
    closeFile(mount);
    EXPECT_FALSE(isFileHandle(pending));
    // The one error is from isFileHandle just above, which reports a handle it does not know;
    // closing the mount with a member open adds none.
    EXPECT_EQ(errorCount(eMivoInvalidHandle), 1);
    EXPECT_EQ(logCount("WARNING"), 0);

    // Read afresh from the disk, which is why the mount is closed first. The three entries are
    // old.txt, new.bin and late.txt: rewriting and appending to old.txt must not add entries under
    // the same name.
    mivoPackFile reloaded("authoring", false);
    EXPECT_EQ(reloaded.entryCount(), 3u);
    mivoFile* late = reloaded.openMember("./late.txt", kMivoFileRead);
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(late->size(), 4u);
    late->release();
}

TEST_F(FileSystemTest, WriteBackToAReadOnlyPackDoesNotPoisonTheName)
{
    unmountAfter(mountTestPack({{"a.txt", "first member bytes"}}));
    // writePath checks that both the open and the write succeed, so the caller sees no failure
    // here; that the pack could not take the member shows only in the log.
    writePath("./x.txt", kMivoFileWrite, "written");
    EXPECT_EQ(errorCount(ePackAddToDataFileError), 1);
    // Not found in the pack: the name goes to the disk, never to other bytes.
    EXPECT_EQ(readPath("./x.txt"), "<none>");
    EXPECT_EQ(logCount("ERROR: file not found: ./x.txt<br>"), 1);
    EXPECT_EQ(readPath("./a.txt"), "first member bytes");
}

TEST_F(FileSystemTest, NewestMountIsSearchedFirst)
{
    unmountAfter(mountTestPack({{"a.txt", "older"}, {"only-old.txt", "old only"}}, "./", "first"));
    const mivoHandle newer = unmountAfter(mountTestPack({{"a.txt", "newer"}}, "./", "second"));
    EXPECT_EQ(readPath("./a.txt"), "newer");
    EXPECT_EQ(readPath("./only-old.txt"), "old only");
    // Closing a mount's handle unmounts it, which uncovers the older pack's a.txt again.
    closeFile(newer);
    EXPECT_EQ(readPath("./a.txt"), "older");

    // A mount under a folder knows its members without the folder.
    unmountAfter(mountTestPack({{"b.txt", "in sub"}}, "./sub/", "third"));
    EXPECT_EQ(readPath("./sub/b.txt"), "in sub");
    EXPECT_EQ(logText(), "");
}

TEST_F(FileSystemTest, PeekLeavesThePosition)
{
    unmountAfter(mountTestPack({{"a.txt", "abcdef"}}));
    const mivoHandle handle = openFile("./a.txt", kMivoFileRead);
    char buffer[4] = {};
    EXPECT_EQ(::readFile(handle, buffer, 3, true), 3u);
    EXPECT_EQ(std::string(buffer, 3), "abc");
    EXPECT_EQ(readPosition(handle), 0u);
    EXPECT_EQ(::readFile(handle, buffer, 4), 4u);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    // Four of the six bytes are consumed, so a peek for four gets just "ef" and returns 2. A peek
    // is cut at the end of the file as a read is, and the position stays at 4.
    EXPECT_EQ(::readFile(handle, buffer, 4, true), 2u);
    EXPECT_EQ(readPosition(handle), 4u);
    setReadPosition(handle, 1);
    EXPECT_EQ(readHandle(handle), "bcdef");
    closeFile(handle);
}

TEST_F(FileSystemTest, HandleChecks)
{
    const mivoHandle mount = unmountAfter(mountTestPack({{"a.txt", "a"}}));
    char buffer[4];
    struct Case
    {
        mivoHandle handle;
        int error;
    };
    // An unknown handle, the "no handle" value and a mount handle.
    const Case cases[] = {{0x12345678u, eMivoInvalidHandle}, {kMivoNoHandle, eMivoInvalidHandle}};
    for (const Case& c : cases)
    {
        closeFile(c.handle);
        EXPECT_FALSE(isFileHandle(c.handle));
        EXPECT_EQ(::readFile(c.handle, buffer, 4), 0u);
        EXPECT_EQ(::writeFile(c.handle, "x", 1), 0u);
        EXPECT_EQ(fileSize(c.handle), 0u);
    }
    // Two handles times five calls: closeFile, isFileHandle, readFile, writeFile and fileSize each
    // report the bad handle once.
    EXPECT_EQ(errorCount(eMivoInvalidHandle), 10);

    // A mount's handle is valid but is no file, so each refused operation has an error of its own,
    // and the invalid handle count must still be 10 afterwards.
    EXPECT_FALSE(isFileHandle(mount));
    EXPECT_EQ(::writeFile(mount, "x", 1), 0u);
    EXPECT_EQ(errorCount(eMivoHandleCantWrite), 1);
    EXPECT_EQ(::readFile(mount, buffer, 4), 0u);
    EXPECT_EQ(errorCount(eMivoHandleCantRead), 1);
    EXPECT_EQ(fileSize(mount), 0u);
    EXPECT_EQ(errorCount(eMivoHandleNotFile), 1);
    EXPECT_EQ(errorCount(eMivoInvalidHandle), 10);

    // Disk files refuse mode 4; a closed handle is gone.
    writeFile("d.txt", "d");
    // The file exists and no pack holds it, so the open can fail only for its mode.
    EXPECT_EQ(openFile("./d.txt", kMivoFileReadWrite), kMivoNoHandle);
    EXPECT_EQ(errorCount(eMivoBadFileMode), 1);
    const mivoHandle handle = openFile("./a.txt", kMivoFileRead);
    EXPECT_TRUE(isFileHandle(handle));
    closeFile(handle);
    EXPECT_FALSE(isFileHandle(handle));
}

TEST_F(FileSystemTest, CacheFilesAsHandles)
{
    const mivoHandle writer = openCacheFile("./note.txt", kMivoFileWrite);
    EXPECT_EQ(parentOf(writer), kMivoNoHandle);
    EXPECT_EQ(::writeFile(writer, "cached", 6), 6u);
    closeFile(writer);
    const mivoHandle reader = openCacheFile("./note.txt", kMivoFileRead);
    EXPECT_EQ(readHandle(reader), "cached");
    closeFile(reader);
    EXPECT_EQ(logText(), "");
}

TEST_F(FileSystemTest, NoNameLeavesTheWorkingDirectory)
{
    const std::filesystem::path here = std::filesystem::current_path();
    // Built from the test directory's own name, so that a file found in a parent folder can be
    // told from those of other directories.
    const std::string name = here.filename().string() + "-escape.txt";
    // The climb is tried at the start, twice over, after a folder that hides it ("a/../../" goes
    // down one and up two) and after a name with a colon. Each write must succeed, yet end up
    // inside the working directory.
    for (const std::string& path : {"../" + name, "../../" + name, "a/../../" + name, "ab:/../../" + name})
        writePath(path.c_str(), kMivoFileWrite, "data");
    EXPECT_FALSE(std::filesystem::exists(here.parent_path() / name));
    EXPECT_FALSE(std::filesystem::exists(here.parent_path().parent_path() / name));
    EXPECT_EQ(readFile(name), "data");
}

TEST_F(FileSystemTest, DamagedPackKeepsTheRestReadable)
{
    // A directory that ends mid-record, a member past the end of its data,
    // an unterminated name: reported, refused, and the good member still reads.
    const std::string directory = testPackRecord("./good.txt", 0, 4) + testPackRecord("./past.bin", 2, 100) +
                                  testPackRecord(std::string(260, 'n'), 0, 1) +
                                  testPackRecord("./cut.txt", 0, 1).substr(0, 200);
    mivoCacheClientFile* header = cacheFileSystem().openClient("./bad.phd", kMivoFileWrite);
    mivoCacheClientFile* data = cacheFileSystem().openClient("./bad.pdt", kMivoFileWrite);
    header->write(directory.data(), static_cast<uint32_t>(directory.size()));
    data->write("good", 4);
    header->release();
    data->release();
    unmountAfter(mountPack("./", cacheFileSystem().openClient("./bad.phd", kMivoFileRead),
                           cacheFileSystem().openClient("./bad.pdt", kMivoFileRead)));

    // Checked before any member is opened: these two faults are found while mounting, and neither
    // stops the mount.
    EXPECT_EQ(logCount("ERROR: pack directory ends in a partial record"), 1);
    EXPECT_EQ(logCount("ERROR: pack directory record with an unusable name skipped"), 1);
    EXPECT_EQ(openFile("./past.bin", kMivoFileRead), kMivoNoHandle);
    EXPECT_EQ(logCount("ERROR: pack member lies outside the pack data: ./past.bin"), 1);
    EXPECT_EQ(errorCount(ePackErrorUnpackingFile), 1);
    EXPECT_EQ(readPath("./good.txt"), "good");
    EXPECT_EQ(readPath("./cut.txt"), "<none>");
}

// The mounting thread builds and mounts packs while the main thread opens,
// reads and closes files: one lock keeps the tables whole.
TEST_F(FileSystemTest, TwoThreadsShareTheFileSystem)
{
    writeFile("settings.ini", "width 640");
    constexpr int kRounds = 150;
    std::atomic<bool> mounted{false};
    std::atomic<int> failures{0};

    std::thread mounting(
        [&]
        {
            for (int round = 0; round < kRounds; ++round)
            {
                // Each round has a pack name of its own, so no round writes over a pack that is
                // still mounted.
                const std::string name = "pack" + std::to_string(round);
                const mivoHandle mount =
                    unmountAfter(mountTestPack({{"scene.pa", "scene " + std::to_string(round)}}, "./", name));
                mounted = true;
                // Rounds 0, 3, 6 up to 147 unmount again at once, so members vanish under the
                // reader while the other 100 packs stay mounted.
                if (round % 3 == 0)
                    closeFile(mount);
            }
        });
    // Runs at least 300 rounds, and longer if no pack has been mounted by then, so that the two
    // threads do overlap.
    for (int round = 0; round < kRounds * 2 || !mounted; ++round)
    {
        if (readPath("./settings.ini") != "width 640")
            ++failures;
        // No handle is a valid outcome: before the first mount, or after round 0 closed its pack
        // and before round 1 mounts the next, nothing holds scene.pa.
        const mivoHandle handle = openFile("./scene.pa", kMivoFileRead);
        if (handle != kMivoNoHandle)
        {
            // The mounting thread may close the pack (and so this member)
            // between the open and the read: that reads nothing, never junk.
            const std::string text = readHandle(handle);
            // rfind with position 0 matches only at the start, which makes it a prefix test. The
            // round number is not checked, as any mounted pack may have answered.
            if (!text.empty() && text.rfind("scene ", 0) != 0)
                ++failures;
            closeFile(handle);
        }
        const mivoHandle note = openCacheFile("./note.txt", kMivoFileWrite);
        ::writeFile(note, "n", 1);
        closeFile(note);
    }
    // Must come before the last read, which needs all mounts done, and before the locals the
    // thread captured by reference go away.
    mounting.join();
    EXPECT_EQ(failures, 0);
    // Round 149 is not a multiple of 3, so its pack stays mounted and, being the newest, answers
    // with "scene 149".
    EXPECT_EQ(readPath("./scene.pa"), "scene " + std::to_string(kRounds - 1));
}
} // namespace
