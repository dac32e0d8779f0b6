/*
 * Checks how DDS pictures are read, saved and exported, working on real files in the test's
 * directory. The reading tests join a hand-made header to a body of known bytes, load it with
 * createDDSImage and compare levelData with what the header promises, while refusals are read back
 * from the log. The export tests put a recorder in place of the tool runner and compare the
 * command lines it would have run. The recorder and its list outlive a single test, so the fixture
 * resets both after each one.
 */
#include "media/mivoDDSImage.h"

#include "media/mivoTGAImage.h"
#include "media/mivoTextureToolRunner.h"
#include "tests/support/mivoHandMadeDds.h"
#include "tests/support/mivoMediaFixture.h"
#include "tests/support/mivoTestDirectory.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The runner is a plain function with no argument for a context, so the lines it records need a
// place that both it and the tests can reach. The list is built at the first call and lasts until
// the program ends.
std::vector<std::string>& recorded()
{
    static std::vector<std::string> s_lines;
    return s_lines;
}

class mivoDDSImageTest : public mivoTestFixture
{
protected:
    void TearDown() override
    {
        // Without this the recorder would stay installed for the next test, and
        // ExportWithoutTheToolsFailsCleanly, which sets no runner, would record command lines
        // instead of meeting the missing tools.
        setTextureToolRunner(nullptr);
        // The tests check the exact size of the list, so each must begin with an empty one.
        recorded().clear();
    }
};

// Reads four bytes as a little-endian number, from the highest byte down: 07 10 02 00 gives
// 0x00021007. The cast to uint8_t keeps a byte such as 0xFF from being sign-extended over the
// bytes already gathered. All four bytes from offset on must exist, so the caller checks the size
// of the file first.
uint32_t wordAt(const std::string& bytes, size_t offset)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | uint8_t(bytes[offset + i]);
    return value;
}

// Every byte of the data numbered, so misplaced levels show.
std::string numbered(size_t size)
{
    std::string data(size, '\0');
    // i * 7 alone would repeat every 256 bytes, and a level read 256 bytes off would look right.
    // The added i / 251 breaks that: byte 0 is 0, but byte 256 is 1792 + 1, which is kept as 1.
    for (size_t i = 0; i < size; ++i)
        data[i] = char(i * 7 + i / 251);
    return data;
}

// Starts no program and reports success, so an export carries on as if the tool had run. The
// brackets keep the borders between arguments visible: one argument holding a space cannot be
// mistaken for two.
bool recordingRunner(const char* directory, const char* exeName, const std::vector<std::string>& arguments)
{
    std::string line = std::string(directory) + exeName;
    for (const std::string& argument : arguments)
        line += " [" + argument + "]";
    recorded().push_back(line);
    return true;
}

