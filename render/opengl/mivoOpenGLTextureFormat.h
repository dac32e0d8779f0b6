#pragma once

#include "media/mivoTextureFormat.h"

#include <GL/gl.h>
#include <cstdint>
#include <string>

// How a texture's storage format and components reach OpenGL.
struct mivoOpenGLTextureFormat
{
    GLint internalFormat = 0;
    GLenum pixelFormat = 0;
    GLenum pixelType = 0;
    // A block-compressed image's levels are decoded to texels of four bytes
    // (R, G, B, A) as they upload.
    bool decodeBlocks = false;
};

// Maps (kind, storage format, components) to OpenGL's formats. Depth formats
// are only 2D and block-compressed ones never 3D; an unknown pair is reported
// as "unknown internal format". Each refusal names the texture as `texture`
// says (e.g. `picture "sky.dds" of node "sky" (...)`; nothing when empty) and
// what it cannot take: the format, and the components where they matter.
// False, with the error logged, when there is no mapping.
bool mivoMapTextureFormat(int32_t kind, mivoTextureFormat format, int32_t components, mivoOpenGLTextureFormat& out,
                          const std::string& texture = std::string());
