/*
 * Checks how mivoImage sizes, lays out and transforms its pixels in memory: level sizes, texel
 * sizes, the order of faces and levels in the block, the mipmap box filter and the cutting of a
 * cross into cube faces. The transform tests write known texels through levelData(), run
 * createMipmaps() or crossToCubeMap(), then compare bytes with values worked out by hand. Pointers
 * are fetched again after a transform, because it may move or regroup the faces within the block.
 * Refused images are checked for two things: the error in the log and an unchanged shape.
 */
#include "media/mivoImage.h"

#include "tests/support/mivoHeapCounter.h"
#include "tests/support/mivoTestDirectory.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace
{
class mivoImageTest : public mivoTestFixture
{
};

// An RGB byte image whose texel (x, y) of face 0 holds (x, y, 7).
mivoImage* makeCoordinateImage(uint32_t width, uint32_t height)
{
    // The caller owns the image and gives it up with release(). It has one level, so
    // createMipmaps() still has work to do on it.
    auto* image = new mivoImage("coordinates", width, height, 1, 3, UNCOMPRESSED_BYTES, false, 1);
    uint8_t* texel = image->levelData(0, 0);
    // Rows are packed without padding and x runs fastest, so texel (x, y) starts at byte 3 * (y *
    // width + x). Coordinates are stored in one byte each and stay distinct only up to 256 texels
    // a side.
    for (uint32_t y = 0; y < height; ++y)
    {
        for (uint32_t x = 0; x < width; ++x)
        {
            *texel++ = static_cast<uint8_t>(x);
            *texel++ = static_cast<uint8_t>(y);
            *texel++ = 7;
        }
    }
    return image;
}

TEST_F(mivoImageTest, LevelSizesFollowFormatAndLevel)
{
    struct Case
    {
        uint32_t width, height, depth;
        int32_t components, format, level;
        size_t bytes;
    };
    // Block formats round each side up to whole 4 x 4 blocks: 5 x 3 texels take 2 x 1 blocks,
    // which at 16 bytes each make 32. DXT1 blocks take 8 bytes.
    const Case cases[] = {
        {1, 1, 1, 4, COMPRESSED_DXT1, 0, 8},
        {5, 3, 1, 4, COMPRESSED_DXT5, 0, 32},
        {5, 3, 1, 4, COMPRESSED_DXT3, 0, 32},
        {256, 256, 1, 4, COMPRESSED_DXT1, 8, 8}, // 1 x 1 level still takes one block
        {4, 2, 1, 3, UNCOMPRESSED_BYTES, 0, 24},
        {4, 2, 1, 3, UNCOMPRESSED_BYTES, 1, 6},
        {2, 2, 2, 4, UNCOMPRESSED_FLOAT16, 0, 128}, // four bytes per component
        {2, 2, 1, 2, UNCOMPRESSED_SHORTS, 0, 8},    // counted as one byte per component
        {3, 3, 1, 1, UNCOMPRESSED_DEPTH24, 0, 9},
        {0, 0, 0, 3, UNCOMPRESSED_BYTES, 0, 3}, // a stored 0 counts as 1
        {8, 8, 1, 4, TEX_FORMAT_NONE, 0, 0},
    };
    for (const Case& c : cases)
    {
        mivoImage image("sizes");
        // Only level 0 is allocated, yet some rows ask for level 1 or 8: levelSize() works from
        // the dimensions and does not need the level to exist.
        image.allocate(c.width, c.height, c.depth, c.components, c.format, false, 1);
        EXPECT_EQ(image.levelSize(c.level), c.bytes)
            << c.width << "x" << c.height << "x" << c.depth << " format " << c.format << " level " << c.level;
    }
}

TEST_F(mivoImageTest, FullMipLevelCount)
{
    // The largest of the three sides sets the count, halved and rounded down until it reaches 1:
    // 5, 2, 1 gives 3 levels, and a depth of 300 gives 9. Zero sides give 0 levels here, although
    // levelSize() counts a stored 0 as 1.
    EXPECT_EQ(mivoImage::fullMipLevelCount(256, 64, 1), 9);
    EXPECT_EQ(mivoImage::fullMipLevelCount(1, 1, 1), 1);
    EXPECT_EQ(mivoImage::fullMipLevelCount(5, 5, 1), 3);
    EXPECT_EQ(mivoImage::fullMipLevelCount(1, 1, 300), 9);
    EXPECT_EQ(mivoImage::fullMipLevelCount(0, 0, 0), 0);
}

TEST_F(mivoImageTest, FormatNamesAndTexelSizes)
{
    EXPECT_EQ(textureFormatName(TEX_FORMAT_NONE), "TEX_FORMAT_NONE");
    EXPECT_EQ(textureFormatName(UNCOMPRESSED_BYTES_BGRA), "UNCOMPRESSED_BYTES_BGRA");
    EXPECT_EQ(textureFormatName(COMPRESSED_DXT5), "COMPRESSED_DXT5");
    EXPECT_EQ(textureFormatName(8), "unknown format");
    EXPECT_EQ(textureFormatName(-1), "unknown format");

    EXPECT_EQ(mivoImage::bytesPerTexel(UNCOMPRESSED_BYTES, 3), 3);
    // Half floats count four bytes a component here too, in step with levelSize(); the two must
    // agree.
    EXPECT_EQ(mivoImage::bytesPerTexel(UNCOMPRESSED_FLOAT16, 3), 12);
    EXPECT_EQ(mivoImage::bytesPerTexel(UNCOMPRESSED_FLOAT32, 4), 16);
    EXPECT_EQ(mivoImage::bytesPerTexel(10, 2), 2);
    EXPECT_EQ(mivoImage::bytesPerTexel(9, 4), 0);
    EXPECT_TRUE(mivoImage::isCompressedFormat(COMPRESSED_DXT3));
    EXPECT_FALSE(mivoImage::isCompressedFormat(UNCOMPRESSED_DEPTH24));
}

TEST_F(mivoImageTest, BlockIsFaceMajorAndZeroFilled)
{
    mivoImage cube("cube", 4, 4, 1, 4, UNCOMPRESSED_BYTES, true, 6);
    ASSERT_EQ(cube.levelCount(), 3);
    // One face's chain holds 4 x 4, 2 x 2 and 1 x 1 texels of four bytes. Face 5, level 2
    // therefore starts at 5 * 84 + 80 = 500 and fills the last 4 of the 504 bytes.
    const size_t faceBytes = 64 + 16 + 4;
    EXPECT_EQ(cube.dataSize(), 6 * faceBytes);
    uint8_t* base = cube.levelData(0, 0);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(cube.levelData(0, 1), base + 64);
    EXPECT_EQ(cube.levelData(0, 2), base + 80);
    EXPECT_EQ(cube.levelData(1, 0), base + faceBytes);
    EXPECT_EQ(cube.levelData(5, 2), base + 5 * faceBytes + 80);
    // A face or level out of range, on either side, yields null, so callers can probe without
    // checking the counts first.
    EXPECT_EQ(cube.levelData(6, 0), nullptr);
    EXPECT_EQ(cube.levelData(0, 3), nullptr);
    EXPECT_EQ(cube.levelData(-1, 0), nullptr);
    EXPECT_EQ(cube.levelData(0, -1), nullptr);
    const std::vector<uint8_t> zeros(cube.dataSize(), 0);
    EXPECT_EQ(std::memcmp(base, zeros.data(), zeros.size()), 0);

    // Releasing the pixels drops the block but keeps the dimensions, so the sizes of the levels
    // can still be asked for.
    cube.releasePixels();
    EXPECT_TRUE(cube.pixelsReleased());
    EXPECT_EQ(cube.levelData(0, 0), nullptr);
    EXPECT_EQ(cube.width(), 4u);
    EXPECT_EQ(cube.width(2), 1u);
}

TEST_F(mivoImageTest, MipmapsOfBytesSkipTheOddLastColumnAndRow)
{
    mivoImage* image = makeCoordinateImage(5, 5);
    ASSERT_TRUE(image->createMipmaps().ok());
    ASSERT_EQ(image->levelCount(), 3);
    ASSERT_EQ(image->width(1), 2u);
    ASSERT_EQ(image->height(2), 1u);
    // Level 0 is kept.
    EXPECT_EQ(image->levelData(0, 0)[3 * (5 * 4 + 4)], 4);

    // Level 1 texel (x, y) averages columns 2x, 2x+1 and rows 2y, 2y+1,
    // truncating: x components (0+1)/2 -> 0, (2+3)/2 -> 2.
    const uint8_t* level1 = image->levelData(0, 1);
    // Column 4 and row 4 enter no average: a side of 5 halves to 2, which covers only texels 0 to
    // 3.
    const uint8_t expected1[2 * 2 * 3] = {0, 0, 7, 2, 0, 7, 0, 2, 7, 2, 2, 7};
    EXPECT_EQ(std::memcmp(level1, expected1, sizeof expected1), 0);
    const uint8_t* level2 = image->levelData(0, 2);
    // The four level 1 texels average to (0 + 2 + 0 + 2) / 4 = 1 in x and (0 + 0 + 2 + 2) / 4 = 1
    // in y.
    EXPECT_EQ(level2[0], 1);
    EXPECT_EQ(level2[1], 1);
    EXPECT_EQ(level2[2], 7);
    image->release();
}

TEST_F(mivoImageTest, MipmapsOfFloatVolumesAverageEightTexels)
{
    mivoImage image("volume", 4, 4, 4, 1, UNCOMPRESSED_FLOAT32, false, 1);
    auto* texels = reinterpret_cast<float*>(image.levelData(0, 0));
    // Each texel holds its own index, x + 4y + 16z, so a wrong stride in any direction shifts the
    // averages.
    for (int i = 0; i < 64; ++i)
        texels[i] = static_cast<float>(i);
    ASSERT_TRUE(image.createMipmaps().ok());
    ASSERT_EQ(image.levelCount(), 3);
    ASSERT_EQ(image.depth(1), 2u);
    const auto* level1 = reinterpret_cast<const float*>(image.levelData(0, 1));
    // (0 + 1 + 4 + 5 + 16 + 17 + 20 + 21) / 8
    EXPECT_FLOAT_EQ(level1[0], 10.5f);
    // Level 2 has depth 1: only the first slice of level 1 contributes.
    const auto* level2 = reinterpret_cast<const float*>(image.levelData(0, 2));
    // This gives (10.5 + 12.5 + 18.5 + 20.5) / 4 = 15.5; averaging both slices would give 31.5.
    EXPECT_FLOAT_EQ(level2[0], (level1[0] + level1[1] + level1[2] + level1[3]) * 0.25f);
}

// An image with its levels needs nothing, and neither does one level of
// blocks: both succeed unchanged and quietly. One level of a format the box
// filter cannot read fails with the error and stays as it was.
TEST_F(mivoImageTest, MipmapsLeaveMultiLevelAndCompressedImagesAloneAndRefuseOtherFormats)
{
    mivoImage mipmapped("m", 8, 8, 1, 4, UNCOMPRESSED_BYTES, true, 1);
    mivoImage compressedChain("cc", 8, 8, 1, 4, COMPRESSED_DXT5, true, 1);
    for (mivoImage* image : {&mipmapped, &compressedChain})
    {
        EXPECT_TRUE(image->createMipmaps().ok()) << image->name();
        EXPECT_EQ(image->levelCount(), 4) << image->name();
    }
    for (int32_t format : {COMPRESSED_DXT1, COMPRESSED_DXT3, COMPRESSED_DXT5})
    {
        SCOPED_TRACE(format);
        mivoImage image("one level", 8, 8, 1, 4, format, false, 1);
        // Varied bytes make a moved or rewritten block show up in the comparison with the copy
        // taken below.
        for (size_t i = 0; i < image.dataSize(); ++i)
            image.levelData(0, 0)[i] = uint8_t(i);
        const std::vector<uint8_t> blocks(image.levelData(0, 0), image.levelData(0, 0) + image.dataSize());
        EXPECT_TRUE(image.createMipmaps().ok());
        EXPECT_EQ(image.levelCount(), 1);
        ASSERT_EQ(image.dataSize(), blocks.size());
        EXPECT_EQ(std::memcmp(image.levelData(0, 0), blocks.data(), blocks.size()), 0);
    }
    // Covers both loops above, so it has to stay ahead of the formats below, which do log an
    // error.
    EXPECT_EQ(logText().find("ERROR"), std::string::npos) << logText();

    for (int32_t format : {UNCOMPRESSED_SHORTS, UNCOMPRESSED_DEPTH24})
    {
        SCOPED_TRACE(format);
        // Cleared for each format, so that the count of 1 below belongs to this pass alone.
        clearLog();
        mivoImage image("one level", 8, 8, 1, 4, format, false, 1);
        const size_t size = image.dataSize();
        EXPECT_TRUE(image.createMipmaps().failed());
        EXPECT_EQ(image.levelCount(), 1);
        EXPECT_EQ(image.dataSize(), size);
        EXPECT_EQ(logCount("ERROR: unable to create mipmaps for specified image format!"), 1) << logText();
    }
}

// The chain grows in place, each face's level 0 moving to the start of its
// own chain: no face's level 0 is overwritten by another's on the way.
TEST_F(mivoImageTest, MipmapsOfCubeFacesKeepEveryFaceLevelZero)
{
    // Level 0 takes 16 bytes a face and the full chain 16 + 4 + 2 = 22, so face 1 moves from byte
    // 16 to 22 and face 5 from 80 to 110. Moving face 1 first would overwrite bytes 32 to 37,
    // where face 2 still lies; the last face has to go first.
    mivoImage cube("cube", 4, 2, 1, 2, UNCOMPRESSED_BYTES, false, 6);
    for (int32_t face = 0; face < 6; ++face)
        for (uint32_t texel = 0; texel < 8; ++texel)
        {
            // The first component differs for each texel within a face, and the second names the
            // face. The largest value, 40 * 5 + 4 * 7 = 228, still fits a byte.
            cube.levelData(face, 0)[2 * texel] = static_cast<uint8_t>(40 * face + 4 * texel);
            cube.levelData(face, 0)[2 * texel + 1] = static_cast<uint8_t>(face);
        }
    ASSERT_TRUE(cube.createMipmaps().ok());
    ASSERT_EQ(cube.levelCount(), 3);
    for (int32_t face = 0; face < 6; ++face)
    {
        SCOPED_TRACE(face);
        const uint8_t* level0 = cube.levelData(face, 0);
        for (uint32_t texel = 0; texel < 8; ++texel)
        {
            EXPECT_EQ(level0[2 * texel], 40 * face + 4 * texel);
            EXPECT_EQ(level0[2 * texel + 1], face);
        }
        // Level 1 is 2 x 1: texels (0, 1, 4, 5) and (2, 3, 6, 7) of level 0.
        const uint8_t* level1 = cube.levelData(face, 1);
        // (0 + 4 + 16 + 20) / 4 = 10 and (8 + 12 + 24 + 28) / 4 = 18 above the face's base. Level
        // 2 averages just these two, giving 14.
        EXPECT_EQ(level1[0], 40 * face + 10);
        EXPECT_EQ(level1[2], 40 * face + 18);
        EXPECT_EQ(level1[3], face);
        EXPECT_EQ(cube.levelData(face, 2)[0], 40 * face + 14);
    }
}

// Growing the chain allocates one block, the chain itself, where level 0
// lies: no face's level 0 is copied aside into a block of its own first.
TEST_F(mivoImageTest, MipmapsAllocateOnlyTheChain)
{
    if (!mivoHeapCounter::available())
        GTEST_SKIP() << "the heap is counted in the sanitized build only";
    mivoImage flat("flat", 64, 32, 1, 4, UNCOMPRESSED_BYTES, false, 1);
    mivoImage cube("cube", 16, 16, 1, 3, UNCOMPRESSED_BYTES, false, 6);
    mivoImage volume("volume", 8, 8, 8, 1, UNCOMPRESSED_FLOAT32, false, 1);
    for (mivoImage* image : {&flat, &cube, &volume})
    {
        SCOPED_TRACE(image->name());
        mivoHeapCounter counter;
        // The result is kept in a variable and the counter stopped before any assertion, so that
        // allocations made by the test framework are not counted.
        const bool built = image->createMipmaps().ok();
        counter.stop();
        ASSERT_TRUE(built);
        EXPECT_EQ(counter.blocks(), 1u);
        EXPECT_EQ(counter.bytes(), image->dataSize());
    }
}

TEST_F(mivoImageTest, CrossBecomesSixFaces)
{
    // A cross is three squares wide and four high: 768 / 3 and 1024 / 4 both give 256.
    mivoImage large("large", 768, 1024, 1, 3, UNCOMPRESSED_BYTES, false, 1);
    ASSERT_TRUE(large.crossToCubeMap().ok());
    EXPECT_EQ(large.faceCount(), 6);
    EXPECT_EQ(large.width(), 256u);
    EXPECT_EQ(large.height(), 256u);
    EXPECT_EQ(large.levelCount(), 1);

    // Faces of 2 x 2 texels in a 6 x 8 cross; each texel holds its cross coordinates.
    mivoImage* cross = makeCoordinateImage(6, 8);
    ASSERT_TRUE(cross->crossToCubeMap().ok());
    struct Corner
    {
        int face;
        uint8_t x, y; // cross coordinates of the face's first texel
    };
    // Faces 0 and 1 are the squares right and left of the centre, 2 and 3 those above and below
    // it, and 4 the centre itself. Face 5 is checked apart because its texels are reordered.
    for (const Corner& c : {Corner{0, 4, 2}, Corner{1, 0, 2}, Corner{2, 2, 0}, Corner{3, 2, 4}, Corner{4, 2, 2}})
    {
        const uint8_t* face = cross->levelData(c.face, 0);
        const uint8_t expected[12] = {
            c.x, c.y, 7, uint8_t(c.x + 1), c.y, 7, c.x, uint8_t(c.y + 1), 7, uint8_t(c.x + 1), uint8_t(c.y + 1), 7};
        EXPECT_EQ(std::memcmp(face, expected, sizeof expected), 0) << "face " << c.face;
    }
    // The bottom square is turned by 180 degrees.
    const uint8_t* face5 = cross->levelData(5, 0);
    // The bottom square covers columns 2 to 3 and rows 6 to 7. Turned by 180 degrees it is read
    // backwards, from (3, 7) to (2, 6).
    const uint8_t expected5[12] = {3, 7, 7, 2, 7, 7, 3, 6, 7, 2, 6, 7};
    EXPECT_EQ(std::memcmp(face5, expected5, sizeof expected5), 0);
    // The cross held 6 * 8 * 3 = 144 bytes; its six empty squares are dropped, which leaves half.
    EXPECT_EQ(cross->dataSize(), 6u * 12);
    // The cube node builds the chain next: every face keeps its level 0.
    ASSERT_TRUE(cross->createMipmaps().ok());
    EXPECT_EQ(std::memcmp(cross->levelData(5, 0), expected5, sizeof expected5), 0);
    EXPECT_EQ(cross->levelData(4, 0)[0], 2);
    EXPECT_EQ(cross->levelData(4, 0)[1], 2);
    cross->release();
}

TEST_F(mivoImageTest, CrossRefusesWrongShapes)
{
    // 769 / 3 also truncates to 256, so comparing the rounded square sizes would let this one
    // through; the width must be an exact multiple.
    mivoImage narrow("narrow", 769, 1024, 1, 3, UNCOMPRESSED_BYTES, false, 1);
    EXPECT_TRUE(narrow.crossToCubeMap().failed());
    EXPECT_EQ(narrow.faceCount(), 1);
    EXPECT_NE(logText().find("ERROR: wrong dimmensions"), std::string::npos);

    // 6 x 8 is a valid cross outline, so the depth of 2 alone causes this refusal.
    mivoImage deep("deep", 6, 8, 2, 3, UNCOMPRESSED_BYTES, false, 1);
    EXPECT_TRUE(deep.crossToCubeMap().failed());

    // 4 x 4 is no cross outline either, but the error expected is the one about the face count.
    mivoImage cube("cube", 4, 4, 1, 3, UNCOMPRESSED_BYTES, false, 6);
    EXPECT_TRUE(cube.crossToCubeMap().failed());
    EXPECT_NE(logText().find("ERROR: wrong number of image faces"), std::string::npos);
}
} // namespace