// A chain counts only when it is complete. 256 x 256 has 9 levels down to 1 x 1, so a count of 9
// keeps them all: 32768 + 8192 + 2048 + 512 + 128 + 32 + 8 + 8 + 8 = 43704 bytes, the last levels
// still costing a whole block each. A count of 5, or of 0, keeps level 0 alone, which is 64 x 64
// blocks of 8 bytes = 32768.
TEST_F(mivoDDSImageTest, MipCountDecidesTheChainAndFormatsFollowTheTable)
{
    struct Case
    {
        uint32_t width, height, mipCount, fourCC, bitCount;
        int32_t format, components, levels;
        size_t bytes;
    };
    const Case cases[] = {
        {256, 256, 9, 0x31545844, 0, COMPRESSED_DXT1, 3, 9, 43704},
        {256, 256, 5, 0x31545844, 0, COMPRESSED_DXT1, 3, 1, 32768},
        {256, 256, 0, 0x31545844, 0, COMPRESSED_DXT1, 3, 1, 32768},
        {8, 8, 0, 0x33545844, 0, COMPRESSED_DXT3, 4, 1, 64},
        {8, 8, 4, 0x35545844, 0, COMPRESSED_DXT5, 4, 4, 64 + 16 + 16 + 16},
        {1, 1, 1, 0, 24, UNCOMPRESSED_BYTES, 3, 1, 3},
        {4, 2, 0, 0, 8, UNCOMPRESSED_BYTES, 1, 1, 8},
        {4, 2, 0, 0, 32, UNCOMPRESSED_BYTES, 4, 1, 32},
        {2, 2, 0, 116, 0, UNCOMPRESSED_FLOAT32, 4, 1, 64},
        {2, 2, 0, 114, 0, UNCOMPRESSED_FLOAT32, 1, 1, 16},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.fourCC) + " " + std::to_string(c.mipCount));
        // The 100 bytes too many must neither be refused nor end up in the image: its size comes
        // from the header, not from the length of the file.
        const std::string data = numbered(c.bytes + 100);
        writeFile("in.dds", mivoDdsHeader(c.width, c.height, c.mipCount, c.fourCC, c.bitCount) + data);
        ImagePtr image(createDDSImage("in.dds"));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->typeName(), "DDS");
        EXPECT_EQ(image->format(), c.format);
        EXPECT_EQ(image->componentCount(), c.components);
        EXPECT_EQ(image->levelCount(), c.levels);
        // Stops the test on a wrong size, because the next check reads c.bytes bytes from the
        // image and would run past a smaller one.
        ASSERT_EQ(image->dataSize(), c.bytes);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(image->levelData(0, 0)), c.bytes), data.substr(0, c.bytes));
    }
}

