/*
 * Draws a chain of full-screen effects over the current frame. Evaluating "cea" turns the name
 * arrays into effects and colour operations and loads their shaders. A draw then reads the size
 * factors, passes the picture back and forth between two swap textures shared by the nodes of this
 * type, and lets the last stage write the result into the frame. The picture's region travels with
 * its texture holder, since a pass may shrink the picture. The shader callbacks at the end find
 * the effect a program belongs to by searching the chain.
 */
#include "nodes/post/mivoPostProcessingNode.h"

#include "core/mivoEngineServices.h"
#include "core/mivoLog.h"
#include "core/mivoMatrix.h"
#include "graph/mivoAttribute.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoAttributeLink.h"
#include "graph/mivoTypeAttributes.h"
#include "graph/mivoView.h"
#include "nodes/post/mivoColorMatrix.h"
#include "nodes/post/mivoPPEffect.h"
#include "nodes/post/mivoPictureRegion.h"
#include "render/mivoRenderer.h"
#include "render/mivoShader.h"
#include "render/mivoShaderParameter.h"
#include "render/mivoShadingProgramContainer.h"
#include "render/mivoTextureHolder.h"
#include "render/mivoVertexArray.h"

#include <algorithm>
#include <utility>

namespace
{
// Write mask of colour without depth.
constexpr int32_t kChainColorMask = 0x1e;
// A position and two texture coordinate sets, 3 x 16 = 48 floats, which is the size of the quad
// array a chain pass fills.
constexpr uint32_t kChainQuadFormat = eMivoVertexPosition | eMivoVertexTexCoord0 | (eMivoVertexTexCoord0 << 1);
// One texture coordinate set fewer, so the last stage's quad has 32 floats.
constexpr uint32_t kLastQuadFormat = eMivoVertexPosition | eMivoVertexTexCoord0;

// Makes a compound of four float channels that default to 1; "st" gets the children "str", "stg",
// "stb" and "sta".
mivoAttributeBlueprint* textureInput(mivoTypeAttributes& attributes, const std::string& name)
{
    mivoAttributeBlueprint* plug = createCompoundBlueprint(name);
    for (const char* channel : {"r", "g", "b", "a"})
        attributes.addChild(plug, createFloatBlueprint(name + channel, 1.0f));
    return attributes.add(plug, mivoTypeAttributes::kNotStorable);
}

// Four values of four floats (z 0, w 1) at the corners of a region, counter-clockwise from (x, y).
void regionCorners(float* out, const mivoPostProcessingNode::Region& r)
{
    mivoPictureRegion::corners(r.data(), out);
}

// The elements of an array with their logical indices, in index order.
std::vector<std::pair<int32_t, mivoAttributeHandle>> indexedElements(const mivoAttributeHandle& array)
{
    // Logical indices can have gaps: an array with elements 0 and 3 gives two pairs that keep
    // those numbers.
    std::vector<std::pair<int32_t, mivoAttributeHandle>> elements;
    const mivoElementLinkList* links = array.isNull() ? nullptr : array.attribute()->elementLinks();
    if (links)
        for (const mivoArrayElementLink* link : *links)
            elements.emplace_back(link->logicalIndex(), mivoAttributeHandle(link->element()));
    // The link list is not assumed to be in index order, and the order of the result decides the
    // order of the passes.
    std::stable_sort(elements.begin(), elements.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return elements;
}

std::string stringOf(const mivoAttributeHandle& plug)
{
    mivoStatus status;
    std::string value;
    plug.getString(status, value);
    return value;
}

mivoPostProcessingNode::Region regionOf(const mivoTextureHolder* holder)
{
    return {holder->pictureRegion[0], holder->pictureRegion[1], holder->pictureRegion[2], holder->pictureRegion[3]};
}

void setRegion(mivoTextureHolder* holder, const mivoPostProcessingNode::Region& region)
{
    for (int i = 0; i < 4; ++i)
        holder->pictureRegion[i] = region[i];
}

// True for the container of that kind in pass 0 of a shader of the owner
// with that name: how the shader cache's authoring, which makes the
// programs in containers of its own, shows which of the node's shaders it
// makes.
bool isAuthoredProgram(const mivoShadingProgramContainer* program, const mivoDependencyNode* owner,
                       const std::string& shaderName)
{
    const mivoShader* shader = program ? program->shader() : nullptr;
    return shader && shader->owner() == owner && shader->name() == shaderName && program->passIndex() == 0;
}

bool sameTexture(const mivoTextureHolder* a, const mivoTextureHolder* b)
{
    // Two holders count as the same when they share a texture object; two different holders
    // without a texture do not.
    return a && b && (a == b || (a->texture() && a->texture() == b->texture()));
}
} // namespace

mivoPostProcessingNode::mivoPostProcessingNode(const std::string& name, mivoNodeContainer* container)
    : mivoLocatorNode(name, container)
{
    registerNodeType<mivoPostProcessingNode>();
    // Without a renderer no last-stage shader is made, which is why later code tests m_lastPass
    // before using it.
    if (mivoRenderer* renderer = mivoEngineServices::currentRenderer())
    {
        renderer->makeCurrent();
        m_lastPass = renderer->createShader(this, kLastStageShaderName);
        renderer->restoreContext();
    }
}

mivoPostProcessingNode::~mivoPostProcessingNode()
{
    // Destroys the effects from last to first, while the node they point to as their owner still
    // exists.
    while (!m_effects.empty())
        m_effects.pop_back();
    delete m_lastPass;
    unregisterNodeType<mivoPostProcessingNode>();
}

mivoDependencyNode* mivoPostProcessingNode::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivoPostProcessingNode(name, container);
}

