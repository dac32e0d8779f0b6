/*
 * Exercises packs, which are pairs of files: a .phd directory of 272-byte records and a .pdt file
 * with the members' bytes. The tests write such a pair, whole or deliberately damaged, open it and
 * read members by their normalised names. Refusals are checked through the returned null or
 * failure and through log and error counts, which add up over a test. Opened members are reference
 * counted and must be released. One opened for writing is a copy in memory that goes back into the
 * pack on its last release.
 */
#include "core/mivoPackFile.h"

#include "core/mivoErrorCode.h"
#include "core/mivoStdFile.h"
#include "core/mivoUnpackedMemFile.h"
#include "tests/support/mivoFileReading.h"
#include "tests/support/mivoTestDirectory.h"
#include "tests/support/mivoTestPack.h"

#include <filesystem>

namespace
{
using PackTest = mivoTestFixture;

// Gives a visible marker when the member cannot be opened, so a refusal is not mistaken for an
// empty member, which reads as an empty string. The member is released before returning, so the
// caller's pack is not left with an extra reference.
std::string readMember(mivoPackFile& pack, const char* name)
{
    mivoFile* file = pack.openMember(name, kMivoFileRead);
    if (!file)
        return "<none>";
    std::string bytes = mivoReadAll(*file, 333);
    file->release();
    return bytes;
}

TEST_F(PackTest, WrittenPackReadsBackMemberByMember)
{
    // The names mix both kinds of slash and have no leading "./". Lookups below use the normalised
    // form, so "data\twenty.bin" is found as "./data/twenty.bin".
    const mivoTestMembers members = {
        {"ten.bin", "0123456789"},
        {"data\\twenty.bin", "abcdefghijklmnopqrst"},
        {"empty.txt", ""},
        {"big/blocks.bin", std::string(70000, 'z') + "end"},
    };
    writeTestPack("test", members);
    EXPECT_EQ(std::filesystem::file_size("test.phd"), 4u * 272u);
    EXPECT_EQ(std::filesystem::file_size("test.pdt"), 30u + 70003u);

    mivoPackFile* pack = new mivoPackFile("test", false);
    EXPECT_EQ(pack->entryCount(), 4u);
    // Members lie back to back in the order written: 10 bytes at 0, then 20 bytes at 10. The empty
    // member gets position 30, the end of those two, and takes no bytes.
    EXPECT_EQ(pack->findEntry("./ten.bin")->offset, 0u);
    EXPECT_EQ(pack->findEntry("./data/twenty.bin")->offset, 10u);
    EXPECT_EQ(pack->findEntry("./data/twenty.bin")->size, 20u);
    EXPECT_EQ(pack->findEntry("./empty.txt")->offset, 30u);
    EXPECT_EQ(pack->findEntry("./empty.txt")->size, 0u);
    for (const auto& [name, bytes] : members)
        EXPECT_EQ(readMember(*pack, normalizedPath(name).c_str()), bytes) << name;
    EXPECT_FALSE(pack->contains("./missing.bin"));
    EXPECT_EQ(pack->openMember("./missing.bin", kMivoFileRead), nullptr);
    pack->release();
    EXPECT_EQ(logText(), "");
}

TEST_F(PackTest, DirectoryRecordsAndPartialEnd)
{
    writeFile("p.pdt", "abcdefgh");
    const std::string two = testPackRecord("./a.txt", 0, 3) + testPackRecord("./b.txt", 3, 5);
    struct Case
    {
        std::string directory;
        size_t records;
        int partialErrors;
    };
    // The number of records is the size divided by 272, rounded down. 543 bytes hold one record
    // and 271 bytes left over, so the second record is lost and reported, while the first stays
    // usable. An empty directory is valid and reports nothing.
    const Case cases[] = {
        {two, 2, 0},                // 544 bytes
        {two.substr(0, 543), 1, 1}, // 543 bytes
        {two + testPackRecord("./c.txt", 0, 1).substr(0, 100), 2, 1},
        {"", 0, 0},
    };
    for (const Case& c : cases)
    {
        writeFile("p.phd", c.directory);
        // The log keeps the reports of earlier cases, so only the difference belongs to this one.
        const int before = logCount("pack directory ends in a partial record");
        mivoPackFile pack("p", false);
        EXPECT_EQ(pack.entryCount(), c.records) << c.directory.size();
        EXPECT_EQ(logCount("pack directory ends in a partial record") - before, c.partialErrors);
    }
}

TEST_F(PackTest, LastRecordOfANameWinsAndNamesAreNormalised)
{
    writeFile("p.pdt", "abcdefgh");
    writeFile("p.phd",
              testPackRecord("./a.txt", 0, 3) + testPackRecord("a\\B.txt", 0, 2) + testPackRecord("./a.txt", 3, 5));
    mivoPackFile pack("p", false);
    // Three records give two entries, because both "./a.txt" records share one. The later one
    // counts: 5 bytes from offset 3 are "defgh". Normalising changes slashes but keeps case, so
    // "./a/B.txt" exists and "./a/b.txt" does not.
    EXPECT_EQ(pack.entryCount(), 2u);
    EXPECT_EQ(readMember(pack, "./a.txt"), "defgh");
    EXPECT_EQ(readMember(pack, "./a/B.txt"), "ab");
    EXPECT_FALSE(pack.contains("./a/b.txt"));
}

// The last record of a name wins, and the names held by more than one record
// are told to the caller once each, in the order they are first repeated,
// whether their records' names were written alike or only normalise alike.
TEST_F(PackTest, NamesHeldByMoreThanOneRecordAreTold)
{
    // In the last case the names come as b, a, a, b, a. The name a is first repeated by the third
    // record and b by the fourth, so a is told first, and its further repeat adds nothing. In the
    // case before it, the two names become alike once the space before the slash is dropped.
    const struct
    {
        std::string directory;
        std::vector<std::pair<std::string, uint32_t>> repeated; // each name with its last record's size
    } cases[] = {
        {testPackRecord("./a.txt", 0, 3) + testPackRecord("./b.txt", 3, 5), {}},
        {testPackRecord("./a.txt", 0, 3) + testPackRecord("./a.txt", 3, 5), {{"./a.txt", 5}}},
        {testPackRecord("mivo/sea /sea.pa", 0, 3) + testPackRecord("./mivo/sea/sea.pa", 3, 0),
         {{"./mivo/sea/sea.pa", 0}}},
        {testPackRecord("./b.txt", 0, 1) + testPackRecord("./a.txt", 0, 1) + testPackRecord("./a.txt", 0, 2) +
             testPackRecord("./b.txt", 0, 3) + testPackRecord("./a.txt", 0, 4),
         {{"./a.txt", 4}, {"./b.txt", 3}}},
    };
    for (const auto& test : cases)
    {
        // readDirectory takes any file object, so the records are given to it from memory and no
        // pack is needed on disk.
        mivoMemFile header(kMivoFileReadWrite, 1u << 20);
        header.write(test.directory.data(), static_cast<uint32_t>(test.directory.size()));
        std::vector<std::string> repeated;
        const mivoPackFile::Directory directory = mivoPackFile::readDirectory(header, &repeated);
        ASSERT_EQ(repeated.size(), test.repeated.size()) << test.directory.size() / 272;
        for (size_t i = 0; i < repeated.size(); ++i)
        {
            EXPECT_EQ(repeated[i], test.repeated[i].first);
            EXPECT_EQ(directory.at(repeated[i]).size, test.repeated[i].second) << repeated[i];
        }
    }
    // Repeated names reach the caller only through the list; reading the directory logs nothing
    // about them.
    EXPECT_EQ(logText(), "");
}

TEST_F(PackTest, DamagedRecordsAreRefusedOthersStillRead)
{
    writeFile("p.pdt", "abcdefghij");
    // The data is 10 bytes long. "./past.bin" would end at 8 + 5 = 13, and "./wrap.bin" has an end
    // that wraps to 16 in 32 bits, though its start is far outside. "./ok.txt" covers bytes 2 to
    // 4, which are "cde".
    writeFile("p.phd", testPackRecord(std::string(260, 'n'), 0, 4) + // no terminator
                           testPackRecord("./flagged.txt", 0, 2, 1) +
                           testPackRecord("./past.bin", 8, 5) +              // truncated data
                           testPackRecord("./wrap.bin", 0xFFFFFFF0u, 0x20) + // wraps in 32 bits
                           testPackRecord("./ok.txt", 2, 3));
    mivoPackFile pack("p", false);
    EXPECT_EQ(logCount("pack directory record with an unusable name skipped"), 1);
    // A flagged member stays listed in the directory although opening it is refused, so contains()
    // does not promise that openMember() succeeds.
    EXPECT_TRUE(pack.contains("./flagged.txt"));
    for (const char* name : {"./flagged.txt", "./past.bin", "./wrap.bin"})
    {
        EXPECT_EQ(pack.openMember(name, kMivoFileRead), nullptr) << name;
        EXPECT_EQ(pack.openMember(name, kMivoFileWrite), nullptr) << name;
    }
    // Each name is tried once for reading and once for writing, and each attempt reports, hence
    // two.
    EXPECT_EQ(logCount("pack member lies outside the pack data: ./past.bin"), 2);
    EXPECT_EQ(logCount("pack member lies outside the pack data: ./wrap.bin"), 2);
    EXPECT_EQ(readMember(pack, "./ok.txt"), "cde");
}

TEST_F(PackTest, MemberCopyIsWrittenBackWhenReleased)
{
    writeTestPack("w", {{"a.txt", "abc"}});
    mivoPackFile* pack = new mivoPackFile("w", false);
    mivoFile* copy = pack->openMember("./a.txt", kMivoFileWrite);
    ASSERT_NE(copy, nullptr);
    // The copy holds a reference to its pack, since it needs the pack when it is written back.
    // Releasing the copy drops that reference again.
    EXPECT_EQ(pack->refCount(), 2);
    EXPECT_EQ(mivoReadAll(*copy, 333), "abc");
    // The cast relies on openMember giving an unpacked memory file when asked for kMivoFileWrite.
    // The mode set here decides whether the next write extends the old content or replaces it.
    static_cast<mivoUnpackedMemFile*>(copy)->setMode(kMivoFileAppend);
    EXPECT_EQ(copy->write("de", 2), 2u);
    copy->release();
    EXPECT_EQ(pack->refCount(), 1);
    // The new content is added after the 3 bytes already in the data file, and the entry now
    // points there. The old bytes stay in place, which is why the file reads "abcabcde" further
    // down.
    EXPECT_EQ(pack->findEntry("./a.txt")->offset, 3u);
    EXPECT_EQ(readMember(*pack, "./a.txt"), "abcde");
    EXPECT_EQ(pack->openMember("./a.txt", kMivoFileAppend), nullptr);
    EXPECT_EQ(errorCount(ePackBadUnpackMode), 1);
    pack->release();

    EXPECT_EQ(readFile("w.pdt"), "abcabcde");
    // A second pack reads the files afresh, which shows that the directory on disk was updated too
    // and not just the entries in memory.
    mivoPackFile reloaded("w", false);
    EXPECT_EQ(readMember(reloaded, "./a.txt"), "abcde");
}

TEST_F(PackTest, FailedAppendLeavesNoRecord)
{
    // A pack over read-only files, like the mounted production.
    writeTestPack("r", {{"a.txt", "abc"}});
    mivoStdFile* header = new mivoStdFile("./r.phd", kMivoFileRead);
    mivoStdFile* data = new mivoStdFile("./r.pdt", kMivoFileRead);
    mivoPackFile* pack = new mivoPackFile(header, data);
    // The pack keeps its own references to both files, so the test can drop its own at once.
    header->release();
    data->release();

    mivoMemFile content(kMivoFileReadWrite, 100);
    content.write("xyz", 3);
    EXPECT_TRUE(pack->addFile("./new.txt", content).failed());
    EXPECT_FALSE(pack->contains("./new.txt"));
    EXPECT_EQ(errorCount(ePackAddToDataFileError), 1);

    // An empty member needs no data, but its record cannot be written: it is
    // not kept either.
    mivoMemFile empty(kMivoFileReadWrite, 100);
    EXPECT_TRUE(pack->addFile("./empty.txt", empty).failed());
    EXPECT_FALSE(pack->contains("./empty.txt"));
    EXPECT_EQ(errorCount(ePackAddToDataFileError), 2);
    pack->release();
    // One record and the three old bytes remain, so neither failed call left anything behind on
    // disk.
    EXPECT_EQ(readFile("r.phd").size(), 272u);
    EXPECT_EQ(readFile("r.pdt"), "abc");
}

TEST_F(PackTest, ZeroByteMemberReadsNothing)
{
    writeTestPack("z", {{"a.txt", "abc"}, {"zero.bin", ""}});
    mivoPackFile pack("z", false);
    // The empty member starts at 3, the very end of the data. A start equal to the data size must
    // be accepted when the size is zero.
    EXPECT_EQ(pack.findEntry("./zero.bin")->offset, 3u);
    mivoFile* window = pack.openMember("./zero.bin", kMivoFileRead);
    ASSERT_NE(window, nullptr);
    char byte;
    EXPECT_EQ(window->size(), 0u);
    EXPECT_EQ(window->read(&byte, 1), 0u);
    window->release();
}

TEST_F(PackTest, MissingPackIsReportedAndNotCreated)
{
    mivoPackFile pack("nothing", false);
    EXPECT_EQ(logCount("mivoEngine v2.8 ERROR: pack not found: nothing<br>"), 1);
    EXPECT_EQ(pack.entryCount(), 0u);
    // Opening a pack for reading must not leave empty files behind, or the next attempt would find
    // a valid pack without members.
    EXPECT_FALSE(std::filesystem::exists("nothing.phd"));
    EXPECT_FALSE(std::filesystem::exists("nothing.pdt"));
    mivoMemFile content(kMivoFileReadWrite, 100);
    // With no directory file behind it, the pack refuses new members with an error code instead of
    // creating the files at this point.
    EXPECT_TRUE(pack.addFile("./a.txt", content).failed());
    EXPECT_EQ(errorCount(ePackNullHeaderFile), 1);

    mivoPackFile fromNothing(nullptr, nullptr);
    // Built from two null files, the pack reports each of them: the header count rises from 1 to 2
    // and the data count to 1. It stays usable as an empty pack.
    EXPECT_EQ(errorCount(ePackNullHeaderFile), 2);
    EXPECT_EQ(errorCount(ePackNullDataFile), 1);
    EXPECT_EQ(fromNothing.openMember("./a.txt", kMivoFileRead), nullptr);
}

// The dot at the start of the base name must not be taken for the start of an extension; .phd and
// .pdt are added to the whole name.
TEST_F(PackTest, BaseNameWithLeadingDot)
{
    writeTestPack("./dotted", {{"a.txt", "abc"}});
    EXPECT_TRUE(std::filesystem::exists("dotted.phd"));
    mivoPackFile pack("./dotted", false);
    EXPECT_EQ(readMember(pack, "./a.txt"), "abc");
}

// The unpacked member's modes, starting from a member holding "hello".
TEST_F(PackTest, UnpackedMemberModes)
{
    struct Case
    {
        int32_t mode;
        const char* written;
        const char* content;
        int refused;
    };
    const Case cases[] = {
        {kMivoFileWrite, "XY", "XY", 0}, // a new content, not appended to the old
        {kMivoFileAppend, "XY", "helloXY", 0},    {kMivoFileReadAppend, "XY", "helloXY", 0},
        {kMivoFileReadWrite, "XY", "helloXY", 0}, {kMivoFileRead, "XY", "hello", 1},
    };
    writeTestPack("u", {{"m.txt", "hello"}});
    mivoPackFile* pack = new mivoPackFile("u", false);
    for (const Case& c : cases)
    {
        // Errors from earlier cases are still counted, so each case compares against the number
        // before it.
        const int refused = errorCount(eMivoCantWriteFile);
        mivoUnpackedMemFile* member = static_cast<mivoUnpackedMemFile*>(pack->openMember("./m.txt", kMivoFileWrite));
        ASSERT_NE(member, nullptr);
        member->setMode(c.mode);
        member->setMode(c.mode); // reported, and the same mode again
        member->write(c.written, 2);
        // Reading starts from the first byte again, wherever the write left the position.
        member->setReadPosition(0);
        EXPECT_EQ(mivoReadAll(*member, 333), c.content) << c.mode;
        EXPECT_EQ(errorCount(eMivoCantWriteFile) - refused, c.refused) << c.mode;
        member->release();
        // Released members go back to the pack; start again from "hello".
        EXPECT_EQ(readMember(*pack, "./m.txt"), c.content) << c.mode;
        // Each case changes the stored member, so it is replaced with "hello" before the next one
        // starts.
        mivoMemFile hello(kMivoFileReadWrite, 100);
        hello.write("hello", 5);
        pack->addFile("./m.txt", hello);
    }
    // The mode can be set once per opened member. Each of the five cases sets it twice, giving
    // five reports.
    EXPECT_EQ(errorCount(ePackMemFileResetModeSecondCall), 5);
    pack->release();

    // A member without a pack has nowhere to return its content. The missing parent is reported,
    // and releasing the member must still work.
    mivoUnpackedMemFile* orphan = new mivoUnpackedMemFile(kMivoFileWrite, nullptr, "./o.txt", 10);
    EXPECT_EQ(errorCount(ePackMemFileParentNull), 1);
    orphan->release();
}
} // namespace