// Half floats (FourCC 113 and 111) and 16-bit integers (36) take two bytes a
// component in the file, and become the floats the image keeps: a file of
// its own size loads, levels and faces included.
TEST_F(mivoDDSImageTest, SixteenBitComponentsAreReadAtTwoBytesAndWidenedToFloats)
{
    struct Half
    {
        uint16_t bits;
        float value;
    };
    // The values sit at the edges of the format: 0x0001 and 0x03FF are the smallest and largest
    // subnormals, 0x0400 the smallest normal number, 0x7BFF the largest finite one. 0x3555 traces
    // as exponent 13 - 15 = -2 and fraction 341 / 1024, so 1.3330078125 / 4 = 0.333251953125.
    // There are sixteen because the first case is 2 x 2 texels of four components.
    const Half halves[] = {
        {0x3C00, 1.0f},       {0xC000, -2.0f},           {0x3800, 0.5f},
        {0x7BFF, 65504.0f},   {0x0001, 0x1p-24f},        {0x8000, -0.0f},
        {0x7C00, INFINITY},   {0xFC00, -INFINITY},       {0x0400, 0x1p-14f},
        {0x03FF, 0x3FFp-24f}, {0x3555, 0.333251953125f}, {0x4248, 3.140625f},
        {0x5640, 100.0f},     {0xBC00, -1.0f},           {0x0000, 0.0f},
        {0x4900, 10.0f},
    };
    // Stores each value low byte first, as the file does: 0x3C00 becomes 00 3C.
    const auto components = [](const std::vector<uint16_t>& values)
    {
        std::string bytes;
        for (const uint16_t value : values)
            bytes += {char(value & 0xFF), char(value >> 8)};
        return bytes;
    };
    std::vector<uint16_t> halfBits;
    std::vector<float> halfValues;
    for (const Half& half : halves)
    {
        halfBits.push_back(half.bits);
        halfValues.push_back(half.value);
    }
    // 16-bit integers map 0 to 0.0 and 65535 to 1.0. The results are compared exactly, so the
    // expected values come from one float division; multiplying by a rounded 1 / 65535 could
    // differ in the last bit.
    const std::vector<uint16_t> shorts = {0, 65535, 32768, 1, 255, 256, 4096, 65534};
    std::vector<float> shortValues;
    for (const uint16_t value : shorts)
        shortValues.push_back(float(value) / 65535.0f);

    struct Case
    {
        uint32_t fourCC, width, height, mipCount, caps2;
        int32_t format, components;
        std::vector<uint16_t> stored;
        std::vector<float> expected;
    };
    // The values repeated from the first on, up to count in all.
    const auto upTo = [](auto values, size_t count)
    {
        // Once i passes the first values, the loop copies the ones it appended itself, so the
        // pattern goes on however large count is: 8 shorts grow to 24 as three equal runs. The
        // list must not be empty, or there would be nothing to copy.
        for (size_t i = 0; values.size() < count; ++i)
        {
            const auto value = values[i];
            values.push_back(value);
        }
        return values;
    };
    // 2 x 2 of four components; 4 x 4 of one with its chain of 3 levels
    // (16 + 4 + 1 texels); a cube of 1 x 1 faces of four components.
    const Case cases[] = {
        {113, 2, 2, 0, 0, UNCOMPRESSED_FLOAT16, 4, halfBits, halfValues},
        {111, 4, 4, 3, 0, UNCOMPRESSED_FLOAT16, 1, upTo(halfBits, 21), upTo(halfValues, 21)},
        {36, 2, 1, 0, 0, UNCOMPRESSED_FLOAT32, 4, shorts, shortValues},
        {36, 1, 1, 1, 0xFE00, UNCOMPRESSED_FLOAT32, 4, upTo(shorts, 24), upTo(shortValues, 24)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.fourCC) + ", " + std::to_string(c.width) + " x " + std::to_string(c.height));
        const std::string header = mivoDdsHeader(c.width, c.height, c.mipCount, c.fourCC, 0, c.caps2);
        writeFile("in.dds", header + components(c.stored));
        ImagePtr image(createDDSImage("in.dds"));
        ASSERT_NE(image, nullptr) << logText();
        EXPECT_EQ(image->format(), c.format);
        EXPECT_EQ(image->componentCount(), c.components);
        // Four bytes a component for both formats, as even UNCOMPRESSED_FLOAT16 is kept as 32-bit
        // floats in memory. The 32 bytes of the first case's body become 64.
        ASSERT_EQ(image->dataSize(), 4 * c.expected.size());
        // Levels and faces lie one after another in memory, so a single pointer from the first
        // level walks through all of them.
        const auto* floats = reinterpret_cast<const float*>(image->levelData(0, 0));
        for (size_t i = 0; i < c.expected.size(); ++i)
        {
            EXPECT_EQ(floats[i], c.expected[i]) << "component " << i;
            // -0.0f == 0.0f holds, so the comparison above would miss a lost sign on 0x8000; the
            // sign bit has to be checked by itself.
            EXPECT_EQ(std::signbit(floats[i]), std::signbit(c.expected[i])) << "component " << i;
        }

        // One byte short is refused, counted in the file's own bytes.
        const size_t fileBytes = 2 * c.stored.size();
        // It doesn't matter which byte is dropped, since only the length is judged. For the first
        // case the message must say 32 bytes of texels and 31 in the file, not the 64 the floats
        // would take.
        writeFile("short.dds", header + components(c.stored).substr(1));
        EXPECT_EQ(createDDSImage("short.dds"), nullptr);
        EXPECT_EQ(logCount("picture \"short.dds\" refused: its body is shorter than its header claims: " +
                           std::to_string(fileBytes) + " bytes of texels, " + std::to_string(fileBytes - 1) +
                           " in the file"),
                  1)
            << logText();
        clearLog();
    }
}

