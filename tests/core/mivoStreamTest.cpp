/*
 * Writes and reads small files through the engine's own streams and compares the result with what
 * lies on disk, in a mounted pack or in the error counts. Tests share nothing but the fixture,
 * whose helpers make the files and report the logged errors. Where written text is read back, the
 * output stream is closed first, by the end of its scope or by close().
 */
#include "core/mivoStream.h"

#include "core/mivoErrorCode.h"
#include "core/mivoFileSystem.h"
#include "core/mivoStdFile.h"
#include "tests/support/mivoTestDirectory.h"
#include "tests/support/mivoTestPack.h"

#include <filesystem>
#include <iterator>
#include <string>

namespace
{
using StreamTest = mivoTestFixture;

TEST_F(StreamTest, TextRoundTrip)
{
    {
        // The text is read back as values.txt, so "sub/.." has to cancel out on the way to the
        // disk.
        mivoOutputStream out("sub/../values.txt");
        ASSERT_TRUE(out.isOpen());
        out << "width " << 1280 << '\n' << "scale " << 2.5f << '\n';
        EXPECT_TRUE(out.good());
    }
    EXPECT_EQ(readFile("values.txt"), "width 1280\nscale 2.5\n");

    mivoInputStream in("values.txt");
    ASSERT_TRUE(in.isOpen());
    std::string key, other;
    int width = 0;
    float scale = 0;
    in >> key >> width >> other >> scale;
    EXPECT_EQ(key, "width");
    EXPECT_EQ(width, 1280);
    EXPECT_EQ(scale, 2.5f);
    in >> key;
    EXPECT_TRUE(in.eof());
}

TEST_F(StreamTest, EveryByteValueIsData)
{
    std::string bytes;
    // Counting down puts 0xFF first. As a signed char it equals the end-of-file value -1, so a
    // buffer that returned it unconverted would end before the first character.
    for (int value = 255; value >= 0; --value)
        bytes += static_cast<char>(value);
    writeFile("bytes.bin", bytes);

    mivoInputStream in("bytes.bin");
    const std::string chars{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(chars, bytes);

    mivoInputStream again("bytes.bin");
    std::string block(300, '\0');
    again.read(block.data(), 300);
    EXPECT_EQ(again.gcount(), 256);
    EXPECT_EQ(block.substr(0, 256), bytes);
}

TEST_F(StreamTest, CannotBePositioned)
{
    writeFile("a.txt", "abc");
    mivoInputStream in("a.txt");
    in.seekg(1);
    EXPECT_TRUE(in.fail());
    EXPECT_EQ(errorCount(eMivoStreamUnsupported), 1);

    mivoOutputStream out("b.txt");
    out.seekp(0, std::ios_base::end);
    EXPECT_TRUE(out.fail());
    // The count adds up over the test: one for seekg(), one for seekp().
    EXPECT_EQ(errorCount(eMivoStreamUnsupported), 2);
}

TEST_F(StreamTest, OutputUnderTheMountIsAMember)
{
    // A pack that can grow, as the authoring tools mount it.
    writeTestPack("authoring", {});
    mivoTestMounts unmountAfter;
    unmountAfter(mountPack("./", new mivoStdFile("./authoring.phd", kMivoFileReadAppend),
                           new mivoStdFile("./authoring.pdt", kMivoFileReadAppend)));
    {
        mivoOutputStream out("x.txt");
        out << "member text";
    }
    // No plain file may appear, since the text went into the pack; "./x.txt" then finds the same
    // member.
    EXPECT_FALSE(std::filesystem::exists("x.txt"));
    mivoInputStream in("./x.txt");
    std::string word;
    std::getline(in, word);
    EXPECT_EQ(word, "member text");
    EXPECT_EQ(logText(), "");
    in.close();
}

TEST_F(StreamTest, ClosingAndFailedOpens)
{
    writeFile("a.txt", "abc");
    mivoInputStream in("a.txt");
    in.close();
    in.close();
    EXPECT_EQ(errorCount(eMivoInvalidHandle), 0);
    EXPECT_FALSE(in.isOpen());
    // The second close() raised nothing, but asking a closed stream whether it is open counts as
    // one invalid handle.
    EXPECT_EQ(errorCount(eMivoInvalidHandle), 1);

    // A failed open gives a stream that fails at its first use.
    mivoInputStream missing("missing.txt");
    EXPECT_FALSE(missing.isOpen());
    EXPECT_EQ(missing.get(), std::char_traits<char>::eof());
    EXPECT_TRUE(missing.eof());

    // The plain stream opens the path as given, in any mode.
    mivoStream appended("./a.txt", kMivoFileAppend);
    appended << "def";
    appended.close();
    EXPECT_EQ(readFile("a.txt"), "abcdef");
}
} // namespace
