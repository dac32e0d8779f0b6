/*
 * Turns a pixel-format code into its enumerator's spelling. The parameter is a plain integer, so
 * codes without an enumerator, such as 8 to 10, may be passed and take the default branch; a new
 * enumerator needs its own case to get a name.
 */
#include "media/mivoTextureFormat.h"

std::string textureFormatName(int32_t format)
{
    switch (format)
    {
    case TEX_FORMAT_NONE:
        return "TEX_FORMAT_NONE";
    case UNCOMPRESSED_BYTES:
        return "UNCOMPRESSED_BYTES";
    case UNCOMPRESSED_BYTES_BGRA:
        return "UNCOMPRESSED_BYTES_BGRA";
    case UNCOMPRESSED_SHORTS:
        return "UNCOMPRESSED_SHORTS";
    case UNCOMPRESSED_FLOAT16:
        return "UNCOMPRESSED_FLOAT16";
    case UNCOMPRESSED_FLOAT32:
        return "UNCOMPRESSED_FLOAT32";
    case UNCOMPRESSED_DEPTH16:
        return "UNCOMPRESSED_DEPTH16";
    case UNCOMPRESSED_DEPTH24:
        return "UNCOMPRESSED_DEPTH24";
    case COMPRESSED_DXT1:
        return "COMPRESSED_DXT1";
    case COMPRESSED_DXT3:
        return "COMPRESSED_DXT3";
    case COMPRESSED_DXT5:
        return "COMPRESSED_DXT5";
    default:
        return "unknown format";
    }
}