void mivoPostProcessingNode::initializeAttributes()
{
    mivoTypeAttributes attributes;
    s_rebuild = attributes.add(createIntBlueprint("cea", 0), mivoTypeAttributes::kOutput);
    s_colorMatrix = attributes.add(createMatrixBlueprint("cmpm", mivoMatrix()), mivoTypeAttributes::kOutput);
    s_combineType = attributes.add(createIntBlueprint("cbt", 0));
    s_fop = attributes.add(createIntBlueprint("fop", 0));
    s_sop = attributes.add(createIntBlueprint("sop", 0));
    s_rop = attributes.add(createIntBlueprint("rop", 0));
    s_effectNames = attributes.add(createStringBlueprint("eft", "none"), mivoTypeAttributes::kArray);
    s_effectParameters = attributes.add(createFloat3Blueprint("efp", 0.0f, 0.0f, 0.0f), mivoTypeAttributes::kArray);
    s_colorNames = attributes.add(createStringBlueprint("cpt", "none"), mivoTypeAttributes::kArray);
    s_colorParameters = attributes.add(createFloat3Blueprint("cpp", 0.0f, 0.0f, 0.0f), mivoTypeAttributes::kArray);
    s_sizeFactors = attributes.add(createFloat2Blueprint("szp", 1.0f, 1.0f), mivoTypeAttributes::kArray);
    s_input = textureInput(attributes, "st");
    s_secondInput = textureInput(attributes, "sst");
    s_currentSource = textureInput(attributes, "cst");

    // Colour parameters reach only the matrix, so changing them does not rebuild the chain. "efp"
    // and "szp" have no dependants here: the effects read the first when they compute a kernel,
    // and a draw reads the second.
    attributes.affects(s_colorParameters, s_colorMatrix);
    // "cbt" reaches "cea" through "eft".
    attributes.affects(s_combineType, s_effectNames);
    // These modes invalidate "cea", so the next draw that reads it rebuilds the chain and loads
    // its shaders again.
    attributes.affects(s_fop, s_rebuild);
    attributes.affects(s_sop, s_rebuild);
    attributes.affects(s_rop, s_rebuild);
    attributes.affects(s_sop, s_input);
    attributes.affects(s_colorNames, s_rebuild);
    attributes.affects(s_effectNames, s_rebuild);

    mivoRenderer* renderer = mivoEngineServices::currentRenderer();
    if (renderer)
        renderer->makeCurrent();
    // The 1 x 1 size only gives "cst" a holder before the first draw; runEffectChain recreates
    // both targets at the input's size.
    for (int32_t i = 0; i < 2; ++i)
    {
        s_swap[i] = new mivoTextureHolder;
        mivoStatus status;
        s_swap[i]->createRenderTarget(status, 1, 1, UNCOMPRESSED_BYTES, 4,
                                      "/generatedTextures/postProcessing_swapTexture" + std::to_string(i), false);
        s_swap[i]->setSamplerState0(mivoSamplerState::kClampToEdge);
        s_swap[i]->setSamplerState1(mivoSamplerState::kClampToEdge);
        s_swap[i]->setSamplerState2(mivoSamplerState::kClampToEdge);
        s_swap[i]->setSamplerState3(mivoSamplerState::kLinearMipmapNearest);
        s_swap[i]->setSamplerState4(mivoSamplerState::kLinear);
    }
    if (renderer)
        renderer->restoreContext();

    // emplace keeps the first row if a name occurs twice. The table is static, so nodes must not
    // add to it while looking up names.
    for (const mivoPPEffectRow& row : mivoPPEffectRows())
        s_factories.emplace(row.name, row.factory);
}

