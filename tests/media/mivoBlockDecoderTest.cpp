#include "media/mivoBlockDecoder.h"

#include "media/mivoImage.h"
#include "tests/support/mivoTestDirectory.h"

#include <array>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
class mivoBlockDecoderTest : public mivoTestFixture
{
};

using DecodedTexel = std::array<uint8_t, 4>;

// One texel of a picture's blocks, read texel by texel: the reference the
// decoder's block-by-block output is held to. Between the two given values,
// colours and alphas are weighted in 256ths as Mesa's software renderer
// reads its blocks (two thirds of a colour: 171; of an alpha in sevenths
// and fifths: 220, 184, 147, 111, 74, 38 and 205, 154, 103, 52).
DecodedTexel referenceBlockTexel(int32_t format, const uint8_t* blocks, uint32_t width, uint32_t x, uint32_t y)
{
    const uint32_t blockBytes = format == COMPRESSED_DXT1 ? 8 : 16;
    const uint8_t* block = blocks + (size_t(y / 4) * ((width + 3) / 4) + x / 4) * blockBytes;
    const uint32_t i = (y % 4) * 4 + x % 4;
    const auto bytesFrom = [](const uint8_t* bytes, int count)
    {
        uint64_t value = 0;
        for (int b = count - 1; b >= 0; --b)
            value = value << 8 | bytes[b];
        return value;
    };
    const auto mix = [](uint32_t a, uint32_t b, uint32_t weightOfA)
    { return (a * weightOfA + b * (256 - weightOfA)) / 256; };
    const uint8_t* colour = format == COMPRESSED_DXT1 ? block : block + 8;
    const uint32_t c0 = uint32_t(bytesFrom(colour, 2));
    const uint32_t c1 = uint32_t(bytesFrom(colour + 2, 2));
    const uint32_t index = uint32_t(bytesFrom(colour + 4, 4) >> (2 * i) & 3);
    // The 5, 6 and 5 bits of each channel, widened by repeating their top bits.
    const auto channel = [](uint32_t packed, int shift, int bits)
    {
        const uint32_t value = packed >> shift & ((1u << bits) - 1);
        return value << (8 - bits) | value >> (2 * bits - 8);
    };
    DecodedTexel texel{0, 0, 0, 255};
    const bool threeColours = format == COMPRESSED_DXT1 && c0 <= c1;
    const int shifts[3] = {11, 5, 0};
    const int bits[3] = {5, 6, 5};
    for (int c = 0; c < 3; ++c)
    {
        const uint32_t a = channel(c0, shifts[c], bits[c]);
        const uint32_t b = channel(c1, shifts[c], bits[c]);
        const uint32_t values[4] = {a, b, threeColours ? (a + b + 1) / 2 : mix(a, b, 171),
                                    threeColours ? 0 : mix(a, b, 86)};
        texel[c] = uint8_t(values[index]);
    }
    if (threeColours && index == 3)
        texel[3] = 0;
    if (format == COMPRESSED_DXT3)
        texel[3] = uint8_t((bytesFrom(block, 8) >> (4 * i) & 15) * 255 / 15);
    if (format == COMPRESSED_DXT5)
    {
        const uint32_t a0 = block[0];
        const uint32_t a1 = block[1];
        const uint32_t code = uint32_t(bytesFrom(block + 2, 6) >> (3 * i) & 7);
        const uint32_t sevenths[8] = {256, 0, 220, 184, 147, 111, 74, 38};
        const uint32_t fifths[6] = {256, 0, 205, 154, 103, 52};
        uint32_t alpha = 0;
        if (a0 > a1)
            alpha = mix(a0, a1, sevenths[code]);
        else
            alpha = code == 6 ? 0 : code == 7 ? 255 : mix(a0, a1, fifths[code]);
        texel[3] = uint8_t(alpha);
    }
    return texel;
}

// Block bytes of no pattern the formats care about: first colours above,
// equal to and below second ones, alphas above and below.
void fillWithBlockPattern(uint8_t* bytes, size_t count, uint32_t seed)
{
    uint32_t state = seed * 2654435761u + 1;
    for (size_t i = 0; i < count; ++i)
    {
        state = state * 1103515245u + 12345u;
        bytes[i] = uint8_t(state >> 16);
    }
}

