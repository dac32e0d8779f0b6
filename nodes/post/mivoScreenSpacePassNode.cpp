/*
 * Supplies the steps from which screen-space effects build their draw: match a shared swap target
 * to the input, save the renderer's targets and state, run shader passes over a quad, then restore
 * everything. Quads are laid out for an orthographic unit square, and the picture region copied
 * from the input decides which part of a texture they cover or read. Each begin step pushes
 * targets and state, so a caller has to pop both exactly once, through finishPasses or by itself.
 * The swap holder lives as long as the type's attributes, while its render target is sized for
 * each draw and released after it.
 */
#include "nodes/post/mivoScreenSpacePassNode.h"

#include "core/mivoEngineServices.h"
#include "core/mivoMatrix.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoAttributeHandle.h"
#include "graph/mivoTypeAttributes.h"
#include "graph/mivoView.h"
#include "nodes/post/mivoPictureRegion.h"
#include "render/mivoRenderer.h"
#include "render/mivoShader.h"
#include "render/mivoShadingProgramContainer.h"
#include "render/mivoTextureHolder.h"

#include <algorithm>

namespace
{
// Write mask of colour without depth.
constexpr int32_t kPassColorMask = 0x1e;
constexpr uint32_t kPassQuadFormat = 0x11;

// Texture coordinates (set 0) from one region, positions from another.
void writeQuad(float quad[32], const float positions[4], const float coordinates[4])
{
    // Coordinates take floats 0 to 15 and positions 16 to 31, four corners of four floats each.
    // Swapping the halves would make the quad read where it should draw.
    mivoPictureRegion::corners(coordinates, quad);
    mivoPictureRegion::corners(positions, quad + 16);
}

const float kWhole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
} // namespace

mivoScreenSpacePassNode::mivoScreenSpacePassNode(const std::string& name, mivoNodeContainer* container)
    : mivoScreenQuadNode(name, container)
{
}

void mivoScreenSpacePassNode::unitQuad(float quad[32])
{
    writeQuad(quad, kWhole, kWhole);
}

void mivoScreenSpacePassNode::rectQuad(const float region[4], float quad[32])
{
    writeQuad(quad, region, region);
}

void mivoScreenSpacePassNode::pictureQuad(const float region[4], float quad[32])
{
    writeQuad(quad, kWhole, region);
}

mivoAttributeBlueprint* mivoScreenSpacePassNode::addTextureAttribute(mivoTypeAttributes& attributes,
                                                                     const std::string& name)
{
    mivoAttributeBlueprint* plug = createCompoundBlueprint(name);
    // The channel letter is appended to the attribute's name, so "st" gets the children "str",
    // "stg", "stb" and "sta".
    for (const char* channel : {"r", "g", "b", "a"})
        attributes.addChild(plug, createFloatBlueprint(name + channel, 1.0f));
    return attributes.add(plug, mivoTypeAttributes::kNotStorable);
}

mivoTextureHolder* mivoScreenSpacePassNode::createSwapHolder(const std::string& targetName, bool clampLinear)
{
    auto* holder = new mivoTextureHolder;
    mivoStatus status;
    holder->createRenderTarget(status, 1, 1, UNCOMPRESSED_FLOAT16, 4, targetName, false);
    // These states last until the first matchInput on this holder, which overwrites them with the
    // input's own.
    if (clampLinear)
    {
        holder->setSamplerState0(mivoSamplerState::kClampToEdge);
        holder->setSamplerState1(mivoSamplerState::kClampToEdge);
        holder->setSamplerState2(mivoSamplerState::kClampToEdge);
        holder->setSamplerState3(mivoSamplerState::kLinear);
        holder->setSamplerState4(mivoSamplerState::kLinear);
    }
    return holder;
}

mivoTextureHolder* mivoScreenSpacePassNode::declareSwap(const std::string& requirement, const std::string& targetName,
                                                        bool clampLinear,
                                                        const std::function<void(mivoRenderer*)>& alsoMake)
{
    // The requirement is declared even when there is no renderer. The holder is made in that case
    // too, and alsoMake is then called with null, so it has to cope with that.
    mivoDependencyNode::addRequirement(requirement);
    mivoRenderer* renderer = mivoEngineServices::currentRenderer();
    if (renderer)
        renderer->makeCurrent();
    mivoTextureHolder* swap = createSwapHolder(targetName, clampLinear);
    if (alsoMake)
        alsoMake(renderer);
    if (renderer)
        renderer->restoreContext();
    return swap;
}

// Takes the pointer by reference so that the type's static is nulled as well, and later lookups
// find null instead of a deleted holder. The requirement must be the string given to declareSwap.
void mivoScreenSpacePassNode::releaseSwap(const std::string& requirement, mivoTextureHolder*& swap)
{
    mivoDependencyNode::removeRequirement(requirement);
    delete swap;
    swap = nullptr;
}

// Must run before anything reads the holder's size or picture region, since both are stale from an
// earlier draw until then. The size is passed separately from the input, so a caller can ask for a
// target of another size while keeping the input's format and sampling.
void mivoScreenSpacePassNode::matchInput(mivoTextureHolder* holder, mivoTextureHolder* input, int32_t width,
                                         int32_t height, const std::string& targetName)
{
    mivoStatus status;
    holder->createRenderTarget(status, width, height, static_cast<mivoTextureFormat>(input->textureFormat()),
                               input->textureComponents(), targetName, false);
    holder->setSamplerState0(input->samplerState0());
    holder->setSamplerState1(input->samplerState1());
    holder->setSamplerState2(input->samplerState2());
    holder->setSamplerState3(input->samplerState3());
    holder->setSamplerState4(input->samplerState4());
    std::copy(input->pictureRegion, input->pictureRegion + 4, holder->pictureRegion);
    std::copy(input->pictureScale, input->pictureScale + 2, holder->pictureScale);
}