void mivoPostProcessingNode::releaseAttributes()
{
    for (mivoTextureHolder*& swap : s_swap)
    {
        // Nodes keep plain pointers to these holders in m_currentSource, so this may run only once
        // no node of the type will be asked for "cst" again.
        delete swap;
        swap = nullptr;
    }
    s_factories.clear();
}

mivoTextureHolder* mivoPostProcessingNode::textureForAttribute(const std::string& name)
{
    if (name == "st")
        return m_input;
    if (name == "cst")
    {
        // Before the first draw there is no chain output yet, and the first swap stands in for it.
        if (!m_currentSource)
            m_currentSource = s_swap[0];
        return m_currentSource;
    }
    return mivoLocatorNode::textureForAttribute(name);
}

void mivoPostProcessingNode::compute(mivoStatus& status, mivoAttributeHandle plug)
{
    const mivoAttributeBlueprint* blueprint = plug.blueprint();
    if (blueprint == s_input)
    {
        mivoEngineServices* services = mivoEngineServices::instance();
        // The holder is looked up by name and only borrowed; this node does not delete it.
        m_input = services ? services->renderTexture("mivoDefaultColorTexture") : nullptr;
    }
    else if (blueprint == s_colorMatrix)
        computeColorMatrix();
    else if (blueprint == s_rebuild)
        buildEffectChain();
    else
        return mivoLocatorNode::compute(status, plug);
    status.set(mivoStatus::kSuccess);
}

// Writes only the children that exist. A missing element leaves out as the caller filled it, so
// the caller's initial values act as the defaults: 1 for size factors, 0 for colour parameters.
void mivoPostProcessingNode::readElement(const mivoAttributeBlueprint* array, int32_t i, float* out, int32_t n) const
{
    const mivoAttributeHandle element = attribute(array).elementByIndex(i);
    if (element.isNull())
        return;
    for (int32_t k = 0; k < n && k < element.numChildren(); ++k)
    {
        mivoStatus status;
        element.child(k).getFloat(status, out[k]);
    }
}

