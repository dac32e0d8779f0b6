#pragma once

// The uncompressed 32-bit DDS the production tools write: the image loader
// reads it from a pack, alpha included.

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace mivoToolDds
{
inline void putWord(std::string& bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(char(value >> (8 * i)));
}

// `rgba` holds R, G, B, A bytes per texel, the bottom row first.
inline bool write(const std::string& path, const std::vector<uint8_t>& rgba, int width, int height)
{
    std::string bytes = "DDS ";
    putWord(bytes, 124);
    putWord(bytes, 0x100F); // caps, height, width, pitch, pixel format
    putWord(bytes, uint32_t(height));
    putWord(bytes, uint32_t(width));
    putWord(bytes, uint32_t(width) * 4);
    for (int i = 0; i < 13; ++i) // depth, mip count, reserved
        putWord(bytes, 0);
    putWord(bytes, 32);
    putWord(bytes, 0x41); // RGB with alpha
    putWord(bytes, 0);
    putWord(bytes, 32);
    putWord(bytes, 0x000000FF);
    putWord(bytes, 0x0000FF00);
    putWord(bytes, 0x00FF0000);
    putWord(bytes, 0xFF000000);
    putWord(bytes, 0x1000); // a plain texture
    for (int i = 0; i < 4; ++i)
        putWord(bytes, 0);
    bytes.append(rgba.begin(), rgba.end());
    std::ofstream file(path, std::ios::binary);
    file.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(file.flush());
}
} // namespace mivoToolDds
