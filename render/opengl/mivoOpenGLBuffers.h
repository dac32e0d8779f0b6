#pragma once

#include "render/mivoIndexBuffer.h"
#include "render/mivoVertexBuffer.h"

struct _CGparameter;

// A vertex buffer object. Owned and transient buffers stream, the others are
// static. Needs the renderer's context current.
class mivoOpenGLVertexBuffer final : public mivoVertexBuffer
{
public:
    ~mivoOpenGLVertexBuffer() override;

    void fill(mivoStatus& status, const float* data, int32_t count) override;
    // The parameter is a Cg program's varying parameter.
    void bind(mivoStatus& status, mivoShaderVaryingParameter* parameter) override;
    void unbind(mivoStatus& status, mivoShaderVaryingParameter* parameter) override;
    // Feeds the Cg varying parameter from this buffer at the byte offset;
    // its client state is enabled on the first bind after an unbind.
    void bindCgParameter(mivoStatus& status, _CGparameter* parameter, int32_t byteOffset);
    void unbindCgParameter(mivoStatus& status, _CGparameter* parameter);

    bool clientStateEnabled() const { return m_clientStateEnabled; }
    uint32_t glName() const { return m_bufferName; }

private:
    bool m_clientStateEnabled = false;
};

// An element-array buffer object of 32-bit indices.
class mivoOpenGLIndexBuffer final : public mivoIndexBuffer
{
public:
    ~mivoOpenGLIndexBuffer() override;

    void fill(mivoStatus& status, const uint32_t* data, int32_t count) override;
    void bind(mivoStatus& status) override;
    void unbind(mivoStatus& status) override;
    void draw(mivoStatus& status, int32_t first, int32_t end, int32_t mode) override;

    uint32_t glName() const { return m_bufferName; }
};