// Rebuilds both lists from scratch. Entries named "none" are dropped, so the lists can be shorter
// than the arrays they come from.
void mivoPostProcessingNode::buildEffectChain()
{
    m_colorOperations.clear();
    for (const auto& [index, element] : indexedElements(attribute(s_colorNames)))
    {
        const std::string name = stringOf(element);
        if (name != "none")
            m_colorOperations.push_back(name);
    }

    // Destroys the old effects, and with them their shaders, before new ones are made.
    m_effects.clear();
    for (const auto& [index, element] : indexedElements(attribute(s_effectNames)))
    {
        const std::string name = stringOf(element);
        if (name == "none")
            continue;
        // Looked up without adding: the table is shared by every node.
        const auto found = s_factories.find(name);
        if (found == s_factories.end())
        {
            logWarning("unknown post-processing effect \"" + name + "\" in " + this->name());
            continue;
        }
        // The effect keeps its "eft" index, not its place in the chain: with "none" at 0, the
        // effect at index 1 runs first and still reads "efp" element 1.
        m_effects.emplace_back(found->second(this, index));
    }
    // Loading waits until the list is complete, because the callbacks that write defines and
    // varyings search m_effects for the program at hand. A failed load leaves the effect in its
    // place in the chain.
    for (const auto& effect : m_effects)
    {
        mivoStatus ignored;
        effect->load(ignored);
    }

    // Without a renderer there is no last stage to load.
    if (!m_lastPass)
        return;
    // Failures are only logged, and the chain built above stays in place.
    if (m_lastPass->load("shaders/postProcessingLastStage.cg", 1).failed())
        logError("error while loading postProcessingLastStage");
    if (m_lastPass->compile().failed())
        logError("error while linking postProcessingLastStage");
}

void mivoPostProcessingNode::computeColorMatrix()
{
    // One zeroed triple for each operation, so compose gets two lists of equal length.
    std::vector<mivoColorMatrix::Parameters> parameters(m_colorOperations.size(), {0.0f, 0.0f, 0.0f});
    for (size_t k = 0; k < parameters.size(); ++k)
        readElement(s_colorParameters, static_cast<int32_t>(k), parameters[k].data(), 3);
    mivoStatus status;
    attribute(s_colorMatrix).setMatrix(status, mivoColorMatrix::compose(m_colorOperations, parameters));
}

// Places the result of a pass inside the input's region a. The source size r is multiplied by the
// size factor, centred in a, and limited to a where it would be larger; the axes are handled
// separately.
mivoPostProcessingNode::Region mivoPostProcessingNode::outputRegion(const Region& a, const Region& r, float sx,
                                                                    float sy)
{
    Region o{};
    const float factors[2] = {sx, sy};
    for (int axis = 0; axis < 2; ++axis)
    {
        // With a covering 0 to 1 and a source size of 1, a factor of 0.5 gives size 0.5 at origin
        // 0.25. A following factor of 4 asks for 2 and is cut back to the whole of a.
        const float size = r[2 + axis] * factors[axis];
        if (a[2 + axis] < size)
        {
            o[2 + axis] = a[2 + axis];
            o[axis] = a[axis];
        }
        else
        {
            o[2 + axis] = size;
            o[axis] = a[axis] + (a[2 + axis] - size) / 2.0f;
        }
    }
    return o;
}

mivoPostProcessingNode::Viewport mivoPostProcessingNode::viewport(const Region& o, int32_t width, int32_t height,
                                                                  bool chainPass)
{
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    // The casts below cut off fractions, and the extra pixel covers what they drop: half of a
    // width of 101 is 50.5, cut to 50 and widened to 51. The last stage goes without it.
    const int32_t extra = chainPass ? 1 : 0;
    return {static_cast<int32_t>(w * o[0]), static_cast<int32_t>(h * o[1]), static_cast<int32_t>(w * o[2]) + extra,
            static_cast<int32_t>(h * o[3]) + extra};
}

void mivoPostProcessingNode::draw(mivoDagPath* path)
{
    const mivoEngineServices* services = mivoEngineServices::instance();
    const mivoView* view = services ? services->currentView() : nullptr;
    // The chain produces colour only, so a depth-only view has no use for it.
    if (view && view->depthOnly())
        return;
    mivoLocatorNode::draw(path);
}

void mivoPostProcessingNode::drawLocator(mivoDagPath*)
{
    runEffectChain();
}

