/*
 * Projects the node's origin to a point in the picture and blurs the input texture with a sampled
 * shader effect around it, blending the result over the caller's target. Evaluating the "sp" plug
 * loads the shader, with the sample count compiled in as a define. During a draw, passes 0 and 1
 * alternate between the shared swap texture and the input, and pass 2 blends into the restored
 * target. The light position depends on the swap's picture region, so the swap has to be matched
 * to the input before the passes set their parameters.
 */
#include "nodes/post/mivoScreenSpaceVolumetricLightNode.h"

#include "core/mivoEngineServices.h"
#include "core/mivoMatrix.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoAttributeHandle.h"
#include "graph/mivoDagPath.h"
#include "graph/mivoTypeAttributes.h"
#include "graph/mivoView.h"
#include "nodes/post/mivoPictureRegion.h"
#include "render/mivoRenderer.h"
#include "render/mivoShaderParameter.h"
#include "render/mivoShadingProgramContainer.h"
#include "render/mivoTextureHolder.h"

namespace
{
const char* const kVolumetricSwapName = "ScreenSpaceVolumetricLightSwapTexture";
const char* const kVolumetricRequirement = "shaderModel_3_0";
} // namespace

mivoScreenSpaceVolumetricLightNode::mivoScreenSpaceVolumetricLightNode(const std::string& name,
                                                                       mivoNodeContainer* container)
    : mivoScreenSpacePassNode(name, container)
{
    // Paired with the unregister call in the destructor; the two must stay balanced for each node.
    registerNodeType<mivoScreenSpaceVolumetricLightNode>();
}

mivoScreenSpaceVolumetricLightNode::~mivoScreenSpaceVolumetricLightNode()
{
    unregisterNodeType<mivoScreenSpaceVolumetricLightNode>();
}

mivoDependencyNode* mivoScreenSpaceVolumetricLightNode::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivoScreenSpaceVolumetricLightNode(name, container);
}

void mivoScreenSpaceVolumetricLightNode::initializeAttributes()
{
    mivoTypeAttributes attributes;
    s_samples = attributes.add(createIntBlueprint("nos", 16));
    s_passes = attributes.add(createIntBlueprint("nop", 1));
    s_density = attributes.add(createFloatBlueprint("density", 0.5f));
    s_weight = attributes.add(createFloatBlueprint("weight", 0.7f));
    s_exposure = attributes.add(createFloatBlueprint("exposure", 1.0f));
    s_decay = attributes.add(createFloatBlueprint("decay", 0.9f));
    s_lightColor = attributes.add(createColorBlueprint("lc", 1.0f, 1.0f, 1.0f));
    // Both blend codes default to 1, which blendFactor turns into GL_ONE, so the effect is added
    // to the picture unless the scene says otherwise.
    s_sourceBlending = attributes.add(createIntBlueprint("srcBlending", 1));
    s_destinationBlending = attributes.add(createIntBlueprint("dstBlending", 1));
    s_input = addTextureAttribute(attributes, "st");
    s_depth = addTextureAttribute(attributes, "sdt");
    s_swapOutput = addTextureAttribute(attributes, "swapt");
    s_program =
        attributes.add(createIntBlueprint("sp", 0), mivoTypeAttributes::kOutput | mivoTypeAttributes::kStructural);
    // A change to one of these invalidates the program, and the next read of "sp" loads it again.
    // The sample count has to be in the list because its value is compiled into the program.
    for (mivoAttributeBlueprint* input : {s_input, s_depth, s_samples, s_passes, s_density, s_weight, s_exposure,
                                          s_decay, s_lightColor, s_sourceBlending, s_destinationBlending})
        attributes.affects(input, s_program);
    s_swap = declareSwap(kVolumetricRequirement, kVolumetricSwapName, false);
}

void mivoScreenSpaceVolumetricLightNode::releaseAttributes()
{
    releaseSwap(kVolumetricRequirement, s_swap);
}

mivoTextureHolder* mivoScreenSpaceVolumetricLightNode::textureForAttribute(const std::string& name)
{
    // Every node of the type answers with the same holder, which is null once the attributes are
    // released.
    if (name == "swapt")
        return s_swap;
    return mivoScreenSpacePassNode::textureForAttribute(name);
}

void mivoScreenSpaceVolumetricLightNode::compute(mivoStatus& status, mivoAttributeHandle plug)
{
    if (plug.blueprint() != s_program)
        return mivoScreenSpacePassNode::compute(status, plug);
    // Success is reported even if loading fails; a failed link shows only in the log.
    loadShader();
    status.set(mivoStatus::kSuccess);
}

void mivoScreenSpaceVolumetricLightNode::appendProgramDefines(mivoShadingProgramContainer* program,
                                                              std::string& defines)
{
    // The base's defines come first and this one is appended: the default "nos" of 16 adds
    // "NUM_SSVL_SAMPLES = 16;".
    mivoScreenSpacePassNode::appendProgramDefines(program, defines);
    if (program && program->kind() == 1)
        defines += "NUM_SSVL_SAMPLES = " + std::to_string(sampleCount()) + ";";
}

void mivoScreenSpaceVolumetricLightNode::generateOutputCode(mivoStatus& status, mivoAttributeHandle plug,
                                                            mivoShadingProgramContainer* program, uint8_t inlineFlag)
{
    textureReadCode(status, plug, program, inlineFlag, {s_input, s_depth, s_swapOutput});
}

int32_t mivoScreenSpaceVolumetricLightNode::blendFactor(int32_t code)
{
    // GL_ZERO, GL_ONE, GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_DST_COLOR,
    // GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA,
    // GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA_SATURATE.
    static const int32_t kFactors[] = {0, 1, 0x300, 0x301, 0x306, 0x307, 0x302, 0x303, 0x304, 0x305, 0x308};
    // The code is an index into the table, not a GL value: 6 gives 0x302, GL_SRC_ALPHA. Anything
    // outside 0 to 10, such as -1 or 11, falls back to GL_ONE.
    return code >= 0 && code <= 10 ? kFactors[code] : 1;
}

