#pragma once

#include "render/mivoRendererPrimitives.h"
#include "tests/support/mivoFakeCgRenderer.h"

#include <bit>
#include <cstring>
#include <string>
#include <vector>

// Records each quad with the render state it was drawn in and the tag of
// the fragment program bound for it.
class QuadRecorder : public mivoRendererPrimitives
{
public:
    explicit QuadRecorder(const mivoFakeCgRenderer& renderer) : m_renderer(renderer) {}

    struct Quad
    {
        uint32_t format;
        std::vector<float> data;
        mivoRenderState state;
        // The tag ("// tag <text>" in its source) of the last program bound
        // that carries one; empty without one.
        std::string program;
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
        quads.push_back({format, std::vector<float>(data, data + floats), m_renderer.renderState(), boundTag()});
    }
    void drawQuads(const float*, uint32_t, int32_t, int32_t) override {}
    void drawQuadStrip(const float*, uint32_t, int32_t, int32_t) override {}
    void drawPolygon(const float*, int32_t, uint32_t) override {}

    std::vector<Quad> quads;

private:
    std::string boundTag() const
    {
        const std::vector<std::string>& sources = m_renderer.cg.boundSources;
        for (auto it = sources.rbegin(); it != sources.rend(); ++it)
            if (const size_t at = it->find("// tag "); at != std::string::npos)
                return it->substr(at + 7, it->find('\n', at) - at - 7);
        return std::string();
    }

    const mivoFakeCgRenderer& m_renderer;
};

// The renderer owns its primitives object: it is given one of its own, and
// the recorder reached through it. Reading pixels gives zeros, as from a
// black frame.
class QuadRenderer : public mivoFakeCgRenderer
{
public:
    QuadRenderer() : recorder(*new QuadRecorder(*this)) { m_primitives = &recorder; }

    void readPixels(mivoStatus& status, int32_t, int32_t, int32_t width, int32_t height, void* destination,
                    size_t destinationSize, int32_t) override
    {
        const size_t bytes = size_t(width > 0 ? width : 0) * size_t(height > 0 ? height : 0) * 4;
        if (!destination || destinationSize < bytes)
        {
            status.set(mivoStatus::kFailure);
            return;
        }
        std::memset(destination, 0, bytes);
        status.set(mivoStatus::kSuccess);
    }

    QuadRecorder& recorder;
};