// Runs the whole chain for one draw: bring the effects up to date, check the sizes, prepare the
// swaps, draw one pass for each effect, then hand over to the last stage. The checks come first,
// so their early returns have no renderer state to restore.
void mivoPostProcessingNode::runEffectChain()
{
    mivoRenderer* renderer = mivoEngineServices::currentRenderer();
    mivoTextureHolder* input = attribute(s_input).texture();
    if (!renderer || !input)
        return;
    mivoStatus status;
    int32_t rebuilt = 0;
    // The number is not used. The read makes compute rebuild an outdated chain, and it must come
    // before m_effects is counted for the size list.
    attribute(s_rebuild).getInt(status, rebuilt);

    // A size factor that is no number, negative or beyond any picture's need
    // leaves the frame as it is.
    std::vector<std::array<float, 2>> sizes(m_effects.size(), {1.0f, 1.0f});
    for (size_t j = 0; j < sizes.size(); ++j)
    {
        // Size factors are read by place in the chain, whereas an effect finds its "efp" element
        // by its "eft" index.
        readElement(s_sizeFactors, static_cast<int32_t>(j), sizes[j].data(), 2);
        for (int32_t axis = 0; axis < 2; ++axis)
            if (!withinLimit("szp[" + std::to_string(j) + "].szp" + std::to_string(axis),
                             static_cast<double>(sizes[j][axis]), kMaxSizeFactor))
                return;
    }

    for (int32_t i = 0; i < 2; ++i)
    {
        mivoTextureHolder* swap = s_swap[i];
        // The swaps are shared, so another node may have left them with a different size or
        // format; they are matched to this input at every draw.
        swap->createRenderTarget(status, input->width(), input->height(),
                                 static_cast<mivoTextureFormat>(input->textureFormat()), input->textureComponents(),
                                 "/generatedTextures/postProcessing_swapTexture" + std::to_string(i), false);
        swap->setSamplerState0(input->samplerState0());
        swap->setSamplerState1(input->samplerState1());
        swap->setSamplerState2(input->samplerState2());
        swap->setSamplerState3(input->samplerState3());
        swap->setSamplerState4(input->samplerState4());
        // This region also serves an empty chain, where the last stage may read the frame from a
        // copy in the first swap.
        setRegion(swap, regionOf(input));
        swap->pictureScale[0] = input->pictureScale[0];
        swap->pictureScale[1] = input->pictureScale[1];
    }

    // Both pushes are matched by the pops after the last stage, so no return may be added in
    // between.
    renderer->pushRenderTargets();
    renderer->pushRenderState();
    renderer->setDepthFunction(-1);
    renderer->setRenderingMask(kChainColorMask, 0);
    renderer->setMatrix(mivoRenderer::kModelView, mivoMatrix());
    renderer->setMatrix(mivoRenderer::kProjection, mivoMatrix());
    // With an identity model-view matrix, coordinates from 0 to 1 span the viewport, the same
    // range the picture regions use.
    renderer->multOrtho(mivoRenderer::kProjection, 0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 1.0f);

    m_currentSource = input;
    const Region a = regionOf(input);
    renderer->setClearColor(0.0f, 0.0f, 0.0f, 0.0f);

    for (size_t j = 0; j < m_effects.size(); ++j)
    {
        mivoPPEffect& effect = *m_effects[j];
        // The first effect reads the input and writes swap 0, the second reads swap 0 and writes
        // swap 1, the third goes back to swap 0. From the second pass on, the target is thus the
        // swap that is not the source.
        m_currentTarget = s_swap[j % 2];
        renderer->setRenderTargets(status, mivoRenderTargetSet(m_currentTarget, nullptr, nullptr, nullptr));
        // A pass may cover only part of the target, so the rest is cleared of what an earlier use
        // left there.
        renderer->clear(1);

        const std::array<float, 2>& size = sizes[j];
        const Region r = regionOf(m_currentSource);
        float quad[48];
        // Three corner sets in a row: the source's region, the input's region and the full unit
        // square.
        regionCorners(quad, r);
        regionCorners(quad + 16, a);
        regionCorners(quad + 32, {0.0f, 0.0f, 1.0f, 1.0f});

        const Region o = outputRegion(a, r, size[0], size[1]);
        // The swaps were given the input's size, so the source's size also holds for the target
        // when the viewport is computed.
        const int32_t width = m_currentSource->width();
        const int32_t height = m_currentSource->height();
        const Viewport v = viewport(o, width, height, true);
        renderer->setViewport(v[0], v[1], v[2], v[3]);

        // The pass data must be set before bind, because kernels are computed from it and the
        // radial blur already does so inside its bind.
        effect.setRect(o[0], o[1], o[2], o[3]);
        effect.setSizeFactor(size[0], size[1]);
        effect.setTexelSize(1.0f / static_cast<float>(width), 1.0f / static_cast<float>(height));
        effect.setPictureScale(m_currentSource->pictureScale[0], m_currentSource->pictureScale[1]);

        mivoStatus bound;
        effect.bind(bound);
        renderer->drawQuad(quad, kChainQuadFormat);
        effect.unbind(bound);

        // The mipmaps are made before the target becomes the next source, since the copied sampler
        // states may call for them.
        m_currentTarget->generateMipmaps(status);
        m_currentSource = m_currentTarget;
        // Records where the picture now lies, so that the next pass reads only that part.
        setRegion(m_currentSource, o);
    }

    runLastStage(*renderer, a);

    renderer->popRenderTargets();
    renderer->popRenderState();
    // Comes after the last stage, which may still read one swap and draw into the other.
    for (mivoTextureHolder* swap : s_swap)
        swap->releaseRenderTarget();
    // "cst" hands on the chain's output, never the input's holder, which
    // belongs to another node and is the frame being drawn.
    if (m_currentSource != s_swap[0] && m_currentSource != s_swap[1])
        m_currentSource = s_swap[0];
    // The frame's holder is only borrowed, so the pointer is not kept beyond the draw.
    m_currentTarget = nullptr;
}