void mivoScreenSpacePassNode::draw(mivoDagPath* path)
{
    const mivoEngineServices* services = mivoEngineServices::instance();
    // With no services or no view the draw goes ahead; only a view known to be depth-only skips
    // it.
    const mivoView* view = services ? services->currentView() : nullptr;
    if (view && view->depthOnly())
        return;
    mivoScreenQuadNode::draw(path);
}

// The result of loadProgram is dropped, so a caller can't tell from here whether the shader was
// built.
void mivoScreenSpacePassNode::loadShader()
{
    loadProgram(shaderFile());
}

void mivoScreenSpacePassNode::beginPasses(mivoRenderer& renderer)
{
    renderer.pushRenderTargets();
    renderer.pushRenderState();
    renderer.setDepthFunction(-1);
    renderer.setRenderingMask(kPassColorMask, 0);
}

void mivoScreenSpacePassNode::beginSwapPasses(mivoRenderer& renderer, mivoTextureHolder* swap, mivoTextureHolder* input,
                                              const std::string& swapName, float rect[32])
{
    matchInput(swap, input, input->width(), input->height(), swapName);
    beginPasses(renderer);
    renderer.setMatrix(mivoRenderer::kModelView, mivoMatrix::identity);
    // Uses the region matchInput has just copied from the input, so the match has to come first.
    rectQuad(swap->pictureRegion, rect);
    // The swap's own size: a larger viewport would stretch every pass's
    // picture past the region its quad names.
    renderer.setViewport(0, 0, swap->width(), swap->height());
}

void mivoScreenSpacePassNode::setPassMatrices(mivoRenderer& renderer)
{
    renderer.setMatrix(mivoRenderer::kModelView, mivoMatrix::identity);
    renderer.setMatrix(mivoRenderer::kProjection, mivoMatrix::identity);
    // Maps 0 to 1 onto the viewport's full extent: x = 0.25 lands at -0.5 in normalised device
    // coordinates. The unit and picture quads therefore fill the viewport. The identity above is
    // needed because multOrtho multiplies onto what is there.
    renderer.multOrtho(mivoRenderer::kProjection, 0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 1.0f);
}

void mivoScreenSpacePassNode::setTarget(mivoRenderer& renderer, mivoTextureHolder* target)
{
    mivoStatus status;
    renderer.setRenderTargets(status, mivoRenderTargetSet(target, nullptr, nullptr, nullptr));
}

// Target and matrices are set anew for each pass, so passes can alternate targets without relying
// on what the previous one left behind.
void mivoScreenSpacePassNode::fullScreenPass(mivoRenderer& renderer, int32_t pass, mivoTextureHolder* target,
                                             const float* quad)
{
    setTarget(renderer, target);
    setPassMatrices(renderer);
    drawPass(renderer, pass, quad);
}

void mivoScreenSpacePassNode::drawPass(mivoRenderer& renderer, int32_t pass, const float* quad)
{
    // Without a shader nothing is drawn, though fullScreenPass has already switched the target by
    // then.
    if (!m_shader)
        return;
    m_shader->bindPass(pass);
    renderer.drawQuad(quad, kPassQuadFormat);
    m_shader->unbindPass(pass);
}

void mivoScreenSpacePassNode::finishPasses(mivoRenderer& renderer, mivoTextureHolder* input, mivoTextureHolder* swap,
                                           bool inputViewport)
{
    renderer.popRenderTargets();
    renderer.popRenderState();
    if (inputViewport)
    {
        // Set after the pops, which would otherwise put the saved viewport back over it.
        renderer.setViewport(0, 0, input->width(), input->height());
        renderer.applyRenderState();
    }
    // Comes after popRenderTargets, so the swap is no longer the bound target when its texture
    // returns to the pool.
    swap->releaseRenderTarget();
}

void mivoScreenSpacePassNode::textureReadCode(mivoStatus& status, mivoAttributeHandle plug,
                                              mivoShadingProgramContainer* program, uint8_t inlineFlag,
                                              std::initializer_list<const mivoAttributeBlueprint*> textures)
{
    const mivoAttributeBlueprint* blueprint = plug.blueprint();
    if (!program || std::find(textures.begin(), textures.end(), blueprint) == textures.end())
        return mivoLocatorNode::generateOutputCode(status, plug, program, inlineFlag);
    const std::string sampler = program->samplerNameForAttribute(plug.attribute());
    // The fragment expression below reads texCoord0, so the vertex program has to output it.
    program->generateVertexCode("texCoord0");
    const std::string expression = "tex2D(" + sampler + ",texCoord0.xy)";
    // Inline, the plug's expression is the tex2D call itself. Otherwise the call is stored first:
    // with sampler S and temporary T the stream gets "T=tex2D(S,texCoord0.xy);" and the plug's
    // expression is just T, so using it several times costs one texture read.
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

mivoTextureHolder* mivoScreenSpacePassNode::textureOf(const mivoAttributeBlueprint* blueprint) const
{
    return attribute(blueprint).texture();
}