std::string blockFormatName(int32_t format)
{
    return format == COMPRESSED_DXT1 ? "DXT1" : format == COMPRESSED_DXT3 ? "DXT3" : "DXT5";
}

TEST_F(mivoBlockDecoderTest, BlockSizesFollowTheFormat)
{
    EXPECT_EQ(mivoCompressedBlockBytes(COMPRESSED_DXT1), 8u);
    EXPECT_EQ(mivoCompressedBlockBytes(COMPRESSED_DXT3), 16u);
    EXPECT_EQ(mivoCompressedBlockBytes(COMPRESSED_DXT5), 16u);
    EXPECT_EQ(mivoCompressedBlockBytes(UNCOMPRESSED_BYTES), 0u);
}

// Blocks worked by hand: the colours 0x8514 (16, 40, 20 of 31, 63, 31:
// 132, 162, 165) and 0x18A7 (3, 5, 7: 24, 20, 57), each texel of a row taking
// the indices 0, 1, 2, 3 in turn. Two thirds of a colour weigh 171 / 256,
// one third 85 / 256 (truncated); three colours take the mean, rounded.
TEST_F(mivoBlockDecoderTest, BlocksDecodeToTheirWorkedColoursAndAlphas)
{
    const DecodedTexel first{132, 162, 165, 255};
    const DecodedTexel second{24, 20, 57, 255};
    const DecodedTexel third{96, 114, 129, 255};       // 2/3 of the first, 1/3 of the second
    const DecodedTexel fourth{60, 67, 93, 255};        // 1/3 of the first, 2/3 of the second
    const DecodedTexel thirdAfter{59, 67, 92, 255};    // 2/3 of the second, 1/3 of the first
    const DecodedTexel fourthAfter{95, 114, 128, 255}; // 1/3 of the second, 2/3 of the first
    const DecodedTexel halfway{78, 91, 111, 255};      // three colours: the mean
    const DecodedTexel transparent{0, 0, 0, 0};        // three colours: black, alpha 0
    const std::vector<uint8_t> fourColours = {0x14, 0x85, 0xA7, 0x18, 0xE4, 0xE4, 0xE4, 0xE4};
    const std::vector<uint8_t> threeColours = {0xA7, 0x18, 0x14, 0x85, 0xE4, 0xE4, 0xE4, 0xE4};
    // 3-bit alpha indices 0 to 7 twice over, little-endian.
    const std::vector<uint8_t> alphaIndices = {0x88, 0xC6, 0xFA, 0x88, 0xC6, 0xFA};
    const auto join = [](std::vector<uint8_t> a, const std::vector<uint8_t>& b)
    {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case
    {
        const char* what;
        int32_t format;
        std::vector<uint8_t> block;
        std::array<DecodedTexel, 4> row; // the texels of every row
        std::array<uint8_t, 16> alphas;  // of texels 0 to 15; empty: as the row says
    };
    const Case cases[] = {
        {"DXT1, four colours", COMPRESSED_DXT1, fourColours, {first, second, third, fourth}, {}},
        {"DXT1, three colours and transparent black",
         COMPRESSED_DXT1,
         threeColours,
         {second, first, halfway, transparent},
         {}},
        {"DXT1, equal colours: three colours",
         COMPRESSED_DXT1,
         {0x14, 0x85, 0x14, 0x85, 0xE4, 0xE4, 0xE4, 0xE4},
         {first, first, first, transparent},
         {}},
        // The colour blocks of DXT3 and DXT5 have four colours whatever their order.
        {"DXT3, explicit alphas 0 to 15",
         COMPRESSED_DXT3,
         join({0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE}, threeColours),
         {second, first, thirdAfter, fourthAfter},
         {0, 17, 34, 51, 68, 85, 102, 119, 136, 153, 170, 187, 204, 221, 238, 255}},
        {"DXT5, eight alphas from 200 down to 10",
         COMPRESSED_DXT5,
         join(join({200, 10}, alphaIndices), fourColours),
         {first, second, third, fourth},
         {200, 10, 173, 146, 119, 92, 64, 38, 200, 10, 173, 146, 119, 92, 64, 38}},
        {"DXT5, six alphas from 10 up to 200, then 0 and 255",
         COMPRESSED_DXT5,
         join(join({10, 200}, alphaIndices), fourColours),
         {first, second, third, fourth},
         {10, 200, 47, 85, 123, 161, 0, 255, 10, 200, 47, 85, 123, 161, 0, 255}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> texels(4 * 4 * 4, 0xCD);
        mivoDecodeBlocks(c.format, c.block.data(), 4, 4, texels.data());
        const bool alphasGiven = c.alphas != std::array<uint8_t, 16>{};
        for (uint32_t i = 0; i < 16; ++i)
        {
            DecodedTexel expected = c.row[i % 4];
            if (alphasGiven)
                expected[3] = c.alphas[i];
            const DecodedTexel actual{texels[4 * i], texels[4 * i + 1], texels[4 * i + 2], texels[4 * i + 3]};
            EXPECT_EQ(actual, expected) << "texel " << i;
            EXPECT_EQ(referenceBlockTexel(c.format, c.block.data(), 4, i % 4, i / 4), expected) << "texel " << i;
        }
    }
}

// Every level of pictures whose sides are no multiples of 4, each of the
// three formats: the decoder writes exactly the picture's texels (the
// buffer holds no more), each the reference's.
TEST_F(mivoBlockDecoderTest, EveryLevelOfOddSizesDecodesAsTheReference)
{
    struct Size
    {
        uint32_t width, height;
    };
    const Size sizes[] = {{1, 1}, {6, 10}, {13, 4096}};
    for (const int32_t format : {COMPRESSED_DXT1, COMPRESSED_DXT3, COMPRESSED_DXT5})
        for (const Size size : sizes)
        {
            mivoImage image("blocks", size.width, size.height, 1, 4, format, true, 1);
            fillWithBlockPattern(image.levelData(0, 0), image.dataSize(), size.width + uint32_t(format));
            for (int32_t level = 0; level < image.levelCount(); ++level)
            {
                SCOPED_TRACE(blockFormatName(format) + " " + std::to_string(size.width) + " x " +
                             std::to_string(size.height) + ", level " + std::to_string(level));
                const uint32_t width = image.width(level);
                const uint32_t height = image.height(level);
                const uint8_t* blocks = image.levelData(0, level);
                std::vector<uint8_t> texels(size_t(width) * height * 4);
                mivoDecodeBlocks(format, blocks, width, height, texels.data());
                int mismatches = 0;
                for (uint32_t y = 0; y < height && mismatches < 3; ++y)
                    for (uint32_t x = 0; x < width && mismatches < 3; ++x)
                    {
                        const uint8_t* texel = &texels[(size_t(y) * width + x) * 4];
                        const DecodedTexel actual{texel[0], texel[1], texel[2], texel[3]};
                        if (actual != referenceBlockTexel(format, blocks, width, x, y))
                        {
                            ++mismatches;
                            ADD_FAILURE() << "texel (" << x << ", " << y << ")";
                        }
                    }
            }
        }
}

// A strip of a level's block rows decodes as those rows of the whole level.
TEST_F(mivoBlockDecoderTest, AStripOfBlockRowsDecodesAsThoseRowsOfTheLevel)
{
    const uint32_t width = 13;
    const uint32_t height = 30;
    std::vector<uint8_t> blocks(size_t((width + 3) / 4) * ((height + 3) / 4) * 16);
    fillWithBlockPattern(blocks.data(), blocks.size(), 7);
    std::vector<uint8_t> whole(size_t(width) * height * 4);
    mivoDecodeBlocks(COMPRESSED_DXT5, blocks.data(), width, height, whole.data());
    // Rows 8 to 29: the third block row on, its last cut short.
    std::vector<uint8_t> strip(size_t(width) * 22 * 4);
    mivoDecodeBlocks(COMPRESSED_DXT5, blocks.data() + 2 * 4 * 16, width, 22, strip.data());
    EXPECT_EQ(strip, std::vector<uint8_t>(whole.begin() + width * 8 * 4, whole.end()));
}
} // namespace
