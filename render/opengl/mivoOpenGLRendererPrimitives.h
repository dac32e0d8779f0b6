#pragma once

#include "render/mivoRendererPrimitives.h"
#include "render/opengl/mivoOpenGLVertexArrays.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <array>
#include <cstddef>

class mivoPlatformGLWindow;

// Streams primitives through eleven array buffers, one per vertex component
// (position, normal, colour, texture sets 0..7), all of one capacity that
// grows when a draw needs more room. A draw reads the arrays of its
// components and no other; they are disabled after it. Loads its own buffer
// entry points, as it is made before the renderer's extensions.
class mivoOpenGLRendererPrimitives final : public mivoRendererPrimitives
{
public:
    // `arrays` are the renderer's and outlive the object.
    mivoOpenGLRendererPrimitives(mivoPlatformGLWindow* glWindow, mivoOpenGLVertexArrays& arrays);

    bool initialize() override;
    void release() override;
    void drawPoint(const float* data, uint32_t format) override;
    void drawLine(const float* data, uint32_t format) override;
    void drawTriangle(const float* data, uint32_t format) override;
    void drawQuad(const float* data, uint32_t format) override;
    void drawQuads(const float* data, uint32_t format, int32_t vertexCount, int32_t quadCount) override;
    void drawQuadStrip(const float* data, uint32_t format, int32_t vertexCount, int32_t quadCount) override;
    void drawPolygon(const float* data, int32_t vertexCount, uint32_t format) override;

    // Bytes each buffer holds; 96 vertices of 4 floats at first.
    static constexpr size_t kInitialCapacity = 1536;
    // Triangles per batch of the polygon path.
    static constexpr int32_t kBatchTriangles = 32;
    size_t capacity() const { return m_capacity; }

private:
    // Buffer slots, those of the arrays they feed.
    static constexpr int kPosition = mivoOpenGLVertexArrays::kPosition;
    static constexpr int kNormal = mivoOpenGLVertexArrays::kNormal;
    static constexpr int kColor = mivoOpenGLVertexArrays::kColor;
    static constexpr int kTexCoord0 = mivoOpenGLVertexArrays::kTexCoord0;
    static constexpr int kBufferCount = kTexCoord0 + mivoOpenGLVertexArrays::kTexCoordSets;

    void createBuffers(size_t bytes);
    void deleteBuffers();
    // Copies each present component's sub-block of vertexCount vertices into its buffer.
    void fill(const float* data, uint32_t format, int32_t vertexCount);
    // Feeds the format's arrays from their buffers and disables every other.
    void enableArrays(uint32_t format);
    void disableArrays();
    void drawArrays(GLenum mode, const float* data, uint32_t format, int32_t vertexCount, int32_t drawCount);

    mivoPlatformGLWindow* m_glWindow;
    mivoOpenGLVertexArrays& m_arrays;
    PFNGLGENBUFFERSARBPROC m_genBuffers = nullptr;
    PFNGLBINDBUFFERARBPROC m_bindBuffer = nullptr;
    PFNGLBUFFERDATAARBPROC m_bufferData = nullptr;
    PFNGLMAPBUFFERARBPROC m_mapBuffer = nullptr;
    PFNGLUNMAPBUFFERARBPROC m_unmapBuffer = nullptr;
    PFNGLDELETEBUFFERSARBPROC m_deleteBuffers = nullptr;
    PFNGLBUFFERSUBDATAARBPROC m_bufferSubData = nullptr;
    std::array<GLuint, kBufferCount> m_buffers{};
    size_t m_capacity = 0;
};
