/*
 * Draws the queued debug lines twice with one shader binding, first under the caller's depth and
 * blend state, then blended under its own. The queue is emptied at the end, so a line lasts for
 * one call.
 */
#include "render/mivoRenderer.h"
#include "render/mivoShader.h"
#include "render/mivoShadingProgramContainer.h"
#include "render/mivoVertexArray.h"

namespace
{
constexpr uint32_t kLineFormat = eMivoVertexPosition | eMivoVertexColor;
} // namespace

void mivoRenderer::drawDebugLines()
{
    setMatrix(kModelView, mivoMatrix());
    applyRenderState();
    // The colour shader is the first camera's; without one the lines draw
    // with the fixed pipeline.
    mivoShader* shader = debugLineShader();
    if (shader != nullptr)
    {
        // Set before bindPass, which reads the parameters while binding.
        if (mivoShadingProgramContainer* vertex = shader->program(0, 0))
            vertex->setStateMatrixParameter("mivoModelViewProjection", kModelViewProjection,
                                            mivoShadingProgramContainer::kMatrixUnchanged);
        shader->bindPass(0);
    }
    for (const mivoDebugLine& line : m_debugLines)
        drawLine(&line.startColor[0], kLineFormat);

    // Again over whatever hides them, faintly.
    pushRenderState();
    setBlendFunction(770, 771);
    setDepthFunction(-1);
    setRenderingMask(30, 0);
    // The shader stays bound from the first round, so no bindPass applies the changed state here.
    applyRenderState();
    for (const mivoDebugLine& line : m_debugLines)
        drawLine(&line.startColor[0], kLineFormat);

    if (shader != nullptr)
        shader->unbindPass(0);
    // The model-view matrix was replaced before the push, so this does not bring back the
    // caller's.
    popRenderState();
    m_debugLines.clear();
}