// The faces follow one another in the file, each with all its stored levels before the next face
// begins. The first file sets 0xFE00 and the partial one just 0x200, and both must give six faces.
TEST_F(mivoDDSImageTest, CubeMapsReadFaceByFaceAndPartialChainsKeepLevelZero)
{
    // 4 x 4 DXT1: full chain 3 levels of 8 bytes each per face.
    const std::string full = numbered(6 * 24);
    writeFile("cube.dds", mivoDdsHeader(4, 4, 3, 0x31545844, 0, 0xFE00) + full);
    ImagePtr cube(createDDSImage("cube.dds"));
    ASSERT_NE(cube, nullptr);
    ASSERT_EQ(cube->faceCount(), 6);
    ASSERT_EQ(cube->levelCount(), 3);
    // Face 2, level 1 is expected at 2 * 24 + 1 * 8 = byte 56.
    for (int face = 0; face < 6; ++face)
        for (int level = 0; level < 3; ++level)
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(cube->levelData(face, level)), 8),
                      full.substr(face * 24 + level * 8, 8));

    // A partial chain (2 of 3) loads level 0 of each face only; each face
    // still stores its two levels, so face f starts at f * 16.
    writeFile("partial.dds", mivoDdsHeader(4, 4, 2, 0x31545844, 0, 0x200) + full.substr(0, 6 * 16));
    ImagePtr partial(createDDSImage("partial.dds"));
    ASSERT_NE(partial, nullptr);
    EXPECT_EQ(partial->faceCount(), 6);
    EXPECT_EQ(partial->levelCount(), 1);
    // The step is the 16 bytes a face stores, not the 8 it loads: face 3 starts at byte 48, and a
    // reader stepping by what it keeps would take byte 24, the middle of face 1.
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(partial->levelData(face, 0)), 8),
                  full.substr(face * 16, 8));

    // The same file cut inside its last face's first level is refused.
    writeFile("partialshort.dds", mivoDdsHeader(4, 4, 2, 0x31545844, 0, 0x200) + full.substr(0, 5 * 16 + 7));
    // The body holds 87 bytes, while level 0 of the last face covers bytes 80 to 87 and so needs
    // 88.
    EXPECT_EQ(createDDSImage("partialshort.dds"), nullptr);
}

