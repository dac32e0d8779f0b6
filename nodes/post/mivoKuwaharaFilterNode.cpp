/*
 * Filters the input picture into a swap texture and draws it back over the input, either plainly
 * or with a glitch that shifts the colour channels. The tap offsets follow from the swap texture's
 * size and serve both the shader parameter and the choice of a cheaper pass. Evaluation and
 * drawing share one static accumulator: computing the fill raises it and then decays it, while a
 * draw with the glitch switched on but no pause empties it. During a pause the fill moves the
 * position given to the camera's shake, which in turn decides whether the glitch pass runs.
 */
#include "nodes/post/mivoKuwaharaFilterNode.h"

#include "core/mivoEngineServices.h"
#include "core/mivoMatrix.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoAttributeHandle.h"
#include "graph/mivoCameraNode.h"
#include "graph/mivoTypeAttributes.h"
#include "render/mivoRenderer.h"
#include "render/mivoShader.h"
#include "render/mivoShaderParameter.h"
#include "render/mivoShadingProgramContainer.h"
#include "render/mivoTextureHolder.h"

#include <algorithm>
#include <cmath>

namespace
{
const char* const kKuwaharaSwapName = "kuwaharaSwapTexture";
const char* const kKuwaharaRequirement = "shaderModel_2_0";
constexpr uint32_t kQuadFormat = 0x11;
// The pass reading one tap, for the filter whose taps are all on the pixel.
constexpr int32_t kOneTapPass = 3;
// The glitch pass's shift of the red, green and blue channels.
const float kChannelOffsets[6] = {-0.015f, 0.0f, 0.02f, 0.01f, -0.01f, -0.03f};
} // namespace

mivoKuwaharaFilterNode::mivoKuwaharaFilterNode(const std::string& name, mivoNodeContainer* container)
    : mivoScreenSpacePassNode(name, container)
{
    registerNodeType<mivoKuwaharaFilterNode>();
}

mivoKuwaharaFilterNode::~mivoKuwaharaFilterNode()
{
    unregisterNodeType<mivoKuwaharaFilterNode>();
}

mivoDependencyNode* mivoKuwaharaFilterNode::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivoKuwaharaFilterNode(name, container);
}

void mivoKuwaharaFilterNode::initializeAttributes()
{
    mivoTypeAttributes attributes;
    s_kernelSize = attributes.add(createFloatBlueprint("ks", 1.0f));
    s_kernelType = attributes.add(createIntBlueprint("kt", 0));
    s_input = addTextureAttribute(attributes, "st");
    s_swapOutput = addTextureAttribute(attributes, "swapt");
    s_glitchBase = attributes.add(createFloatBlueprint("gb", 0.0f));
    s_glitchStrength = attributes.add(createFloatBlueprint("gs", 1.0f));
    s_alwaysGlitch = attributes.add(createIntBlueprint("ag", 0));
    s_trigger = attributes.add(createIntBlueprint("it", 0));
    s_accumulation = attributes.add(createFloatBlueprint("accg", 0.0f));
    s_ceiling = attributes.add(createFloatBlueprint("gacct", 10.0f));
    s_decay = attributes.add(createFloatBlueprint("gldr", 0.95f));
    s_full = attributes.add(createIntBlueprint("oag", 0), mivoTypeAttributes::kOutput);
    s_shakeAmount = attributes.add(createFloatBlueprint("otg", 0.0f), mivoTypeAttributes::kOutput);
    s_fill = attributes.add(createFloatBlueprint("oagf", 0.0f), mivoTypeAttributes::kOutput);
    s_program =
        attributes.add(createIntBlueprint("sp", 0), mivoTypeAttributes::kOutput | mivoTypeAttributes::kStructural);
    // compute does not read "it": its place here means that setting it makes the fill compute
    // again, which adds one more step to the accumulator.
    for (mivoAttributeBlueprint* input : {s_trigger, s_decay, s_accumulation, s_ceiling})
        attributes.affects(input, s_fill);
    attributes.affects(s_fill, s_full);
    for (mivoAttributeBlueprint* input : {s_glitchBase, s_glitchStrength, s_fill})
        attributes.affects(input, s_shakeAmount);
    attributes.affects(s_input, s_program);
    // The kernel type reaches the program only as a define, so a change has to rebuild it.
    attributes.affects(s_kernelType, s_program);
    s_swap = declareSwap(kKuwaharaRequirement, kKuwaharaSwapName, true);
}

