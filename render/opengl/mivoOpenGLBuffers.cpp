#include "render/opengl/mivoOpenGLBuffers.h"

#include "render/mivoCgShadingProgram.h"
#include "render/mivoPassLog.h"
#include "render/mivoStorageKind.h"
#include "render/opengl/mivoOpenGLEntryPoints.h"
#include "render/opengl/mivoOpenGLRenderer.h"

#include <Cg/cgGL.h>
#include <cstdint>
#include <cstring>

namespace
{
// Fills a buffer object: a write-only mapping when the capacity suffices,
// otherwise a new buffer of exactly `count` elements.
bool fillBuffer(GLenum target, GLuint& name, int32_t& capacity, int32_t kind, const void* data, int32_t count,
                size_t elementSize)
{
    if (!name && !data)
        return false;
    const size_t bytes = static_cast<size_t>(count) * elementSize;
    if (name && capacity >= count)
    {
        mivoGL::glBindBufferARB(target, name);
        bool mapped = true;
        if (data)
        {
            void* destination = mivoGL::glMapBufferARB(target, GL_WRITE_ONLY_ARB);
            mapped = destination != nullptr;
            if (mapped)
            {
                std::memcpy(destination, data, bytes);
                mivoGL::glUnmapBufferARB(target);
            }
        }
        mivoGL::glBindBufferARB(target, 0);
        return mapped;
    }
    if (name)
        mivoGL::glDeleteBuffersARB(1, &name);
    mivoGL::glGenBuffersARB(1, &name);
    capacity = count;
    mivoGL::glBindBufferARB(target, name);
    mivoGL::glBufferDataARB(target, static_cast<GLsizeiptrARB>(bytes), data,
                            mivoIsLentStorage(kind) ? GL_STREAM_DRAW_ARB : GL_STATIC_DRAW_ARB);
    mivoGL::glBindBufferARB(target, 0);
    return true;
}

// GLSL vertex programs from Cg read the conventional arrays (gl_Color,
// gl_MultiTexCoordN) for these inputs, while Cg's parameter pointer feeds
// the generic attribute that only some drivers alias with them; the
// conventional array is set too, so every driver sees the data.
enum class ConventionalArray
{
    none,
    color,
    texCoord,
};

ConventionalArray conventionalArray(CGparameter parameter, int& unit)
{
    const CGresource resource = cgGetParameterResource(parameter);
    const CGprofile profile = cgGetProgramProfile(cgGetParameterProgram(parameter));
    if (profile != CG_PROFILE_GLSLV)
        return ConventionalArray::none;
    if (resource == CG_ATTR3)
        return ConventionalArray::color;
    if (resource >= CG_ATTR8 && resource <= CG_ATTR15)
    {
        unit = resource - CG_ATTR8;
        return ConventionalArray::texCoord;
    }
    return ConventionalArray::none;
}

void setConventionalArray(CGparameter parameter, const void* offset, bool enable)
{
    int unit = 0;
    switch (conventionalArray(parameter, unit))
    {
    case ConventionalArray::color:
        if (enable)
        {
            glColorPointer(4, GL_FLOAT, 0, offset);
            glEnableClientState(GL_COLOR_ARRAY);
        }
        else
            glDisableClientState(GL_COLOR_ARRAY);
        break;
    case ConventionalArray::texCoord:
        if (!mivoGL::glClientActiveTextureARB)
            break;
        mivoGL::glClientActiveTextureARB(GL_TEXTURE0_ARB + unit);
        if (enable)
        {
            glTexCoordPointer(4, GL_FLOAT, 0, offset);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        else
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        mivoGL::glClientActiveTextureARB(GL_TEXTURE0_ARB);
        break;
    case ConventionalArray::none:
        break;
    }
}

void deleteBuffer(uint32_t name)
{
    if (name)
    {
        const GLuint glName = name;
        mivoGL::glDeleteBuffersARB(1, &glName);
    }
}
} // namespace

mivoOpenGLVertexBuffer::~mivoOpenGLVertexBuffer()
{
    deleteBuffer(m_bufferName);
}

void mivoOpenGLVertexBuffer::fill(mivoStatus& status, const float* data, int32_t count)
{
    GLuint name = m_bufferName;
    const bool filled = fillBuffer(GL_ARRAY_BUFFER_ARB, name, m_count, m_kind, data, count, 16);
    m_bufferName = name;
    status.set(filled ? mivoStatus::kSuccess : mivoStatus::kFailure);
}

void mivoOpenGLVertexBuffer::bind(mivoStatus& status, mivoShaderVaryingParameter* parameter)
{
    auto* varying = static_cast<mivoCgShadingProgramVaryingParameter*>(parameter);
    bindCgParameter(status, varying->parameter(), varying->byteOffset());
}

void mivoOpenGLVertexBuffer::unbind(mivoStatus& status, mivoShaderVaryingParameter* parameter)
{
    unbindCgParameter(status, static_cast<mivoCgShadingProgramVaryingParameter*>(parameter)->parameter());
}

void mivoOpenGLVertexBuffer::bindCgParameter(mivoStatus& status, _CGparameter* parameter, int32_t byteOffset)
{
    mivoGL::glBindBufferARB(GL_ARRAY_BUFFER_ARB, m_bufferName);
    if (!m_clientStateEnabled)
    {
        cgGLEnableClientState(parameter);
        m_clientStateEnabled = true;
    }
    const void* offset = reinterpret_cast<const void*>(static_cast<intptr_t>(byteOffset));
    cgGLSetParameterPointer(parameter, 4, GL_FLOAT, 0, offset);
    setConventionalArray(parameter, offset, true);
    status.set(mivoStatus::kSuccess);
}

void mivoOpenGLVertexBuffer::unbindCgParameter(mivoStatus& status, _CGparameter* parameter)
{
    if (!m_bufferName)
    {
        status.set(mivoStatus::kFailure);
        return;
    }
    if (m_clientStateEnabled)
    {
        m_clientStateEnabled = false;
        cgGLDisableClientState(parameter);
        setConventionalArray(parameter, nullptr, false);
    }
    status.set(mivoStatus::kSuccess);
}

mivoOpenGLIndexBuffer::~mivoOpenGLIndexBuffer()
{
    deleteBuffer(m_bufferName);
}

void mivoOpenGLIndexBuffer::fill(mivoStatus& status, const uint32_t* data, int32_t count)
{
    GLuint name = m_bufferName;
    const bool filled = fillBuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, name, m_count, m_kind, data, count, 4);
    m_bufferName = name;
    status.set(filled ? mivoStatus::kSuccess : mivoStatus::kFailure);
}

void mivoOpenGLIndexBuffer::bind(mivoStatus& status)
{
    mivoGL::glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, m_bufferName);
    status.set(mivoStatus::kSuccess);
}

void mivoOpenGLIndexBuffer::unbind(mivoStatus& status)
{
    if (!m_bufferName)
    {
        status.set(mivoStatus::kFailure);
        return;
    }
    mivoGL::glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    status.set(mivoStatus::kSuccess);
}

void mivoOpenGLIndexBuffer::draw(mivoStatus& status, int32_t first, int32_t end, int32_t mode)
{
    if (!m_bufferName)
    {
        status.set(mivoStatus::kFailure);
        return;
    }
    mivoOpenGLRenderer::beforeDrawing();
    glDrawElements(static_cast<GLenum>(mode), end - first, GL_UNSIGNED_INT,
                   reinterpret_cast<const void*>(static_cast<intptr_t>(first) * 4));
    mivoPassLog::drew();
    status.set(mivoStatus::kSuccess);
}