TEST_F(mivoDDSImageTest, BrokenFilesAreRefused)
{
    // The sizes are chosen so that different checks do the refusing. volume.dds has sides of
    // exactly 16384, which pass, so its byte cost alone stops it. toolarge.dds needs 16384 * 16384
    // * 16 = 2^32 bytes, which would wrap to 0 in 32-bit arithmetic and look affordable. In
    // overflow.dds the product of the sides alone passes 64 bits, so the sides must be judged
    // before that product is relied on.
    struct Case
    {
        const char* name;
        std::string bytes;
        // The part of the log line to look for. Where a cost is given the text stops before the
        // figure, so these cases don't depend on how it is added up.
        const char* message;
    };
    // Each refused with its own cause, named with the file: a short body is
    // no "not a DDS file".
    const Case cases[] = {
        {"bits16.dds", mivoDdsHeader(2, 2, 0, 0, 16) + numbered(8),
         "picture \"bits16.dds\" refused: usupported DDS format (FourCC 0, 16 bits a texel)"},
        {"short.dds", mivoDdsHeader(64, 64, 0, 0x31545844, 0) + numbered(100),
         "picture \"short.dds\" refused: its body is shorter than its header claims: 2048 bytes of texels, 100 in "
         "the file"},
        {"huge.dds", mivoDdsHeader(0x40000000, 0x40000000, 0, 0, 32) + numbered(16),
         "picture \"huge.dds\" refused: its 1073741824 x 1073741824 texels pass the largest side"},
        {"volume.dds", mivoDdsHeader(16384, 16384, 0, 116, 0, 0, 16384) + numbered(16),
         "picture \"volume.dds\" refused: its 16384 x 16384 x 16384 texels of 16 bytes would cost"},
        {"cubeshort.dds", mivoDdsHeader(4, 4, 0, 0x31545844, 0, 0x200) + numbered(40),
         "picture \"cubeshort.dds\" refused: its body is shorter than its header claims: 48 bytes of texels, 40 in "
         "the file"},
        {"overflow.dds", mivoDdsHeader(0xFFFFFFFF, 0xFFFFFFFF, 0, 116, 0, 0x200, 0xFFFFFFFF) + numbered(16),
         "picture \"overflow.dds\" refused: its 4294967295 x 4294967295 x 4294967295, 6 faces, texels pass the "
         "largest side"},
        {"toolarge.dds", mivoDdsHeader(16384, 16384, 0, 116, 0) + numbered(16),
         "picture \"toolarge.dds\" refused: its 16384 x 16384 texels of 16 bytes would cost"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        writeFile(c.name, c.bytes);
        EXPECT_EQ(createDDSImage(c.name), nullptr);
        EXPECT_EQ(logCount(c.message), 1) << logText();
    }
    // Not a DDS at all ("DDS" and another byte, or too short): silently left
    // for the next loader.
    writeFile("other.dds", "DDSX" + std::string(200, '\0'));
    writeFile("tiny.dds", "DD");
    // Earlier cases have already logged errors, so silence is checked as an unchanged count rather
    // than as zero.
    const int errors = logCount("ERROR");
    EXPECT_EQ(createDDSImage("other.dds"), nullptr);
    EXPECT_EQ(createDDSImage("tiny.dds"), nullptr);
    EXPECT_EQ(logCount("ERROR"), errors);
    // Calling loadImage directly skips the quiet check of createDDSImage. There is no next loader
    // to hand the file to, so the same two bytes now do give an error.
    mivoDDSImage direct("tiny.dds");
    EXPECT_EQ(direct.loadImage(), nullptr);
    EXPECT_EQ(logCount("picture \"tiny.dds\" refused: this is not a DDS file"), 1);
}

// A header side of 0 is read as 1, so 0 x 4 x 0 at 24 bits is a 1 x 4 x 1 picture of 12 bytes.
// Depth isn't held to the largest side of 16384: 2 x 1 x 70000 loads, since it costs just 140000
// bytes.
TEST_F(mivoDDSImageTest, ZeroSidesCountAsOneAndVolumesAreBoundedByTheirBytes)
{
    struct Case
    {
        uint32_t width, height, depth;
        uint32_t bitCount;
        uint32_t width0, height0, depth0; // the sizes level 0 reports
    };
    const Case cases[] = {
        {0, 4, 0, 24, 1, 4, 1},        {4, 0, 0, 24, 4, 1, 1},
        {0, 0, 0, 32, 1, 1, 1},        {128, 128, 256, 8, 128, 128, 256}, // height x depth beyond any one side
        {2, 1, 70000, 8, 2, 1, 70000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " x " + std::to_string(c.depth));
        // Mirrors the rule under test, a zero side counting as one. The first factor is widened to
        // size_t so that the whole product is computed at that width.
        const size_t bytes =
            size_t(std::max(c.width, 1u)) * std::max(c.height, 1u) * std::max(c.depth, 1u) * (c.bitCount / 8);
        const std::string data = numbered(bytes);
        writeFile("in.dds", mivoDdsHeader(c.width, c.height, 0, 0, c.bitCount, 0, c.depth) + data);
        ImagePtr image(createDDSImage("in.dds"));
        ASSERT_NE(image, nullptr) << logText();
        EXPECT_EQ(image->width(), c.width0);
        EXPECT_EQ(image->height(), c.height0);
        EXPECT_EQ(image->depth(), c.depth0);
        ASSERT_EQ(image->dataSize(), bytes);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(image->levelData(0, 0)), bytes), data);

        // One byte short is refused.
        writeFile("short.dds", mivoDdsHeader(c.width, c.height, 0, 0, c.bitCount, 0, c.depth) + data.substr(1));
        EXPECT_EQ(createDDSImage("short.dds"), nullptr);
    }
}