void mivoKuwaharaFilterNode::releaseAttributes()
{
    releaseSwap(kKuwaharaRequirement, s_swap);
}

mivoTextureHolder* mivoKuwaharaFilterNode::textureForAttribute(const std::string& name)
{
    if (name == "swapt")
        return s_swap;
    return mivoScreenSpacePassNode::textureForAttribute(name);
}

void mivoKuwaharaFilterNode::compute(mivoStatus& status, mivoAttributeHandle plug)
{
    const mivoAttributeBlueprint* blueprint = plug.blueprint();
    if (blueprint == s_program)
        loadShader();
    else if (blueprint == s_fill)
    {
        const float ceiling = floatValue(s_ceiling);
        // Computing this output has a side effect, so the number of evaluations matters. With
        // "accg" 1, "gacct" 10 and "gldr" 0.95, the first gives 1 / 10 = 0.1 and leaves 0.95, the
        // second gives 1.95 / 10 = 0.195 and leaves 1.8525. The decay follows the output on
        // purpose of the range: the fill can then reach 1, which "oag" needs to turn from 0 to 1.
        s_accumulator = std::min(s_accumulator + floatValue(s_accumulation), ceiling);
        plug.setFloat(status, s_accumulator / ceiling);
        scaleGlitchAccumulator(floatValue(s_decay));
    }
    else if (blueprint == s_full)
    {
        // A ceiling of 0 makes the fill no number: nothing is full then.
        const float fill = floatValue(s_fill);
        // The cast cuts off the fraction, so 0.99 gives 0 and 1.0 gives 1. The bound of 2.0e9
        // keeps the value inside int32_t, since casting a float beyond that range is undefined.
        plug.setInt(status, std::isfinite(fill) && std::fabs(fill) < 2.0e9f ? static_cast<int32_t>(fill) : 0);
    }
    else if (blueprint == s_shakeAmount)
        plug.setFloat(status, mivoCameraNode::cameraShakeAmount());
    else
        return mivoScreenSpacePassNode::compute(status, plug);
    status.set(mivoStatus::kSuccess);
}

void mivoKuwaharaFilterNode::appendProgramDefines(mivoShadingProgramContainer* program, std::string& defines)
{
    mivoScreenSpacePassNode::appendProgramDefines(program, defines);
    // Only kernel type 0 sets the sample count, and only for programs of kind 1; for other types
    // the define is left out.
    if (program && program->kind() == 1 && intValue(s_kernelType) == 0)
        defines += "NUM_SAMPLES = 8; ";
}

void mivoKuwaharaFilterNode::generateOutputCode(mivoStatus& status, mivoAttributeHandle plug,
                                                mivoShadingProgramContainer* program, uint8_t inlineFlag)
{
    textureReadCode(status, plug, program, inlineFlag, {s_input});
}

std::array<float, 18> mivoKuwaharaFilterNode::filterTaps() const
{
    float tx = 0.0f;
    float ty = 0.0f;
    const float size = floatValue(s_kernelSize) * 0.01f;
    if (s_swap && s_swap->width() > 0 && s_swap->height() > 0)
    {
        // With a region value of 1, a width of 1280 and "ks" at 100, tx is 1 / 1280, one texel;
        // "ks" at 1 gives a hundredth of that. An unsized swap texture leaves both at 0, and the
        // nine taps coincide.
        tx = s_swap->pictureRegion[2] / static_cast<float>(s_swap->width()) * size;
        ty = s_swap->pictureRegion[3] / static_cast<float>(s_swap->height()) * size;
    }
    return {0.0f, 0.0f, -tx, ty, 0.0f, ty, tx, ty, tx, 0.0f, tx, -ty, 0.0f, -ty, -tx, -ty, -tx, 0.0f};
}

void mivoKuwaharaFilterNode::setProgramParameters(mivoStatus& status, mivoShaderParameter* parameter)
{
    mivoShadingProgramContainer* program = parameter ? parameter->container() : nullptr;
    if (!program || parameter->name() != "texelKernel")
        return mivoScreenSpacePassNode::setProgramParameters(status, parameter);
    const std::array<float, 18> taps = filterTaps();
    // The count is in pairs: 18 floats make 9 taps of x and y.
    program->setFloat2ArrayParameter(parameter->name(), taps.data(), 9);
    status.set(mivoStatus::kSuccess);
}

