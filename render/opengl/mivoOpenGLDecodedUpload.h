#pragma once

#include "render/opengl/mivoOpenGLTextureFormat.h"

#include <GL/gl.h>
#include <cstddef>
#include <cstdint>
#include <string>

class mivoImage;

// Block-compressed pictures on a renderer that samples their blocks slowly
// (Mesa's software renderers keep the blocks and decode them as a shader
// reads texels): their levels are decoded to texels of four bytes as they
// upload, a strip of block rows at a time, and the driver keeps plain RGB8
// or RGBA8 texels.

// Decoded texels handed over at a time: at least one row of blocks of the
// widest picture (16384 texels, 256 KiB).
constexpr size_t kMivoDecodedStripBytes = size_t(1) << 20;

// Chooses how a block-compressed image uploads on such a renderer: decoded
// when what that costs fits the picture budget, `format` then becoming the
// decoded form; else as its blocks, which the log says once, naming the
// picture (`picture`: the picture as its messages name it, with the node
// that asked for it) and the cause, and that the texture samples them
// without anisotropic filtering (mivoOpenGLTexture). Other images are left
// as they are.
void mivoChooseDecodedUpload(const mivoImage& image, mivoOpenGLTextureFormat& format, const std::string& picture);

// The mip levels a texture made from the image holds: the image's, or for
// a decoded image of one level its whole chain, which the driver builds from
// the decoded texels, as a picture of bytes has its chain built.
int32_t mivoUploadedLevelCount(const mivoImage& image, const mivoOpenGLTextureFormat& format);

// Uploads every level of one face of a block-compressed image, decoded, into
// a 2D target (or a cube face) as `format` says. Without pixels only the
// storage is specified. False at the first level the driver refuses, which
// is logged naming `texture`.
bool mivoUploadDecodedLevels(GLenum target, const mivoImage& image, int32_t face, const mivoOpenGLTextureFormat& format,
                             const std::string& texture);
