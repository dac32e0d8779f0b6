#include "render/opengl/mivoOpenGLBuffers.h"

#include "render/mivoCgShadingProgram.h"
#include "render/mivoStorageKind.h"
#include "render/opengl/mivoOpenGLEntryPoints.h"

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
    cgGLSetParameterPointer(parameter, 4, GL_FLOAT, 0,
                            reinterpret_cast<const void*>(static_cast<intptr_t>(byteOffset)));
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
    glDrawElements(static_cast<GLenum>(mode), end - first, GL_UNSIGNED_INT,
                   reinterpret_cast<const void*>(static_cast<intptr_t>(first) * 4));
    status.set(mivoStatus::kSuccess);
}
