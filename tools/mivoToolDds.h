#pragma once

// The DDS files the production tools write: uncompressed 32-bit texels,
// which the image loader reads from a pack alpha included, and DXT1 or DXT5
// blocks.

#include "platform/mivoWholeFileWriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace mivoToolDds
{
inline void putWord(std::string& bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(char(value >> (8 * i)));
}

// Written whole, or an earlier file left as it was (the cause logged).
inline bool writeFile(const std::string& path, const std::string& bytes)
{
    return mivoWriteWholeFile(path, bytes.data(), bytes.size(), "cannot write ");
}

// The same, giving the system's cause of a failure for the tool's own message.
inline bool writeFile(const std::string& path, const std::string& bytes, std::string& cause)
{
    mivoWholeFileWriter file(path, "cannot write ", "cannot write ");
    if (file.write(bytes.data(), bytes.size()) && file.commit())
        return true;
    cause = file.cause();
    return false;
}

// The header of a picture, up to its pixel format's flags.
inline std::string header(int width, int height, uint32_t pitchOrLinearSize, uint32_t flags, uint32_t levels = 1)
{
    std::string bytes = "DDS ";
    putWord(bytes, 124);
    putWord(bytes, flags);
    putWord(bytes, uint32_t(height));
    putWord(bytes, uint32_t(width));
    putWord(bytes, pitchOrLinearSize);
    putWord(bytes, 0); // depth
    putWord(bytes, levels > 1 ? levels : 0);
    for (int i = 0; i < 11; ++i) // reserved
        putWord(bytes, 0);
    putWord(bytes, 32);
    return bytes;
}

// `rgba` holds R, G, B, A bytes per texel, the bottom row first.
inline bool write(const std::string& path, const std::vector<uint8_t>& rgba, int width, int height)
{
    std::string bytes = header(width, height, uint32_t(width) * 4, 0x100F); // caps, height, width, pitch, pixel format
    putWord(bytes, 0x41);                                                   // RGB with alpha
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
    return writeFile(path, bytes);
}

// `blocks` holds the 4 x 4 blocks of `blockBytes` bytes of each of the
// picture's `levels` (its whole chain, or 1), row by row, level 0 first, in
// the format `fourCC` names ("DXT1": blocks of 8 bytes; "DXT5": 16).
inline bool writeBlocks(const std::string& path, const std::vector<uint8_t>& blocks, int width, int height,
                        uint32_t levels, uint32_t fourCC, uint32_t blockBytes)
{
    const uint32_t linearSize = uint32_t((width + 3) / 4) * uint32_t((height + 3) / 4) * blockBytes;
    // caps, sizes, linear size, format, and the mip count when there are levels
    std::string bytes = header(width, height, linearSize, 0x81007 | (levels > 1 ? 0x20000 : 0), levels);
    putWord(bytes, 0x4); // a FourCC
    putWord(bytes, fourCC);
    for (int i = 0; i < 5; ++i) // bit count, masks
        putWord(bytes, 0);
    putWord(bytes, 0x1000 | (levels > 1 ? 0x400008 : 0)); // a plain texture, with its mip levels
    for (int i = 0; i < 4; ++i)
        putWord(bytes, 0);
    bytes.append(blocks.begin(), blocks.end());
    return writeFile(path, bytes);
}

inline bool writeDxt1(const std::string& path, const std::vector<uint8_t>& blocks, int width, int height,
                      uint32_t levels = 1)
{
    return writeBlocks(path, blocks, width, height, levels, 0x31545844, 8); // "DXT1"
}

inline bool writeDxt5(const std::string& path, const std::vector<uint8_t>& blocks, int width, int height,
                      uint32_t levels = 1)
{
    return writeBlocks(path, blocks, width, height, levels, 0x35545844, 16); // "DXT5"
}
} // namespace mivoToolDds
