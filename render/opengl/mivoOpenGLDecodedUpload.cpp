/*
 * Uploads block-compressed pictures as plain 8-bit texels, decoding them on the CPU in strips so
 * that a whole level never has to be held decoded unless it fits in one strip.
 * mivoChooseDecodedUpload comes first: it sets the format and the decodeBlocks flag, which the
 * level count and the upload then depend on.
 */
#include "render/opengl/mivoOpenGLDecodedUpload.h"

#include "core/mivoLog.h"
#include "media/mivoBlockDecoder.h"
#include "media/mivoImage.h"
#include "media/mivoImageLimits.h"
#include "render/opengl/mivoOpenGLDriverErrors.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
constexpr size_t kDecodedTexelBytes = 4;
} // namespace

void mivoChooseDecodedUpload(const mivoImage& image, mivoOpenGLTextureFormat& format, const std::string& picture)
{
    if (!image.isCompressed())
        return;
    const std::string refusal = decodedUploadRefusal({.width = image.width(),
                                                      .height = image.height(),
                                                      .depth = image.depth(),
                                                      .faces = image.faceCount(),
                                                      .format = image.format(),
                                                      .components = image.componentCount(),
                                                      .mipChain = image.levelCount() > 1},
                                                     kMivoDecodedStripBytes);
    // On refusal the format stays as the caller passed it, so decodeBlocks is not set here.
    if (!refusal.empty())
    {
        logWarning("the compressed " + picture + " keeps its blocks, which this renderer samples slowly: " + refusal +
                   "; it is sampled without anisotropic filtering");
        return;
    }
    // The decoded texels carry alpha; a three-component picture leaves it out,
    // as its blocks would.
    format.internalFormat = image.componentCount() == 3 ? GL_RGB8 : GL_RGBA8;
    format.pixelFormat = GL_RGBA;
    format.pixelType = GL_UNSIGNED_BYTE;
    format.decodeBlocks = true;
}

int32_t mivoUploadedLevelCount(const mivoImage& image, const mivoOpenGLTextureFormat& format)
{
    // A single-level picture gets room for a full mip chain once decoded. mivoUploadDecodedLevels
    // fills only the levels the image has, so the count can exceed what it uploads.
    if (format.decodeBlocks && image.levelCount() == 1)
        return mivoImage::fullMipLevelCount(image.width(), image.height(), image.depth());
    return image.levelCount();
}

bool mivoUploadDecodedLevels(GLenum target, const mivoImage& image, int32_t face, const mivoOpenGLTextureFormat& format,
                             const std::string& texture)
{
    const uint32_t blockBytes = mivoCompressedBlockBytes(image.format());
    std::vector<uint8_t> strip;
    for (int32_t level = 0; level < image.levelCount(); ++level)
    {
        const uint32_t width = image.width(level);
        const uint32_t height = image.height(level);
        // The null pointer only allocates the level; the strips fill it below. Checking the driver
        // straight after spares decoding a level it refused.
        glTexImage2D(target, level, format.internalFormat, GLsizei(width), GLsizei(height), 0, format.pixelFormat,
                     format.pixelType, nullptr);
        if (!mivoDriverTookLevel(texture, image, face, level))
            return false;
        const uint8_t* blocks = image.levelData(face, level);
        if (!blocks || blockBytes == 0)
            continue;
        const size_t blockRowTexelBytes = size_t(width) * 4 * kDecodedTexelBytes;
        // Strips are whole block rows, at least one, so each starts on a block boundary. At width
        // 1024 a block row decodes to 1024 * 4 * 4 = 16384 bytes, so a limit of 1 MiB, for
        // example, would give 64 block rows, or 256 texel rows.
        const uint32_t stripRows = 4 * uint32_t(std::max<size_t>(kMivoDecodedStripBytes / blockRowTexelBytes, 1));
        strip.resize(size_t(width) * std::min(height, stripRows) * kDecodedTexelBytes);
        // A partial block at the right edge is stored whole: width 10 takes (10 + 3) / 4 = 3
        // blocks per row.
        const size_t blockRowBytes = size_t((width + 3) / 4) * blockBytes;
        for (uint32_t top = 0; top < height; top += stripRows)
        {
            // The last strip may be shorter, and not a multiple of 4: height 10 in strips of 4
            // gives 4, 4 and 2 rows.
            const uint32_t rows = std::min(height - top, stripRows);
            mivoDecodeBlocks(image.format(), blocks + size_t(top / 4) * blockRowBytes, width, rows, strip.data());
            glTexSubImage2D(target, level, 0, GLint(top), GLsizei(width), GLsizei(rows), format.pixelFormat,
                            format.pixelType, strip.data());
        }
        if (!mivoDriverTookLevel(texture, image, face, level))
            return false;
    }
    return true;
}
