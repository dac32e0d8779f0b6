#pragma once

#include "render/mivoIndexBuffer.h"
#include "render/mivoVertexBuffer.h"

struct _CGparameter;
class mivoOpenGLVertexArrays;

// A vertex buffer object. Owned and transient buffers stream, the others are
// static. Needs the renderer's context current; `arrays` are the renderer's.
class mivoOpenGLVertexBuffer final : public mivoVertexBuffer
{
public:
    explicit mivoOpenGLVertexBuffer(mivoOpenGLVertexArrays& arrays) : m_arrays(arrays) {}
    // Disables the arrays that read the buffer, which OpenGL would otherwise
    // turn into arrays of client memory.
    ~mivoOpenGLVertexBuffer() override;

    void fill(mivoStatus& status, const float* data, int32_t count) override;
    // The parameter is a Cg program's varying parameter.
    void bind(mivoStatus& status, mivoShaderVaryingParameter* parameter) override;
    void unbind(mivoStatus& status, mivoShaderVaryingParameter* parameter) override;
    // Feeds the Cg varying parameter from this buffer at the byte offset:
    // its arrays are enabled unless they are, and drawings of elements read
    // them until the unbind. A buffer never filled fails and leaves them
    // disabled, as its offset would be read as an address in client memory.
    void bindCgParameter(mivoStatus& status, _CGparameter* parameter, int32_t byteOffset);
    void unbindCgParameter(mivoStatus& status, _CGparameter* parameter);

    // The buffer feeds an enabled array.
    bool clientStateEnabled() const;
    uint32_t glName() const { return m_bufferName; }

private:
    mivoOpenGLVertexArrays& m_arrays;
};

// An element-array buffer object of 32-bit indices. Its drawing reads the
// arrays bound vertex buffers feed and no other.
class mivoOpenGLIndexBuffer final : public mivoIndexBuffer
{
public:
    explicit mivoOpenGLIndexBuffer(mivoOpenGLVertexArrays& arrays) : m_arrays(arrays) {}
    ~mivoOpenGLIndexBuffer() override;

    void fill(mivoStatus& status, const uint32_t* data, int32_t count) override;
    void bind(mivoStatus& status) override;
    void unbind(mivoStatus& status) override;
    void draw(mivoStatus& status, int32_t first, int32_t end, int32_t mode) override;

    uint32_t glName() const { return m_bufferName; }

private:
    mivoOpenGLVertexArrays& m_arrays;
};
