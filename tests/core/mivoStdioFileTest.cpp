/*
 * Checks a file layer modelled on C stdio: opening by mode letters, reading, writing, seeking,
 * telling, pushing back and whole-file reads, for loose files as well as files in a mounted pack.
 * Text mode turns CR LF into LF while reading, but positions go on counting the bytes of the file,
 * so the tests check the delivered text and the position together. Most tests walk a table. In the
 * seek table each row starts where the one before it ended, so the order of its rows matters.
 */
#include "core/mivoStdioFile.h"

#include "core/mivoErrorCode.h"
#include "core/mivoFileSystem.h"
#include "tests/support/mivoTestDirectory.h"
#include "tests/support/mivoTestPack.h"

namespace
{
using StdioFileTest = mivoTestFixture;

// Reads up to count bytes in one call.
std::string readSome(mivoStdioFile* file, size_t count)
{
    // The string is first made large enough to serve as the buffer, then cut to what arrived. With
    // an item size of 1 the returned item count is a byte count.
    std::string bytes(count, '\0');
    bytes.resize(stdioRead(bytes.data(), 1, count, file));
    return bytes;
}

TEST_F(StdioFileTest, TextModeFoldsLineEnds)
{
    struct Case
    {
        std::string content;
        const char* modeLetters;
        size_t count;
        std::string delivered;
        uint32_t positionAfter;
    };
    // The position counts bytes taken from the file, not characters delivered. For the three line
    // ends, the first 3 bytes end in a CR, which takes in the next LF: 4 bytes make 2 characters.
    // One more character is still wanted and costs another 2 bytes, so the position is 6. In
    // "x\r\r\ny" only the second CR is followed by an LF, so the first one stays.
    const Case cases[] = {
        {"a\r\nb", "r", 4, "a\nb", 4},
        {"a\r\nb", "rb", 4, "a\r\nb", 4},
        // The trailing CR looks at the next byte: an LF joins it...
        {"a\r\nb", "r", 2, "a\n", 3},
        {"ab\r\ncd", "rt", 3, "ab\n", 4},
        // ...anything else is left for the next read, and the end keeps it.
        {"a\rb", "r", 2, "a\r", 2},
        {"a\r", "r", 2, "a\r", 2},
        {"a\r", "r", 5, "a\r", 2},
        // Folding shortens the text, so the rest is read to fill it.
        {"\r\n\r\n\r\nxyz", "r", 3, "\n\n\n", 6},
        {"x\r\r\ny", "r", 5, "x\r\ny", 5},
        {"\n\r\r", "r", 9, "\n\r\r", 3},
        {"", "r", 4, "", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::PrintToString(c.content) + " " + c.modeLetters);
        writeFile("text.txt", c.content);
        mivoStdioFile* file = stdioOpen("text.txt", c.modeLetters);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(readSome(file, c.count), c.delivered);
        EXPECT_EQ(stdioTell(file), c.positionAfter);
        EXPECT_EQ(stdioClose(file), 0);
    }

    // A CR left behind is read again at the start of the next read.
    writeFile("text.txt", "a\rb\r\n");
    mivoStdioFile* file = stdioOpen("./text.txt", "r");
    EXPECT_EQ(readSome(file, 2), "a\r");
    EXPECT_EQ(readSome(file, 10), "b\n");
    // At the end a read delivers nothing.
    EXPECT_EQ(readSome(file, 10), "");
    stdioClose(file);
}

TEST_F(StdioFileTest, ModeLetters)
{
    struct Case
    {
        const char* letters;
        int32_t mode; // -1: refused
        bool textMode;
        std::string contentAfterOpen;
    };
    // Without a "b" the file is in text mode, whether or not there is a "t". A "+", or "r"
    // together with "w", selects kMivoFileReadAppend, which keeps the old content.
    const Case cases[] = {
        {"r", kMivoFileRead, true, "old"},
        {"rb", kMivoFileRead, false, "old"},
        {"rt", kMivoFileRead, true, "old"},
        {"w", kMivoFileWrite, true, ""},
        {"wb", kMivoFileWrite, false, ""},
        {"ab", kMivoFileWrite, false, ""},
        {"r+", kMivoFileReadAppend, true, "old"},
        {"w+b", kMivoFileReadAppend, false, "old"},
        {"a+", kMivoFileReadAppend, true, "old"},
        {"rw", kMivoFileReadAppend, true, "old"},
        {"", -1, true, "old"},
        {"xyz", -1, true, "old"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.letters);
        // Some modes empty the file on opening, so each row needs the old content put back.
        writeFile("f.txt", "old");
        mivoStdioFile* file = stdioOpen("f.txt", c.letters);
        if (c.mode < 0)
            EXPECT_EQ(file, nullptr);
        else
        {
            ASSERT_NE(file, nullptr);
            // The file keeps the normalised path, not the text it was opened with.
            EXPECT_STREQ(file->path, "./f.txt");
            EXPECT_EQ(file->mode, c.mode);
            EXPECT_EQ(file->textMode, c.textMode);
            EXPECT_EQ(file->lastWasWrite, c.mode != kMivoFileRead);
            stdioClose(file);
        }
        // Nothing was written, so any change comes from opening alone. The refused letters are
        // checked too and must leave the file as it was.
        EXPECT_EQ(readFile("f.txt"), c.contentAfterOpen);
    }
    // One report for each of the two rows with mode -1.
    EXPECT_EQ(errorCount(eMivoStdioBadFileMode), 2);

    EXPECT_EQ(stdioOpen("missing.txt", "rb"), nullptr);
    EXPECT_EQ(logCount("file not found: ./missing.txt"), 1);

    // The image loaders' order of arguments does the same.
    mivoStdioFile* file = stdioOpenModeFirst("rb", "f.txt");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(readSome(file, 10), "old");
    stdioClose(file);
}

TEST_F(StdioFileTest, SeekTellAndUnget)
{
    writeFile("ten.bin", "0123456789");
    mivoStdioFile* file = stdioOpen("ten.bin", "rb");
    ASSERT_NE(file, nullptr);
    // At position 0 there is nothing to step back over.
    EXPECT_EQ(stdioUngetc(file, 'x'), -1);
    struct Case
    {
        int64_t offset;
        int origin;
        uint32_t position;
    };
    // Origin 0 is the start, 1 the current position and 2 the end. The rows build on each other:
    // 10 - 4 = 6, then 3, 3 + 2 = 5 and 5 - 1 = 4. The unknown origin 7 leaves the position at 4
    // and still returns 0.
    const Case cases[] = {{0, 2, 10}, {-4, 2, 6}, {3, 0, 3}, {2, 1, 5}, {-1, 1, 4}, {99, 7, 4}, {0, 0, 0}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(stdioSeek(file, c.offset, c.origin), 0);
        EXPECT_EQ(stdioTell(file), c.position) << c.offset << " from " << c.origin;
    }

    EXPECT_EQ(readSome(file, 3), "012");
    // The call returns the character it was given but only moves the position back by one. The
    // next read therefore starts with the file's own "2", not with "x".
    EXPECT_EQ(stdioUngetc(file, 'x'), 'x');
    EXPECT_EQ(stdioTell(file), 2u);
    EXPECT_EQ(readSome(file, 2), "23");

    // Past the end is reported by the file and reads nothing.
    stdioSeek(file, 5, 2);
    EXPECT_EQ(errorCount(eMivoSetPositionExceedFileSize), 1);
    EXPECT_EQ(readSome(file, 4), "");
    stdioClose(file);
}

TEST_F(StdioFileTest, WritesAndTheirPosition)
{
    writeFile("log.txt", "head ");
    mivoStdioFile* file = stdioOpen("log.txt", "a+b");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(stdioWrite("line\r\n", 1, 6, file), 6u);
    // The result counts whole items, here two of 4 bytes each, and not bytes.
    EXPECT_EQ(stdioWrite("abcdefgh", 4, 2, file), 2u);
    EXPECT_EQ(stdioWrite("abc", 0, 3, file), 0u);
    // After a write, tell answers the write position even after a seek.
    stdioSeek(file, 0, 0);
    // The write position is the 5 bytes already there plus 6 and 8 written. The seek shows only in
    // the next read, which starts at 0 and makes tell follow the read position again.
    EXPECT_EQ(stdioTell(file), 19u);
    EXPECT_EQ(readSome(file, 4), "head");
    EXPECT_EQ(stdioTell(file), 4u);
    stdioClose(file);
    EXPECT_EQ(readFile("log.txt"), "head line\r\nabcdefgh");
}

TEST_F(StdioFileTest, NullFileIsRefused)
{
    char buffer[4];
    // Each call answers with its own neutral value. Seek returns 0 as it does on success, so only
    // the reported error tells the difference.
    EXPECT_EQ(stdioRead(buffer, 1, 4, nullptr), 0u);
    EXPECT_EQ(stdioWrite(buffer, 1, 4, nullptr), 0u);
    EXPECT_EQ(stdioTell(nullptr), 0u);
    EXPECT_EQ(stdioSeek(nullptr, 0, 0), 0);
    EXPECT_EQ(stdioUngetc(nullptr, 'a'), -1);
    // One report for each of the five calls above. The close comes after this count, so only its
    // result is checked.
    EXPECT_EQ(errorCount(eMivoStdioNullFilePointer), 5);
    EXPECT_EQ(stdioClose(nullptr), -1);
}

TEST_F(StdioFileTest, ReadsGoThroughTheMount)
{
    mivoTestMounts unmountAfter;
    unmountAfter(mountTestPack({{"scripts/scene.pa", "createNode a;\r\nsetAttr b;\r\n"}}));
    // The backslash path has to find the pack's entry, which is written with a slash, and text
    // mode has to fold line ends from a pack just as it does from the disk.
    mivoStdioFile* file = stdioOpen("scripts\\scene.pa", "r");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(readSome(file, 100), "createNode a;\nsetAttr b;\n");
    stdioClose(file);
    EXPECT_EQ(logText(), "");
}

// A whole-file read takes a file up to its bound; a larger one, on the disk
// or in a mounted pack, is refused before it is read, with an error naming
// the file and its reader.
TEST_F(StdioFileTest, AWholeFilePastItsBoundIsRefusedUnread)
{
    mivoTestMounts unmountAfter;
    unmountAfter(mountTestPack({{"packed/ten.txt", "0123456789"}}));
    writeFile("loose/ten.txt", "0123456789");
    struct Case
    {
        const char* path;
        uint32_t bound;
        const char* reader;
        mivoWholeFile result;
        const char* error;
    };
    // The bound is inclusive: 10 bytes pass a bound of 10 and fail one of 9. With an empty reader
    // the message leaves out its "of ..." part. A null error means that nothing may be logged.
    const Case cases[] = {
        {"loose/ten.txt", 10, "", mivoWholeFile::read, nullptr},
        {"packed/ten.txt", 10, "", mivoWholeFile::read, nullptr},
        {"loose/ten.txt", 9, "node title", mivoWholeFile::tooLarge,
         "ERROR: settings file loose/ten.txt of node title refused: its 10 bytes pass the 9 bytes a settings file may "
         "have"},
        {"packed/ten.txt", 9, "", mivoWholeFile::tooLarge,
         "ERROR: settings file packed/ten.txt refused: its 10 bytes pass the 9 bytes a settings file may have"},
        {"missing.txt", 9, "", mivoWholeFile::notOpened, "ERROR: file not found"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.path) + " within " + std::to_string(c.bound));
        clearLog();
        // The old text shows that a failed read clears the output as well.
        std::string bytes = "old";
        EXPECT_EQ(stdioReadWholeFile(c.path, bytes, {c.bound, "settings file", c.reader}), c.result);
        EXPECT_EQ(bytes, c.result == mivoWholeFile::read ? "0123456789" : "");
        // The first count rules out extra errors, and the one below checks that the single error
        // is the expected one.
        EXPECT_EQ(logCount("ERROR: "), c.error ? 1 : 0) << logText();
        if (c.error)
        {
            EXPECT_EQ(logCount(c.error), 1) << logText();
        }
    }
}
} // namespace
