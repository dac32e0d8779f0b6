#pragma once

#include <cstdint>
#include <string>

// The channel masks of an uncompressed DDS's texels.
struct mivoDdsMasks
{
    uint32_t red = 0, green = 0, blue = 0, alpha = 0;
};

// A DDS file's 128-byte header: the signature, its size field, the size, the
// stored mip count, the FourCC (0 for uncompressed texels of `bitCount`), the
// cube-map flags (caps2), the depth of a volume and the texel masks.
inline std::string mivoDdsHeader(uint32_t width, uint32_t height, uint32_t mipCount, uint32_t fourCC, uint32_t bitCount,
                                 uint32_t caps2 = 0, uint32_t depth = 0, mivoDdsMasks masks = {})
{
    std::string header(128, '\0');
    const auto put = [&header](size_t offset, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            header[offset + i] = char(value >> (8 * i));
    };
    put(0, 0x20534444);
    put(4, 124);
    put(12, height);
    put(16, width);
    put(24, depth);
    put(28, mipCount);
    put(84, fourCC);
    put(88, bitCount);
    put(92, masks.red);
    put(96, masks.green);
    put(100, masks.blue);
    put(104, masks.alpha);
    put(112, caps2);
    return header;
}