// Draws the chain's result into the frame. It may return early at several points, and the caller
// restores the render targets and state in each case.
void mivoPostProcessingNode::runLastStage(mivoRenderer& renderer, const Region& a)
{
    mivoEngineServices* services = mivoEngineServices::instance();
    m_currentTarget = services ? services->renderTexture("mivoDefaultColorTexture") : nullptr;
    // Without the frame's texture there is nothing to write into: what is
    // bound now is the texture the stage would sample.
    if (!m_currentTarget)
        return;
    // Never sample the texture being drawn. A combine mode that reads the
    // frame draws into a copy of it, which then replaces the frame; a source
    // that is the frame itself (an empty chain over it) is read from a copy.
    // Without its copy the frame stays as it was.
    mivoStatus status;
    mivoTextureHolder* drawnInto = m_currentTarget;
    if (sameTexture(combinedTexture(), m_currentTarget))
    {
        // Picks the swap that does not hold the source: one effect ends in swap 0, so swap 1 is
        // free; two effects end in swap 1, so swap 0 is.
        const int32_t spare = m_currentSource == s_swap[0] ? 1 : 0;
        drawnInto = s_swap[spare];
        drawnInto->createRenderTarget(status, m_currentTarget->width(), m_currentTarget->height(),
                                      static_cast<mivoTextureFormat>(m_currentTarget->textureFormat()),
                                      m_currentTarget->textureComponents(),
                                      "/generatedTextures/postProcessing_swapTexture" + std::to_string(spare), false);
        // The quad may cover only part of the frame, and the copy supplies the pixels around it
        // when the result is copied back.
        renderer.copyRenderTarget(status, m_currentTarget, drawnInto);
    }
    else if (sameTexture(m_currentSource, m_currentTarget))
    {
        renderer.copyRenderTarget(status, m_currentSource, s_swap[0]);
        m_currentSource = s_swap[0];
    }
    if (status.failed())
        return;
    renderer.setRenderTargets(status, mivoRenderTargetSet(drawnInto, nullptr, nullptr, nullptr));

    const Region r = regionOf(m_currentSource);
    float quad[32];
    regionCorners(quad, r);
    regionCorners(quad + 16, {0.0f, 0.0f, 1.0f, 1.0f});
    // Factors of 1 keep the size the chain ended with, so a picture shrunk to half and not
    // enlarged again appears centred at half size.
    const Region o = outputRegion(a, r, 1.0f, 1.0f);
    const Viewport v = viewport(o, m_currentTarget->width(), m_currentTarget->height(), false);
    renderer.setViewport(v[0], v[1], v[2], v[3]);

    if (!m_lastPass)
        return;
    if (mivoShadingProgramContainer* vertex = m_lastPass->program(0, 0))
        vertex->setStateMatrixParameter("mivoModelViewProjection", mivoRenderer::kModelViewProjection,
                                        mivoShadingProgramContainer::kMatrixUnchanged);
    mivoShadingProgramContainer* fragment = m_lastPass->program(1, 0);
    // The sampler is set here by hand, which is why setProgramParameters merely accepts this name.
    if (fragment)
        fragment->setTextureParameter("lastPassSampler", m_currentSource);
    m_lastPass->bindPass(0);
    renderer.drawQuad(quad, kLastQuadFormat);
    if (fragment)
    {
        // Drops the reference once the quad is drawn, so the program does not hold on to a swap
        // that gets recreated for another draw.
        fragment->releaseTextureParameter("lastPassSampler");
        fragment->setTextureParameter("lastPassSampler", nullptr);
    }
    m_lastPass->unbindPass(0);
    // Only the combine case drew somewhere else; its finished picture now replaces the frame.
    if (drawnInto != m_currentTarget)
        renderer.copyRenderTarget(status, drawnInto, m_currentTarget);
}

