#pragma once

#include "render/mivoRendererPrimitives.h"
#include "tests/support/mivoFakeCgRenderer.h"

#include <bit>
#include <vector>

// Records each quad with the render state it was drawn in.
class QuadRecorder : public mivoRendererPrimitives
{
public:
    explicit QuadRecorder(const mivoRenderer& renderer) : m_renderer(renderer) {}

    struct Quad
    {
        uint32_t format;
        std::vector<float> data;
        mivoRenderState state;
    };

    bool initialize() override { return true; }
    void release() override {}
    void drawPoint(const float*, uint32_t) override {}
    void drawLine(const float*, uint32_t) override {}
    void drawTriangle(const float*, uint32_t) override {}
    void drawQuad(const float* data, uint32_t format) override
    {
        // Four floats a vertex for each component the format names.
        const size_t floats = 16u * static_cast<size_t>(std::popcount(format & 0xff7u));
        quads.push_back({format, std::vector<float>(data, data + floats), m_renderer.renderState()});
    }
    void drawQuads(const float*, uint32_t, int32_t, int32_t) override {}
    void drawQuadStrip(const float*, uint32_t, int32_t, int32_t) override {}
    void drawPolygon(const float*, int32_t, uint32_t) override {}

    std::vector<Quad> quads;

private:
    const mivoRenderer& m_renderer;
};

// The renderer owns its primitives object: it is given one of its own, and
// the recorder reached through it.
class QuadRenderer : public mivoFakeCgRenderer
{
public:
    QuadRenderer() : recorder(*new QuadRecorder(*this)) { m_primitives = &recorder; }
    QuadRecorder& recorder;
};
