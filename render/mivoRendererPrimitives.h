#pragma once

#include <cstdint>

// Draws single primitives from vertex blocks (see mivoVertexArray for the
// layout), streaming them through buffers of the back-end. Made by the
// back-end, owned by the renderer.
class mivoRendererPrimitives
{
public:
    virtual ~mivoRendererPrimitives() = default;

    // Creates the streaming buffers; false when the back-end lacks them.
    virtual bool initialize() = 0;
    // Deletes the streaming buffers.
    virtual void release() = 0;
    virtual void drawPoint(const float* data, uint32_t format) = 0;
    virtual void drawLine(const float* data, uint32_t format) = 0;
    virtual void drawTriangle(const float* data, uint32_t format) = 0;
    virtual void drawQuad(const float* data, uint32_t format) = 0;
    // quadCount x 4 vertices of a block holding vertexCount vertices per component.
    virtual void drawQuads(const float* data, uint32_t format, int32_t vertexCount, int32_t quadCount) = 0;
    // quadCount x 2 + 2 vertices as one strip.
    virtual void drawQuadStrip(const float* data, uint32_t format, int32_t vertexCount, int32_t quadCount) = 0;
    // A planar polygon of vertexCount vertices, triangulated.
    virtual void drawPolygon(const float* data, int32_t vertexCount, uint32_t format) = 0;
};