TEST_F(mivoDDSImageTest, UncompressedTexelsFollowTheFileMasks)
{
    // 3 x 2 pictures; every image row is red, green, blue (, alpha).
    const std::string rgb = {'\xff', 0, 0, 10, '\xc8', 30, 1, 2, 3, 40, 50, 60, 0, 0, '\xff', '\xfa', '\x80', 7};
    // The same six colours as rgb with an alpha added to each, so one expected colour order serves
    // both depths.
    const std::string rgba = {'\xff', 0,  0,  '\x80', 10, '\xc8', 30,     '\xff', 1,      2,      3, 0,
                              40,     50, 60, 64,     0,  0,      '\xff', '\xc0', '\xfa', '\x80', 7, 17};
    // A mask applies to the texel read as a little-endian number, so red at 0xFF0000 is the third
    // byte and blue at 0xFF the first.
    const mivoDdsMasks bgrMasks{0xFF0000, 0xFF00, 0xFF, 0};
    // Builds a file body from pixels in red-first order: each entry of order names the source byte
    // that goes to that place. {2, 1, 0} turns FF 00 00 into 00 00 FF, and {3, 0, 1, 2} puts alpha
    // in front.
    const auto texels = [](const std::string& pixels, int size, std::initializer_list<int> order)
    {
        std::string out;
        for (size_t at = 0; at < pixels.size(); at += size_t(size))
            for (const int byte : order)
                out += byte < 0 ? '\0' : pixels[at + size_t(byte)];
        return out;
    };
    // When no mask claims the fourth byte, what the file stores there isn't alpha, and the image
    // must come out fully opaque instead of taking it over.
    std::string opaque = rgba;
    for (size_t at = 3; at < opaque.size(); at += 4)
        opaque[at] = '\xff';

    struct Case
    {
        const char* name;
        std::string file;
        std::string expected;
        int components;
    };
    // Bytes are reordered when each colour mask covers one whole byte of its own. 0xF800 covers
    // five bits, and 0xFF given for both red and green names byte 0 twice, so in those cases the
    // body must come through untouched, including the fourth byte of the 5-6-5 case, which isn't
    // made opaque.
    const Case cases[] = {
        {"ImageMagick, 24 bits", mivoMediaFixture("bgr24.dds"), rgb, 3},
        {"ImageMagick, 32 bits", mivoMediaFixture("bgra32.dds"), rgba, 4},
        {"blue first", mivoDdsHeader(3, 2, 0, 0, 24, 0, 0, bgrMasks) + texels(rgb, 3, {2, 1, 0}), rgb, 3},
        {"red first", mivoDdsHeader(3, 2, 0, 0, 24, 0, 0, {0xFF, 0xFF00, 0xFF0000, 0}) + rgb, rgb, 3},
        {"alpha first",
         mivoDdsHeader(3, 2, 0, 0, 32, 0, 0, {0xFF00, 0xFF0000, 0xFF000000, 0xFF}) + texels(rgba, 4, {3, 0, 1, 2}),
         rgba, 4},
        {"no alpha mask", mivoDdsHeader(3, 2, 0, 0, 32, 0, 0, bgrMasks) + texels(rgba, 4, {2, 1, 0, 3}), opaque, 4},
        // Without masks, or with masks that name no whole bytes, the bytes stay as they are.
        {"no masks", mivoDdsHeader(3, 2, 0, 0, 24) + texels(rgb, 3, {2, 1, 0}), texels(rgb, 3, {2, 1, 0}), 3},
        {"5-6-5 masks", mivoDdsHeader(3, 2, 0, 0, 32, 0, 0, {0xF800, 0x7E0, 0x1F, 0}) + rgba, rgba, 4},
        {"a mask twice", mivoDdsHeader(3, 2, 0, 0, 24, 0, 0, {0xFF, 0xFF, 0xFF0000, 0}) + rgb, rgb, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        writeFile("in.dds", c.file);
        ImagePtr image(createDDSImage("in.dds"));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->format(), UNCOMPRESSED_BYTES);
        EXPECT_EQ(image->componentCount(), c.components);
        EXPECT_EQ(image->width(), 3u);
        EXPECT_EQ(image->height(), 2u);
        ASSERT_EQ(image->dataSize(), c.expected.size());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(image->levelData(0, 0)), image->dataSize()), c.expected);
    }
}

