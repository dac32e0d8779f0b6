#pragma once

#include "render/mivoRenderer.h"
#include "render/mivoVertexArray.h"

#include <array>
#include <cstdint>

// Drawing helpers for tests: flat-coloured quads in normalised device
// coordinates through the renderer's primitives, under a plain state.
namespace mivoGLDrawing
{
// Viewport of the given size, identity matrices, no depth test, then applied.
inline void plainState(mivoRenderer& renderer, int32_t width, int32_t height)
{
    renderer.setViewport(0, 0, width, height);
    renderer.setMatrix(mivoRenderer::kModelView, mivoMatrix());
    renderer.setMatrix(mivoRenderer::kProjection, mivoMatrix());
    renderer.setDepthFunction(-1);
    renderer.applyRenderState();
}

// A counter-clockwise quad from (x0, y0) to (x1, y1) at depth z.
inline void quad(mivoRenderer& renderer, float x0, float y0, float x1, float y1, const std::array<float, 4>& color,
                 float z = 0.0f)
{
    float block[32];
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 4; ++c)
            block[4 * i + c] = color[c];
    const float positions[16] = {x0, y0, z, 1, x1, y0, z, 1, x1, y1, z, 1, x0, y1, z, 1};
    for (int i = 0; i < 16; ++i)
        block[16 + i] = positions[i];
    renderer.drawQuad(block, eMivoVertexPosition | eMivoVertexColor);
}
} // namespace mivoGLDrawing
