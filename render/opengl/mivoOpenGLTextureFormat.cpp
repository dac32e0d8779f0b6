/*
 * Translates a texture kind, storage format and component count into the three values OpenGL's
 * upload calls take. Depth formats are settled by rules of their own, compressed volumes are
 * turned away, and the remaining requests are looked up in a constant table. A request that
 * matches nothing is logged and returns false with the output untouched, so callers must check the
 * result before using it.
 */
#include "render/opengl/mivoOpenGLTextureFormat.h"

#include "core/mivoLog.h"
#include "media/mivoImage.h"
#include "render/mivoTexture.h"

#include <GL/glext.h>

namespace
{
// One supported pairing. The components and format form the key, and gl is copied out whole; the
// rows leave decodeBlocks at false, so decoding is chosen after the mapping.
struct FormatRow
{
    int32_t components;
    mivoTextureFormat format;
    mivoOpenGLTextureFormat gl;
};

// Images keep half floats as 32-bit floats (only the texture holds half
// precision), so every float format uploads from GL_FLOAT.
const FormatRow kRows[] = {
    {4, COMPRESSED_DXT1, {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, GL_RGBA, GL_UNSIGNED_BYTE}},
    {4, COMPRESSED_DXT3, {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_RGBA, GL_UNSIGNED_BYTE}},
    {4, COMPRESSED_DXT5, {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_RGBA, GL_UNSIGNED_BYTE}},
    {4, UNCOMPRESSED_BYTES, {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE}},
    {4, UNCOMPRESSED_BYTES_BGRA, {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE}},
    {4, UNCOMPRESSED_FLOAT16, {GL_RGBA16F_ARB, GL_RGBA, GL_FLOAT}},
    {4, UNCOMPRESSED_FLOAT32, {GL_RGBA32F_ARB, GL_RGBA, GL_FLOAT}},
    {3, COMPRESSED_DXT1, {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_RGB, GL_UNSIGNED_BYTE}},
    {3, UNCOMPRESSED_BYTES, {GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE}},
    {3, UNCOMPRESSED_BYTES_BGRA, {GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE}},
    {3, UNCOMPRESSED_FLOAT16, {GL_RGB16F_ARB, GL_RGB, GL_FLOAT}},
    {3, UNCOMPRESSED_FLOAT32, {GL_RGB32F_ARB, GL_RGB, GL_FLOAT}},
    {2, UNCOMPRESSED_BYTES, {GL_LUMINANCE8_ALPHA8, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE}},
    {2, UNCOMPRESSED_FLOAT16, {GL_LUMINANCE_ALPHA16F_ARB, GL_LUMINANCE_ALPHA, GL_FLOAT}},
    {2, UNCOMPRESSED_FLOAT32, {GL_LUMINANCE_ALPHA32F_ARB, GL_LUMINANCE_ALPHA, GL_FLOAT}},
    {1, UNCOMPRESSED_BYTES, {GL_LUMINANCE8, GL_LUMINANCE, GL_UNSIGNED_BYTE}},
    {1, UNCOMPRESSED_BYTES_BGRA, {GL_LUMINANCE8, GL_LUMINANCE, GL_UNSIGNED_BYTE}},
    {1, UNCOMPRESSED_FLOAT16, {GL_LUMINANCE16F_ARB, GL_LUMINANCE, GL_FLOAT}},
    {1, UNCOMPRESSED_FLOAT32, {GL_LUMINANCE32F_ARB, GL_LUMINANCE, GL_FLOAT}},
};

// Builds the optional middle of a log line: texture "sky" becomes ` for texture "sky"`, and an
// empty name adds nothing, not even a space.
std::string forTexture(const std::string& texture)
{
    return texture.empty() ? std::string() : " for " + texture;
}
} // namespace

bool mivoMapTextureFormat(int32_t kind, mivoTextureFormat format, int32_t components, mivoOpenGLTextureFormat& out,
                          const std::string& texture)
{
    // Depth formats have no rows in the table; those not accepted in this branch go straight to
    // the error at the end.
    if (mivoTexture::isDepthFormat(format))
    {
        // Null means the kind may hold depth; the texts differ so that the log says which kind was
        // refused.
        const char* refused = kind == eMivoTextureCubeMap ? "cannot create depth cubeMap texture"
                              : kind == eMivoTexture1D    ? "cannot create depth 1D texture"
                              : kind == eMivoTexture3D    ? "cannot create depth 3D texture"
                                                          : nullptr;
        if (refused)
        {
            logError(refused + forTexture(texture) + ": " + textureFormatName(format));
            return false;
        }
        // The component count does not alter the result, but two components are not accepted and
        // end as an unknown format.
        if ((format == UNCOMPRESSED_DEPTH16 || format == UNCOMPRESSED_DEPTH24) &&
            (components == 4 || components == 3 || components == 1))
        {
            // The internal format is unsized, so the driver picks the precision, and 16 and 24 bit
            // requests map alike.
            out = {GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE};
            return true;
        }
    }
    else if (kind == eMivoTexture3D && mivoImage::isCompressedFormat(format))
    {
        // Block compression is for flat pictures; a volume would be handed
        // over as uncompressed texels the image does not have.
        logError("cannot create compressed 3D texture" + forTexture(texture) + ": " + textureFormatName(format));
        return false;
    }
    else
    {
        for (const FormatRow& row : kRows)
        {
            // Both keys must match: DXT1 has rows for three and four components, so with one
            // component it finds none and is reported below.
            if (row.components == components && row.format == format)
            {
                out = row.gl;
                return true;
            }
        }
    }
    // Component counts outside 1..4 have no OpenGL form either.
    logError("unknown internal format" + forTexture(texture) + ": " + std::to_string(components) + " components of " +
             textureFormatName(format));
    return false;
}