int32_t mivoScreenSpaceVolumetricLightNode::sampleCount() const
{
    return static_cast<int32_t>(clampToLimit("nos", intValue(s_samples), kMaxSamples));
}

std::array<float, 2> mivoScreenSpaceVolumetricLightNode::screenLightPosition() const
{
    mivoEngineServices* services = mivoEngineServices::instance();
    mivoView* view = services ? services->currentView() : nullptr;
    // Without a view there is nothing to project with, so the light is put at the picture's
    // centre.
    if (!view)
        return {0.5f, 0.5f};
    // With w = 1 the matrices' translation applies. A node without a path keeps this point, so the
    // world origin is projected.
    mivoVector4 point{0.0f, 0.0f, 0.0f, 1.0f};
    if (mivoDagPath* path = dagPath())
        point = path->worldMatrix().transformVector(point);
    point = view->viewProjectionMatrix().transformVector(point);
    // Divides by w, then maps -1..1 to 0..1: clip x = 1, y = -2, w = 4 gives 0.25 and -0.5, hence
    // 0.625 and 0.25. The result isn't clamped, so a light outside the picture yields values
    // outside 0 to 1.
    return {point.x / point.w * 0.5f + 0.5f, point.y / point.w * 0.5f + 0.5f};
}

void mivoScreenSpaceVolumetricLightNode::setProgramParameters(mivoStatus& status, mivoShaderParameter* parameter)
{
    mivoShadingProgramContainer* program = parameter ? parameter->container() : nullptr;
    if (!program)
        return mivoScreenSpacePassNode::setProgramParameters(status, parameter);
    const std::string& name = parameter->name();
    status.set(mivoStatus::kSuccess);
    if (name == "ScreenLightPos")
    {
        // Where the light lies in the picture, read through its region.
        std::array<float, 2> position = screenLightPosition();
        // The region is the input's, copied by matchInput earlier in the same draw. The position
        // is converted in place to match the coordinates the quad reads with.
        if (s_swap)
            mivoPictureRegion::toTexture(s_swap->pictureRegion, position[0], position[1]);
        program->setFloat2Parameter(name, position[0], position[1]);
    }
    else if (name == "Density")
        program->setFloatParameter(name, floatValue(s_density));
    else if (name == "Weight")
        program->setFloatParameter(name, floatValue(s_weight));
    else if (name == "Exposure")
        program->setFloatParameter(name, floatValue(s_exposure));
    else if (name == "Decay")
        program->setFloatParameter(name, floatValue(s_decay));
    else if (name == "LightColor")
    {
        const mivoAttributeHandle color = attribute(s_lightColor);
        float rgb[3] = {1.0f, 1.0f, 1.0f};
        for (int i = 0; i < 3; ++i)
        {
            // A status of its own keeps a failed channel read from replacing the success already
            // reported to the caller.
            mivoStatus read;
            color.child(i).getFloat(read, rgb[i]);
        }
        program->setFloat3Parameter(name, rgb[0], rgb[1], rgb[2]);
    }
    else
        mivoScreenSpacePassNode::setProgramParameters(status, parameter);
}

void mivoScreenSpaceVolumetricLightNode::drawLocator(mivoDagPath*)
{
    mivoRenderer* renderer = mivoEngineServices::currentRenderer();
    mivoTextureHolder* input = textureOf(s_input);
    if (!renderer || !input)
        return;
    // No ping-pong pass runs for a count of 0 or below; pass 2 still blends.
    const int32_t passes = static_cast<int32_t>(clampToLimit("nop", intValue(s_passes), kMaxIterations));
    // The programs take at most kMaxSamples samples; a larger "nos" is named once.
    static_cast<void>(sampleCount());
    matchInput(s_swap, input, input->width(), input->height(), kVolumetricSwapName);

    // Render-target sets built on the input during the passes take the
    // single-sample path; the input's own setting comes back afterwards.
    const bool multisample = input->isMultisample();
    input->setMultisample(false);
    beginPasses(*renderer);
    // Read for its side effect: a stale program is loaded here, before the first pass binds the
    // shader.
    intValue(s_program);

    // The passes keep the caller's viewport, which in a camera's render is
    // the part of the target its picture fills: the quad reads that region.
    float quad[32];
    pictureQuad(s_swap->pictureRegion, quad);
    for (int32_t i = 0; i < passes; ++i)
    {
        fullScreenPass(*renderer, 0, s_swap, quad);
        // Skipped after the last round so that the final result stays in the swap. A count of 3
        // runs passes 0, 1, 0, 1, 0; a count of 1 runs only pass 0 and leaves the input unwritten.
        if (i != passes - 1)
            fullScreenPass(*renderer, 1, input, quad);
    }
    input->setMultisample(multisample);

    // Only the targets are popped here: pass 2 has to draw into the caller's target but still
    // needs the depth test off and the colour-only mask. That split is why finishPasses, which
    // pops both together, doesn't fit.
    renderer->popRenderTargets();
    // Needed even though fullScreenPass sets the same matrices, because with a count of 0 it never
    // ran.
    setPassMatrices(*renderer);
    // Set only now, so that these factors don't apply to the passes between the swap and the
    // input.
    renderer->setBlendFunction(blendFactor(intValue(s_sourceBlending)), blendFactor(intValue(s_destinationBlending)));
    drawPass(*renderer, 2, quad);
    renderer->popRenderState();
    // Released last, once pass 2 can no longer need the swap's picture.
    s_swap->releaseRenderTarget();
}