TEST_F(mivoDDSImageTest, SaveWritesRgb8WithItsHeaderAndReadsBack)
{
    mivoDDSImage image("out.dds");
    // 64 x 32 with its chain is 7 levels and 2731 texels, so 8193 bytes. The width decides the
    // count: the height reaches 1 a level earlier and stays there.
    image.allocate(64, 32, 1, 3, UNCOMPRESSED_BYTES, true, 1);
    ASSERT_EQ(image.levelCount(), 7);
    for (size_t i = 0; i < image.dataSize(); ++i)
        image.levelData(0, 0)[i] = uint8_t(i * 3);
    image.saveImage();
    const std::string bytes = readFile("out.dds");
    // The texels start at byte 128, after the four-byte magic and the 124-byte header. The offsets
    // checked below count from the start of the file, magic included.
    ASSERT_EQ(bytes.size(), 128 + image.dataSize());
    EXPECT_EQ(wordAt(bytes, 8), 0x21007u);
    EXPECT_EQ(wordAt(bytes, 28), 7u);
    EXPECT_EQ(wordAt(bytes, 88), 24u);
    // Texels go out blue first, as the masks say; they read back red first.
    EXPECT_EQ(wordAt(bytes, 92), 0x00FF0000u);
    EXPECT_EQ(wordAt(bytes, 96), 0x0000FF00u);
    EXPECT_EQ(wordAt(bytes, 100), 0x000000FFu);
    EXPECT_EQ(wordAt(bytes, 108), 0x401008u);
    EXPECT_EQ(wordAt(bytes, 112), 0u);
    const uint8_t* texels = image.levelData(0, 0);
    // Two texels are compared, so that a swap of the whole run wouldn't pass for a swap within
    // each texel: 0 3 6 9 12 15 in memory must be 6 3 0 15 12 9 in the file.
    EXPECT_EQ(bytes.substr(128, 6), std::string({char(texels[2]), char(texels[1]), char(texels[0]), char(texels[5]),
                                                 char(texels[4]), char(texels[3])}));
    ImagePtr back(createDDSImage("out.dds"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->levelCount(), 7);
    EXPECT_EQ(0, memcmp(back->levelData(0, 0), image.levelData(0, 0), image.dataSize()));

    // Each face holds 4 + 1 texels, 15 bytes, and the cube 90 in all. That is below 256, so every
    // byte has its own value and a swapped face or level shows in the comparison.
    mivoDDSImage cube("cube.dds");
    cube.allocate(2, 2, 1, 3, UNCOMPRESSED_BYTES, true, 6);
    for (size_t i = 0; i < cube.dataSize(); ++i)
        cube.levelData(0, 0)[i] = uint8_t(i);
    cube.saveImage();
    ImagePtr cubeBack(createDDSImage("cube.dds"));
    ASSERT_NE(cubeBack, nullptr);
    EXPECT_EQ(cubeBack->faceCount(), 6);
    EXPECT_EQ(cubeBack->levelCount(), 2);
    EXPECT_EQ(0, memcmp(cubeBack->levelData(0, 0), cube.levelData(0, 0), cube.dataSize()));

    mivoDDSImage rgba("rgba.dds");
    rgba.allocate(2, 2, 1, 4, UNCOMPRESSED_BYTES, false, 1);
    rgba.saveImage();
    EXPECT_EQ(logCount("DDS saving currently supports only RGB8"), 1);
    // The refusal must leave nothing behind, not even an empty file or a bare header.
    EXPECT_FALSE(std::filesystem::exists("rgba.dds"));
}

TEST_F(mivoDDSImageTest, ExportRunsBothToolsWithBackslashedArgumentsWhenTheSourceIsNewer)
{
    setTextureToolRunner(recordingRunner);
    writeFile("src/wall.tga", "source");
    mivoTGAImage image("src/wall.tga");
    // The source file holds only the word "source" and is never decoded. The export takes its size
    // from this allocation: 130 x 66 must appear as a prescale to the powers of two 128 and 64.
    image.allocate(130, 66, 1, 3, UNCOMPRESSED_BYTES_BGRA, false, 1);
    image.setExportName("wall.dds");
    image.exportTexture("out/", "tools/");
    // There is no console texture yet, so the source counts as newer and both tools run, the
    // compressor first because the converter works on its result.
    ASSERT_EQ(recorded().size(), 2u);
    EXPECT_EQ(recorded()[0], "tools/nvdxt.exe [-file] [src\\wall.tga] [-outfile] [.\\out\\texturesWIN32\\wall.dds] "
                             "[-timestamp] [-flip] [-nomipmap] [-dxt1c] [-quality_highest] [-prescale] [128] [64]");
    EXPECT_EQ(recorded()[1],
              "tools/dds2gtf.exe [-o] [.\\out\\texturesPS3\\wall.dds] [.\\out\\texturesWIN32\\wall.dds.dds]");

    // A console texture newer than the source: nothing runs.
    recorded().clear();
    writeFile("out/texturesPS3/wall.dds", "converted");
    // The source is dated an hour before the console texture instead of relying on the order of
    // the two writes, which a coarse file clock could give the same time. No compressed texture
    // exists here, so the console one alone decides that nothing runs.
    std::filesystem::last_write_time("src/wall.tga", std::filesystem::last_write_time("out/texturesPS3/wall.dds") -
                                                         std::chrono::hours(1));
    image.exportTexture("out/", "tools/");
    EXPECT_TRUE(recorded().empty());
}

TEST_F(mivoDDSImageTest, DdsExportCopiesTheSourceInsteadOfCompressing)
{
    setTextureToolRunner(recordingRunner);
    writeFile("src/sky.dds", "dds bytes");
    // Creates the folder the copy goes into; the recorder makes no files or folders itself.
    writeFile("out/texturesWIN32/.keep", "");
    mivoDDSImage image("src/sky.dds");
    image.allocate(4, 4, 1, 3, UNCOMPRESSED_BYTES, true, 1);
    image.setExportName("sky.dds");
    image.exportTexture("out/", "tools/");
    // A DDS source needs no compressing, so the converter is the only tool called and the file
    // arrives byte for byte.
    ASSERT_EQ(recorded().size(), 1u);
    EXPECT_EQ(recorded()[0],
              "tools/dds2gtf.exe [-o] [.\\out\\texturesPS3\\sky.dds] [.\\out\\texturesWIN32\\sky.dds.dds]");
    EXPECT_EQ(readFile("out/texturesWIN32/sky.dds"), "dds bytes");
}

// No recorder is installed, and the test directory has no tools folder. The export must return
// normally and leave no texture that a later run could take for a finished one.
TEST_F(mivoDDSImageTest, ExportWithoutTheToolsFailsCleanly)
{
    writeFile("src/wall.tga", "source");
    mivoTGAImage image("src/wall.tga");
    image.allocate(4, 4, 1, 3, UNCOMPRESSED_BYTES_BGRA, false, 1);
    image.setExportName("wall.dds");
    image.exportTexture("out/", "tools/");
    EXPECT_FALSE(std::filesystem::exists("out/texturesWIN32/wall.dds"));
}

TEST_F(mivoDDSImageTest, ExportNamesOutsideTheTextureFoldersAreRefused)
{
    setTextureToolRunner(recordingRunner);
    writeFile("src/wall.dds", "dds bytes");
    mivoDDSImage image("src/wall.dds");
    image.allocate(4, 4, 1, 3, UNCOMPRESSED_BYTES, false, 1);
    int refused = 0;
    // The names climb out directly, climb out after entering a folder, climb with backslashes,
    // start from a root in either notation, or are empty. "a/../../wall.dds" shows that looking at
    // the start of a name isn't enough: it ends one level above the texture folder.
    for (const char* name : {"../wall.dds", "a/../../wall.dds", "..\\wall.dds", "/tmp/wall.dds", "C:\\wall.dds", ""})
    {
        image.setExportName(name);
        image.exportTexture("out/", "tools/");
        // The log isn't cleared between names, so the expected count grows by one each time, from
        // 1 to 6.
        EXPECT_EQ(logCount("convertTexture(): export name leaves the texture folders: "), ++refused) << name;
    }
    EXPECT_TRUE(recorded().empty());
    EXPECT_FALSE(std::filesystem::exists("wall.dds"));

    // Dots inside a name are fine.
    image.setExportName("sub/wall..v2.dds");
    writeFile("out/texturesWIN32/sub/.keep", "");
    image.exportTexture("out/", "tools/");
    // A single line, as in the copy test: the source is a DDS, so only the converter runs.
    EXPECT_EQ(recorded().size(), 1u);
}
} // namespace