// The ranges must agree with the table in combineOutputLine: types 1 to 3 mention $st$ there and
// types 4 to 6 mention $sst$. Type 0 and values out of range read neither texture and give null.
mivoTextureHolder* mivoPostProcessingNode::combinedTexture() const
{
    mivoStatus status;
    int32_t combineType = 0;
    attribute(s_combineType).getInt(status, combineType);
    if (combineType >= 1 && combineType <= 3)
        return attribute(s_input).texture();
    if (combineType >= 4 && combineType <= 6)
        return attribute(s_secondInput).texture();
    return nullptr;
}

void mivoPostProcessingNode::setProgramParameters(mivoStatus& status, mivoShaderParameter* parameter)
{
    // Binding the temporary string to a const reference keeps it alive until the function ends.
    const std::string& name = parameter ? parameter->name() : std::string();
    // The effects all name their kernel uniform alike, so the parameter's container tells which
    // effect is meant.
    if (name == "texelKernel")
    {
        for (const auto& effect : m_effects)
            if (effect->program(1) == parameter->container())
            {
                effect->setKernelParameter();
                break;
            }
        status.set(mivoStatus::kSuccess);
        return;
    }
    if (name == "lastPassSampler")
    {
        status.set(mivoStatus::kSuccess);
        return;
    }
    mivoLocatorNode::setProgramParameters(status, parameter);
}

// Searches the whole chain for the exact container before it falls back to matching shader names,
// so a program an effect really holds takes precedence.
mivoPPEffect* mivoPostProcessingNode::effectOfProgram(const mivoShadingProgramContainer* program) const
{
    if (!program)
        return nullptr;
    for (const auto& effect : m_effects)
        if (effect->program(program->kind()) == program)
            return effect.get();
    // Effects of one file share their programs: the first one's are authored.
    for (const auto& effect : m_effects)
        if (isAuthoredProgram(program, this, effect->fileName()))
            return effect.get();
    return nullptr;
}

bool mivoPostProcessingNode::isLastStageProgram(const mivoShadingProgramContainer* program) const
{
    if (!program)
        return false;
    if (m_lastPass && m_lastPass->program(program->kind(), 0) == program)
        return true;
    return isAuthoredProgram(program, this, kLastStageShaderName);
}

// Returns the define that tells the last stage how to mix its colour with a texture; type 2, for
// example, multiplies by $st$. Values outside 0 to 6 get the blank line of type 0.
std::string mivoPostProcessingNode::combineOutputLine(int32_t combineType)
{
    static const char* const kLines[] = {
        "COMBINE_OUTPUT = \" \";",
        "COMBINE_OUTPUT = \"outputColor += $st$;\";",
        "COMBINE_OUTPUT = \"outputColor = outputColor * $st$;\";",
        "COMBINE_OUTPUT = \"outputColor = float4(lerp($st$.xyz,outputColor.xyz,outputColor.w),1.0f);\";",
        "COMBINE_OUTPUT = \"outputColor += $sst$;\";",
        "COMBINE_OUTPUT = \"outputColor = outputColor * $sst$;\";",
        "COMBINE_OUTPUT = \"outputColor = float4(lerp($sst$.xyz,outputColor.xyz,outputColor.w),1.0f);\";",
    };
    return std::string(combineType >= 0 && combineType <= 6 ? kLines[combineType] : kLines[0]) + "\n";
}

