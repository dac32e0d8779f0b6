#pragma once

#include "media/mivoTextureFormat.h"

#include <GL/gl.h>
#include <cstdint>

// How a texture's storage format and components reach OpenGL.
struct mivoOpenGLTextureFormat
{
    GLint internalFormat = 0;
    GLenum pixelFormat = 0;
    GLenum pixelType = 0;
};

// Maps (kind, storage format, components) to OpenGL's formats. Depth formats
// are only 2D; an unknown pair is reported as "unknown internal format".
// False, with the error logged, when there is no mapping.
bool mivoMapTextureFormat(int32_t kind, mivoTextureFormat format, int32_t components, mivoOpenGLTextureFormat& out);
