#pragma once

#include <cstdint>
#include <string>

// Pixel-format codes shared by images and textures: what an image holds and
// what a texture or render target is made of. Codes 8, 9 and 10 have no
// name; 6 to 9 count as depth formats on the texture side.
enum mivoTextureFormat : int32_t
{
    TEX_FORMAT_NONE = 0,
    UNCOMPRESSED_BYTES = 1,
    UNCOMPRESSED_BYTES_BGRA = 2,
    UNCOMPRESSED_SHORTS = 3,
    // Held in images as 32-bit floats; only the GPU copy is half precision.
    UNCOMPRESSED_FLOAT16 = 4,
    UNCOMPRESSED_FLOAT32 = 5,
    UNCOMPRESSED_DEPTH16 = 6,
    UNCOMPRESSED_DEPTH24 = 7,
    COMPRESSED_DXT1 = 11,
    COMPRESSED_DXT3 = 12,
    COMPRESSED_DXT5 = 13,
};

// The code's name ("UNCOMPRESSED_BYTES", ...), "unknown format" for any other code.
std::string textureFormatName(int32_t format);