void mivoKuwaharaFilterNode::drawLocator(mivoDagPath*)
{
    mivoRenderer* renderer = mivoEngineServices::currentRenderer();
    mivoTextureHolder* input = textureOf(s_input);
    if (!renderer || !input)
        return;
    float rect[32];
    beginSwapPasses(*renderer, s_swap, input, kKuwaharaSwapName, rect);
    // Read for its effect alone: evaluating "sp" runs loadShader when the program is out of date,
    // before the first pass needs it.
    intValue(s_program);
    // With every tap on the pixel itself (kernel size 0) the filter is a
    // plain resample: the shader's one-tap pass draws the same pixels.
    const std::array<float, 18> taps = filterTaps();
    // The negated entries become -0.0f when tx or ty is 0, and that still compares equal to 0.0f,
    // so the test holds for them too.
    const bool onePoint = std::all_of(taps.begin(), taps.end(), [](float tap) { return tap == 0.0f; });
    // Pass 3 is taken only if the shader has at least four passes; otherwise pass 0 draws the same
    // picture with nine equal taps.
    fullScreenPass(*renderer, onePoint && m_shader && m_shader->passCount() > kOneTapPass ? kOneTapPass : 0, s_swap,
                   rect);

    setTarget(*renderer, input);
    setPassMatrices(*renderer);
    // Back into the input, whose picture then fills it (its region becomes
    // the whole texture below): the swap's region stretched over the target.
    float back[32];
    pictureQuad(s_swap->pictureRegion, back);
    mivoEngineServices* services = mivoEngineServices::instance();
    const bool paused = services && services->isPaused();
    // The ordinary way back, with neither a pause nor "ag". The accumulator keeps its value here;
    // it is emptied only in the branch below.
    if (!paused && intValue(s_alwaysGlitch) == 0)
        drawPass(*renderer, 1, back);
    else
    {
        const float base = floatValue(s_glitchBase);
        const float strength = floatValue(s_glitchStrength);
        float extra = 0.0f;
        // Reading the fill may compute it and so advance the accumulator. When "ag" alone brought
        // the code here, the accumulator is emptied and the glitch rests on "gb" only.
        if (paused)
            extra = floatValue(s_fill);
        else
            resetGlitchAccumulator();
        // A base of 0.2 and a fill of 0.5 give the position 0.7; with a full accumulator 1.2 is
        // cut to 0.92. The shake has to be updated before its offset and amount are read below.
        mivoCameraNode::updateCameraShake(std::min(kMaximumGlitchPosition, base + extra), strength);
        float shake[3] = {0.0f, 0.0f, 0.0f};
        mivoCameraNode::cameraShakeOffset(shake[0], shake[1], shake[2]);
        // A shake too weak to be seen, or a node without a shader, falls back to the plain copy,
        // so the filtered picture still takes the usual way to the input.
        if (mivoCameraNode::cameraShakeAmount() < 0.001f || !m_shader)
            drawPass(*renderer, 1, back);
        else
        {
            if (mivoShadingProgramContainer* vertex = m_shader->program(0, 2))
                vertex->setStateMatrixParameter("mivoModelViewProjection", mivoRenderer::kModelViewProjection,
                                                mivoShadingProgramContainer::kMatrixUnchanged);
            mivoShadingProgramContainer* fragment = m_shader->program(1, 2);
            if (fragment)
            {
                fragment->setTextureParameter("cameraSampler", s_swap);
                fragment->setTextureParameter("glitchSampler", mivoCameraNode::noiseTexture());
                fragment->setFloat3Parameter("glitch", shake[0], shake[1], shake[2]);
                // Three pairs, one shift each for red, green and blue.
                fragment->setFloat2ArrayParameter("channelOffsets", kChannelOffsets, 3);
            }
            m_shader->bindPass(2);
            renderer->drawQuad(back, kQuadFormat);
            // The swap texture is taken off the sampler once the quad is drawn, because a later
            // draw renders into it again and a texture should not be bound for reading at the same
            // time.
            if (fragment)
                fragment->releaseTextureParameter("cameraSampler");
            m_shader->unbindPass(2);
        }
    }

    renderer->popRenderTargets();
    renderer->popRenderState();
    const float full[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    // The picture now fills the whole input texture, so its region and scale have to say so; with
    // the old values later readers would cut out only a part of it. This comes after the passes,
    // which were laid out for the earlier region.
    std::copy(full, full + 4, input->pictureRegion);
    input->pictureScale[0] = 1.0f;
    input->pictureScale[1] = 1.0f;
    renderer->setViewport(0, 0, input->width(), input->height());
    renderer->applyRenderState();
    s_swap->releaseRenderTarget();
}
