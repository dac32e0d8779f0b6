#include "media/mivoBlockDecoder.h"

#include "media/mivoTextureFormat.h"

#include <algorithm>
#include <cstring>

namespace
{
using BlockTexel = uint8_t[4];

uint32_t blockWord16(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8;
}

uint32_t blockWord32(const uint8_t* bytes)
{
    return blockWord16(bytes) | blockWord16(bytes + 2) << 16;
}

// A 5:6:5 colour widened to 8 bits a channel, its high bits repeated below.
void widenRgb565(uint32_t packed, BlockTexel& texel)
{
    const uint32_t red = packed >> 11 & 0x1F;
    const uint32_t green = packed >> 5 & 0x3F;
    const uint32_t blue = packed & 0x1F;
    texel[0] = uint8_t(red << 3 | red >> 2);
    texel[1] = uint8_t(green << 2 | green >> 4);
    texel[2] = uint8_t(blue << 3 | blue >> 2);
    texel[3] = 0xFF;
}

// Between their two given values, colours and alphas are weighted in 256ths
// as Mesa's software renderer weights them when it reads blocks itself, so
// that a picture decoded here is the picture its blocks show there.
uint8_t blockWeighted(uint32_t first, uint32_t second, uint32_t secondWeight)
{
    return uint8_t((first * (256 - secondWeight) + second * secondWeight) >> 8);
}

// The four colours of an 8-byte colour block.
void colourPalette(const uint8_t* block, bool threeColoursAllowed, BlockTexel (&palette)[4])
{
    const uint32_t first = blockWord16(block);
    const uint32_t second = blockWord16(block + 2);
    widenRgb565(first, palette[0]);
    widenRgb565(second, palette[1]);
    const bool fourColours = !threeColoursAllowed || first > second;
    for (int channel = 0; channel < 3; ++channel)
    {
        const uint32_t a = palette[0][channel];
        const uint32_t b = palette[1][channel];
        palette[2][channel] = fourColours ? blockWeighted(a, b, 85) : uint8_t((a + b + 1) >> 1);
        palette[3][channel] = fourColours ? blockWeighted(a, b, 170) : 0;
    }
    palette[2][3] = 0xFF;
    palette[3][3] = fourColours ? 0xFF : 0;
}

// The sixteen alphas of a DXT3 block's first 8 bytes: 4 bits each.
void explicitAlphas(const uint8_t* block, uint8_t (&alphas)[16])
{
    for (int i = 0; i < 16; ++i)
    {
        const uint32_t nibble = block[i / 2] >> (4 * (i % 2)) & 0xF;
        alphas[i] = uint8_t(nibble * 0x11);
    }
}

// The sixteen alphas of a DXT5 block's first 8 bytes: two alphas, then a
// 3-bit index a texel into the eight they span (six between them and 0 and
// 255 when the first is not above the second).
void interpolatedAlphas(const uint8_t* block, uint8_t (&alphas)[16])
{
    static const uint32_t kSixSteps[6] = {36, 72, 109, 145, 182, 218};
    static const uint32_t kFourSteps[4] = {51, 102, 153, 204};
    const uint32_t first = block[0];
    const uint32_t second = block[1];
    uint8_t palette[8] = {uint8_t(first), uint8_t(second), 0, 0, 0, 0, 0, 0xFF};
    if (first > second)
        for (int i = 0; i < 6; ++i)
            palette[2 + i] = blockWeighted(first, second, kSixSteps[i]);
    else
        for (int i = 0; i < 4; ++i)
            palette[2 + i] = blockWeighted(first, second, kFourSteps[i]);
    const uint64_t indices = uint64_t(blockWord16(block + 2)) | uint64_t(blockWord32(block + 4)) << 16;
    for (int i = 0; i < 16; ++i)
        alphas[i] = palette[indices >> (3 * i) & 7];
}

// One block's texels: `columns` x `rows` of them (4 x 4 but at the
// picture's right and last edges) written from `origin`, `stride` bytes a row.
void decodeBlock(int32_t format, const uint8_t* block, uint32_t columns, uint32_t rows, uint8_t* origin, size_t stride)
{
    uint8_t alphas[16];
    const bool hasAlphas = format != COMPRESSED_DXT1;
    if (format == COMPRESSED_DXT3)
        explicitAlphas(block, alphas);
    else if (format == COMPRESSED_DXT5)
        interpolatedAlphas(block, alphas);
    const uint8_t* colours = hasAlphas ? block + 8 : block;
    BlockTexel palette[4];
    colourPalette(colours, !hasAlphas, palette);
    const uint32_t indices = blockWord32(colours + 4);
    for (uint32_t y = 0; y < rows; ++y)
    {
        uint8_t* texel = origin + y * stride;
        for (uint32_t x = 0; x < columns; ++x, texel += 4)
        {
            const uint32_t i = 4 * y + x;
            std::memcpy(texel, palette[indices >> (2 * i) & 3], 4);
            if (hasAlphas)
                texel[3] = alphas[i];
        }
    }
}
} // namespace

uint32_t mivoCompressedBlockBytes(int32_t format)
{
    switch (format)
    {
    case COMPRESSED_DXT1:
        return 8;
    case COMPRESSED_DXT3:
    case COMPRESSED_DXT5:
        return 16;
    default:
        return 0;
    }
}

void mivoDecodeBlocks(int32_t format, const uint8_t* blocks, uint32_t width, uint32_t height, uint8_t* texels)
{
    const uint32_t blockBytes = mivoCompressedBlockBytes(format);
    if (blockBytes == 0)
        return;
    const size_t stride = size_t(width) * 4;
    for (uint32_t top = 0; top < height; top += 4)
    {
        const uint32_t rows = std::min(height - top, 4u);
        for (uint32_t left = 0; left < width; left += 4, blocks += blockBytes)
            decodeBlock(format, blocks, std::min(width - left, 4u), rows, texels + top * stride + size_t(left) * 4,
                        stride);
    }
}
