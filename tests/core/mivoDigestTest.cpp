/*
 * Checks MD5 digests of memory, strings and files, and the hex text, parsing and ordering of the
 * type that holds them. Expected values are fixed strings or the output of the md5sum program,
 * which passes through engineTextFromMd5sum because the engine writes its hex text in another byte
 * order. The file test writes its data, digests it once from memory and once through a handle, and
 * holds the results against md5sum, so it needs a shell that can run that command.
 */
#include "core/mivoDigest.h"

#include "core/mivoFileSystem.h"
#include "core/mivoStdFile.h"
#include "tests/support/mivoTestDirectory.h"

#include <cstdio>
#include <random>
#include <vector>

namespace
{
// md5sum prints the digest bytes in order; the engine prints each
// little-endian word most significant digit first.
std::string engineTextFromMd5sum(const std::string& standardHex)
{
    std::string text;
    // Each word covers eight digits, taken two at a time from its last byte to its first: 0cc175b9
    // becomes b975c10c.
    for (int word = 0; word < 4; ++word)
        for (int byte = 3; byte >= 0; --byte)
            text += standardHex.substr(word * 8 + byte * 2, 2);
    return text;
}

std::string digestText(const std::string& bytes)
{
    mivoDigest digest;
    md5Digest(bytes.data(), static_cast<int>(bytes.size()), digest);
    return digest.toHexString();
}

TEST(DigestTest, TextOfTheWorkedExamples)
{
    EXPECT_EQ(digestText(""), "d98c1dd404b2008f980980e97e42f8ec");
    EXPECT_EQ(digestText("abc"), "98500190b04fd23c7d3f96d6727fe128");
}

// Inputs of 1, 14 and 26 bytes fit one 64-byte block together with their padding; those of 62 and
// 80 bytes need two.
TEST(DigestTest, ReferenceSuiteInEngineText)
{
    struct Case
    {
        std::string input;
        const char* md5sumHex;
    };
    const Case cases[] = {
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(digestText(c.input), engineTextFromMd5sum(c.md5sumHex)) << c.input;
}

// Files across the padding boundaries (55/56 bytes: one or two final blocks),
// across the streamed digest's reading pieces (256 KiB) and a large one, read
// whole through the disk file object and streamed through a handle, against
// md5sum.
using DigestFileTest = mivoTestFixture;

TEST_F(DigestFileTest, FileContentsMatchMd5sum)
{
    std::mt19937 random(7);
    // MD5 padding takes at least 9 bytes: 55 + 9 fills one block of 64, 56 + 9 spills into a
    // second, and 119 and 120 do the same one block later. 524353 is two pieces of 262144 plus 65
    // bytes.
    for (size_t length : {0u, 55u, 56u, 63u, 64u, 65u, 119u, 120u, 262143u, 262144u, 524353u, 3000017u})
    {
        std::string bytes(length, '\0');
        for (char& c : bytes)
            c = static_cast<char>(random());
        writeFile("data.bin", bytes);

        mivoStdFile* file = new mivoStdFile("./data.bin", kMivoFileRead);
        std::vector<char> content(file->size());
        ASSERT_EQ(file->read(content.data(), file->size()), length);
        file->release();
        mivoDigest digest;
        md5Digest(content.data(), static_cast<int>(content.size()), digest);

        std::FILE* pipe = popen("md5sum data.bin", "r");
        ASSERT_NE(pipe, nullptr);
        // The 33rd char stays 0 and ends the string, since fread adds no terminator.
        char hex[33] = {};
        ASSERT_EQ(std::fread(hex, 1, 32, pipe), 32u);
        pclose(pipe);
        EXPECT_EQ(digest.toHexString(), engineTextFromMd5sum(hex)) << length;

        // The streamed path gets a file object of its own, which the test hands to the file system
        // and gives up by closing the handle.
        const mivoHandle handle = mivoFileSystemInternal::instance().registerFile(
            new mivoStdFile("./data.bin", kMivoFileRead), kMivoNoHandle);
        mivoDigest streamed;
        md5DigestOfFile(handle, streamed);
        closeFile(handle);
        EXPECT_EQ(streamed, digest) << length;
    }
}

TEST(DigestTest, TextRoundTripsAndParsesEitherCase)
{
    mivoDigest digest;
    // Words whose high digits are 0 keep their leading zeros.
    const uint32_t words[4] = {0x00000001u, 0x00abcdefu, 0x80000000u, 0x0000ffffu};
    for (int i = 0; i < 4; ++i)
        digest.setWord(i, words[i]);
    const std::string text = digest.toHexString();
    EXPECT_EQ(text, "0000000100abcdef800000000000ffff");

    mivoDigest parsed;
    parsed.fromHexString(text);
    EXPECT_TRUE(parsed.equals(digest));

    std::string upper = digestText("abc");
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // parsed still holds the earlier digest, so this also shows that parsing replaces old
    // contents.
    parsed.fromHexString(upper);
    EXPECT_EQ(parsed.toHexString(), digestText("abc"));
}

TEST(DigestTest, MalformedTextGivesZeroWords)
{
    struct Case
    {
        std::string text;
        const char* expected;
    };
    const std::string good = "98500190b04fd23c7d3f96d6727fe128";
    const Case cases[] = {
        {good.substr(0, 31), "00000000000000000000000000000000"},
        {good + "0", "00000000000000000000000000000000"},
        {"", "00000000000000000000000000000000"},
        {"98500190zzzzzzzz7d3f96d6727fe128", "98500190000000007d3f96d6727fe128"},
    };
    for (const Case& c : cases)
    {
        mivoDigest digest;
        // Word 1 starts out nonzero, so a zero there afterwards was written by the parser. A wrong
        // length clears all four words; a bad digit clears just the word it stands in.
        digest.setWord(1, 0x12345678);
        digest.fromHexString(c.text);
        EXPECT_EQ(digest.toHexString(), c.expected) << c.text;
    }
}

TEST(DigestTest, OrderIsUnsignedByteOrder)
{
    mivoDigest low, high;
    low.clear();
    high.clear();
    // As signed chars 0x80 would be -128 and sort before 0x7f.
    low.bytes[0] = 0x7f;
    high.bytes[0] = 0x80;
    EXPECT_TRUE(low.lessThan(high));
    EXPECT_FALSE(high.lessThan(low));
    EXPECT_FALSE(low.lessThan(low));
    EXPECT_TRUE(low.differs(high));

    // The first differing byte decides, whatever follows.
    high.bytes[0] = 0x7f;
    high.bytes[1] = 1;
    low.bytes[15] = 0xff;
    EXPECT_TRUE(low.lessThan(high));

    mivoDigest copy;
    copy.assign(low);
    EXPECT_TRUE(copy.equals(low));
}

TEST(DigestTest, DigestOfStringIsDigestOfItsCharacters)
{
    // digestText hashes size() bytes, so equality shows that the string's terminating zero is not
    // hashed.
    const mivoDigest digest = md5DigestOfString("textures/1Dnoise.jpg");
    EXPECT_EQ(digest.toHexString(), digestText("textures/1Dnoise.jpg"));
    EXPECT_EQ(md5DigestOfString("").toHexString(), "d98c1dd404b2008f980980e97e42f8ec");
}
} // namespace
