/*
 * Blurs the texture of "st" in place by way of a swap texture. The blueprints and the swap are
 * static: initializeAttributes creates them once for the type, the instances share them, and
 * releaseAttributes gives the swap back. Drawing reads the program plug first, which leads to
 * compute and the loading of the shader, then runs pass 0 into the swap and pass 1 back into the
 * input. Other plugs and texture names go to the base class.
 */
#include "nodes/post/mivoMotionBlurNode.h"

#include "core/mivoEngineServices.h"
#include "core/mivoMatrix.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoAttributeHandle.h"
#include "graph/mivoTypeAttributes.h"
#include "render/mivoRenderer.h"
#include "render/mivoShader.h"
#include "render/mivoTextureHolder.h"

namespace
{
const char* const kMotionBlurSwapName = "motionBlurSwapTexture";
const char* const kMotionBlurRequirement = "shaderModel_2_0";
constexpr uint32_t kMotionBlurQuadFormat = 0x11;
} // namespace

mivoMotionBlurNode::mivoMotionBlurNode(const std::string& name, mivoNodeContainer* container)
    : mivoScreenSpacePassNode(name, container)
{
    registerNodeType<mivoMotionBlurNode>();
}

mivoMotionBlurNode::~mivoMotionBlurNode()
{
    unregisterNodeType<mivoMotionBlurNode>();
}

mivoDependencyNode* mivoMotionBlurNode::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivoMotionBlurNode(name, container);
}

void mivoMotionBlurNode::initializeAttributes()
{
    mivoTypeAttributes attributes;
    s_program =
        attributes.add(createIntBlueprint("sp", 0), mivoTypeAttributes::kOutput | mivoTypeAttributes::kStructural);
    s_input = addTextureAttribute(attributes, "st");
    s_swapOutput = addTextureAttribute(attributes, "swapt");
    attributes.affects(s_input, s_program);
    // The swap is declared under the same requirement string that releaseAttributes passes back,
    // so the two calls must change together.
    s_swap = declareSwap(kMotionBlurRequirement, kMotionBlurSwapName, true);
}

void mivoMotionBlurNode::releaseAttributes()
{
    releaseSwap(kMotionBlurRequirement, s_swap);
}

mivoTextureHolder* mivoMotionBlurNode::textureForAttribute(const std::string& name)
{
    if (name == "swapt")
        return s_swap;
    return mivoScreenSpacePassNode::textureForAttribute(name);
}

void mivoMotionBlurNode::compute(mivoStatus& status, mivoAttributeHandle plug)
{
    if (plug.blueprint() != s_program)
        return mivoScreenSpacePassNode::compute(status, plug);
    loadShader();
    // No integer is written to the plug: its evaluation matters only for loading the shader.
    status.set(mivoStatus::kSuccess);
}

void mivoMotionBlurNode::generateOutputCode(mivoStatus& status, mivoAttributeHandle plug,
                                            mivoShadingProgramContainer* program, uint8_t inlineFlag)
{
    textureReadCode(status, plug, program, inlineFlag, {s_input, s_swapOutput});
}

// Column 9 spans x from 0.9 to 1.0. Neighbouring tiles compute their shared edge by the same
// division, so no gap opens between them.
void mivoMotionBlurNode::gridTile(int32_t i, int32_t j, float quad[32])
{
    const float x0 = static_cast<float>(i) / static_cast<float>(kGridSize);
    const float y0 = static_cast<float>(j) / static_cast<float>(kGridSize);
    const float x1 = static_cast<float>(i + 1) / static_cast<float>(kGridSize);
    const float y1 = static_cast<float>(j + 1) / static_cast<float>(kGridSize);
    const float xs[4] = {x0, x1, x1, x0};
    const float ys[4] = {y0, y0, y1, y1};
    for (int k = 0; k < 4; ++k)
        for (float* value : {quad + 4 * k, quad + 16 + 4 * k})
        {
            // The same four floats go to offset 4k and to offset 16 + 4k, which makes the texture
            // coordinates equal to the positions.
            value[0] = xs[k];
            value[1] = ys[k];
            value[2] = 0.0f;
            value[3] = 1.0f;
        }
}

void mivoMotionBlurNode::drawLocator(mivoDagPath*)
{
    mivoRenderer* renderer = mivoEngineServices::currentRenderer();
    mivoTextureHolder* input = textureOf(s_input);
    // Leaving before beginSwapPasses means there is nothing to undo.
    if (!renderer || !input)
        return;
    float rect[32];
    beginSwapPasses(*renderer, s_swap, input, kMotionBlurSwapName, rect);
    // The value is dropped; the read is there to bring the shader up to date before pass 0 draws.
    intValue(s_program);
    fullScreenPass(*renderer, 0, s_swap, rect);

    setTarget(*renderer, input);
    setPassMatrices(*renderer);
    float quad[32];
    unitQuad(quad);
    if (m_shader)
    {
        m_shader->bindPass(1);
        renderer->drawQuad(quad, kMotionBlurQuadFormat);
        for (int32_t i = 0; i < kGridSize; ++i)
            for (int32_t j = 0; j < kGridSize; ++j)
            {
                gridTile(i, j, quad);
                renderer->drawQuad(quad, kMotionBlurQuadFormat);
            }
        m_shader->unbindPass(1);
    }
    // Runs even without a shader, because it closes what beginSwapPasses opened.
    finishPasses(*renderer, input, s_swap, true);
}