void mivoPostProcessingNode::appendProgramDefines(mivoShadingProgramContainer* program, std::string& defines)
{
    mivoLocatorNode::appendProgramDefines(program, defines);
    if (!program || program->kind() != 1)
        return;
    std::string lines;
    // Only the effect that effectOfProgram returns adds lines. NUM_SAMPLES is the highest kernel
    // index, so a 13-tap Gaussian gives 12.
    for (size_t i = 0; i < m_effects.size(); ++i)
        if (m_effects[i].get() == effectOfProgram(program))
            lines += "PASS_NUMBER = " + std::to_string(i) +
                     ";\nNUM_SAMPLES = " + std::to_string(m_effects[i]->kernelCount() - 1) + ";\n";
    if (isLastStageProgram(program))
    {
        if (!m_colorOperations.empty())
            lines += "DOES_COMPOSITING = 1;\n";
        lines += "LAST_PASS = 1;\n";
        mivoStatus status;
        int32_t combineType = 0;
        attribute(s_combineType).getInt(status, combineType);
        // The mode becomes part of the shader source, so a change of "cbt" has to rebuild the
        // chain, which it does by way of "eft" and "cea".
        lines += combineOutputLine(combineType);
    }
    defines += lines;
}

void mivoPostProcessingNode::declareVaryings(mivoShadingProgramContainer* program)
{
    if (!program)
        return;
    if (mivoPPEffect* effect = effectOfProgram(program))
        effect->declareVaryings(program);
    // The vertex program is asked for the position, the fragment program for the coordinates it
    // samples with.
    if (isLastStageProgram(program))
        program->generateVertexCode(program->kind() == 0 ? "vertexWorldPos" : "texCoord0");
}

// Offers "texCoord" as another name for "texCoord0": the varying is requested, and the fragment
// program gets a local float2 holding its value. Other names go to the base class.
void mivoPostProcessingNode::generateVertexCode(const std::string& name, mivoShadingProgramContainer* program)
{
    if (name != "texCoord" || !program)
        return mivoLocatorNode::generateVertexCode(name, program);
    program->generateVertexCode("texCoord0");
    if (mivoShadingProgramContainer* fragment = program->otherProgram(1))
        fragment->codeStream() << "float2 " << name << " =texCoord0;\n";
}

void mivoPostProcessingNode::generateOutputCode(mivoStatus& status, mivoAttributeHandle plug,
                                                mivoShadingProgramContainer* program, uint8_t inlineFlag)
{
    const mivoAttributeBlueprint* blueprint = plug.blueprint();
    if ((blueprint != s_currentSource && blueprint != s_input) || !program)
        return mivoLocatorNode::generateOutputCode(status, plug, program, inlineFlag);
    const bool current = blueprint == s_currentSource;
    // "cst" is sampled with the alias from generateVertexCode, "st" with the second coordinate
    // set; the expression below has to use the same name.
    program->generateVertexCode(current ? "texCoord" : "texCoord1");
    const std::string expression =
        "tex2D(" + program->samplerNameForAttribute(plug.attribute()) + (current ? ",texCoord.xy)" : ",texCoord1.xy)");
    // Inline use pastes the texture read into the place that needs it. Otherwise the read is
    // stored in a float4 temporary, and the plug then refers to that variable.
    if (inlineFlag)
        plug.assignExpression(status, expression, program);
    else
    {
        const std::string value = program->newTemporary("float4");
        program->codeStream() << value << "=" << expression << ";\n";
        plug.assignExpression(status, value, program);
    }
    status.set(mivoStatus::kSuccess);
}
