/*
 * Turns the plug connected to "is" into a render target of a matching format, has the source fill
 * it for colour and shadow plugs, and can show the result in the window. compute picks format and
 * filter from the name of the source plug and creates the target before renderSource runs, because
 * the source draws into the target connected to it at that moment. drawToScreen settles the
 * placement with placeOnScreen first, then asks for the output texture, which runs compute when it
 * is dirty, and last draws one quad into the default framebuffer.
 */
#include "nodes/textures/mivo2DRenderableTextureNode.h"

#include "core/mivoEngineServices.h"
#include "core/mivoInitializationFile.h"
#include "core/mivoLog.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoCameraNode.h"
#include "graph/mivoTypeAttributes.h"
#include "render/mivoRenderer.h"
#include "render/mivoTextureHolder.h"

namespace
{
// Write mask of colour without depth.
constexpr int32_t kRenderableColorMask = 30;

bool nameStartsWith(const std::string& text, const char* prefix)
{
    // Searching backwards from position 0 can match only at the start, so the rest of the text is
    // not scanned.
    return text.rfind(prefix, 0) == 0;
}

int32_t qualitySetting()
{
    // Without settings the targets keep their full size.
    const mivoInitializationFile* settings = mivoEngineServices::currentSettings();
    // 2 matches neither case of applyQuality, which leaves the size alone.
    return settings ? settings->quality : 2;
}

// Makes the source render its view into the targets connected to it now.
void renderSource(mivoAttributeHandle source)
{
    mivoDependencyNode* node = source.node();
    mivoStatus status;
    node->renderLayerView(status, node->renderTarget(), mivo2DRenderableTextureNode::renderLayerPlugFor(source));
}
} // namespace

mivo2DRenderableTextureNode::mivo2DRenderableTextureNode(const std::string& name, mivoNodeContainer* container)
    : mivoTextureNode(name, container)
{
    registerNodeType<mivo2DRenderableTextureNode>();
}

mivo2DRenderableTextureNode::~mivo2DRenderableTextureNode()
{
    unregisterNodeType<mivo2DRenderableTextureNode>();
}

mivoDependencyNode* mivo2DRenderableTextureNode::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivo2DRenderableTextureNode(name, container);
}

void mivo2DRenderableTextureNode::initializeAttributes()
{
    mivoTypeAttributes attributes;
    // Only the connection of "is" matters to compute and drawToScreen: they ask for its source and
    // never read the integer itself.
    s_input = attributes.add(createIntBlueprint("is", 0), mivoTypeAttributes::kNotStorable);
    s_width = attributes.add(createIntBlueprint("texw", 1920));
    s_height = attributes.add(createIntBlueprint("texh", 1080));
    for (mivoAttributeBlueprint* input : {s_input, s_width, s_height})
        attributes.affects(input, s_output);
}

void mivo2DRenderableTextureNode::applyQuality(int32_t quality, int32_t& width, int32_t& height)
{
    // Both sides must match exactly: 1920 x 1080 at quality 0 becomes 800 x 450, while 1920 x 1200
    // stays. compute passes sizes that went through adjustRenderTargetSize, so the test sees the
    // adjusted numbers.
    if (width != 1920 || height != 1080)
        return;
    if (quality == 0)
    {
        width = 800;
        height = 450;
    }
    else if (quality == 1)
    {
        width = 1280;
        height = 720;
    }
}

mivoAttributeHandle mivo2DRenderableTextureNode::renderLayerPlugFor(mivoAttributeHandle source)
{
    const std::string& name = source.name();
    mivoDependencyNode* node = source.node();
    if (name == "os" || name == "ods")
        return node->findAttribute("rl");
    // The layer is whatever follows the two letters: "ct3" and "dt3" both lead to "rl3". Plugs
    // such as "opps" and "olds" have no layer plug and get a null handle, which renderSource
    // passes on for "olds".
    if (nameStartsWith(name, "ct") || nameStartsWith(name, "dt"))
        return node->findAttribute("rl" + name.substr(2));
    return mivoAttributeHandle();
}

void mivo2DRenderableTextureNode::createTarget(int32_t width, int32_t height, mivoTextureFormat format,
                                               int32_t components)
{
    mivoStatus status;
    m_holder->createRenderTarget(status, width, height, format, components, "/generatedTextures/" + name(), false);
}

void mivo2DRenderableTextureNode::compute(mivoStatus& status, mivoAttributeHandle plug)
{
    if (plug.blueprint() != s_output)
        return mivoDependencyNode::compute(status, plug);
    // Set before the size check, so a refused size counts as a successful computation that changed
    // nothing.
    status.set(mivoStatus::kSuccess);
    // A size beyond the driver or the node's budget keeps the last target and
    // renders nothing.
    if (!renderTargetSizeWithinLimit(s_width, s_height, kMaxTargetTexels))
        return;

    // These are starting values. The wrap words stay, but the branches below replace the
    // minification filter, and a connected source replaces the magnification filter as well.
    m_holder->setSamplerState0(intValue(s_wrapS));
    m_holder->setSamplerState1(intValue(s_wrapT));
    m_holder->setSamplerState3(intValue(s_minFilter));
    m_holder->setSamplerState4(intValue(s_magFilter));

    const mivoAttributeHandle source = attribute(s_input).source();
    // Without a source the node still offers a plain RGBA8 target of the asked size, with the
    // region covering all of it.
    if (source.isNull())
    {
        createTarget(intValue(s_width), intValue(s_height), UNCOMPRESSED_BYTES, 4);
        m_holder->pictureRegion[0] = m_holder->pictureRegion[1] = 0.0f;
        m_holder->pictureRegion[2] = m_holder->pictureRegion[3] = 1.0f;
        m_holder->setSamplerState3(mivoSamplerState::kLinear);
        return;
    }

    mivoDependencyNode* node = source.node();
    const std::string& plugName = source.name();
    int32_t width = intValue(s_width);
    int32_t height = intValue(s_height);
    if (mivoRenderer* renderer = mivoEngineServices::currentRenderer())
    {
        width = renderer->adjustRenderTargetSize(width);
        height = renderer->adjustRenderTargetSize(height);
    }

    int32_t x = 0;
    int32_t y = 0;
    int32_t viewWidth = 1;
    int32_t viewHeight = 1;
    node->viewport(width, height, x, y, viewWidth, viewHeight);
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    // The region is kept as fractions of the target: a view 1920 wide in a target 2048 wide gives
    // 0.9375. It therefore still holds after applyQuality shrinks the target below, since 800 x
    // 450 and 1280 x 720 scale both sides of 1920 x 1080 equally.
    m_holder->pictureRegion[0] = static_cast<float>(x) / w;
    m_holder->pictureRegion[1] = static_cast<float>(y) / h;
    m_holder->pictureRegion[2] = static_cast<float>(viewWidth) / w;
    m_holder->pictureRegion[3] = static_cast<float>(viewHeight) / h;
    m_holder->setSamplerState4(mivoSamplerState::kLinear);

    if (plugName == "os" || nameStartsWith(plugName, "ct"))
    {
        // Only the main colour output follows the quality setting and is multisampled; the layers
        // "ct" keep the size asked for.
        if (plugName == "os")
        {
            applyQuality(qualitySetting(), width, height);
            m_holder->setMultisample(true);
        }
        createTarget(width, height, UNCOMPRESSED_FLOAT16, 4);
        m_holder->setSamplerState3(mivoSamplerState::kLinear);
        // The target has to exist by now, because the source renders into it during this call.
        if (node->rendersPass(1))
            renderSource(source);
    }
    else if (plugName == "ods" || nameStartsWith(plugName, "dt"))
    {
        // A camera's depth shrinks by the same rule as its colour "os", so the two agree in size
        // when both nodes ask for the same one. Nothing is rendered in this branch; it only
        // provides the target.
        if (plugName == "ods" && node->typeId() == kMivoCameraNodeId)
        {
            applyQuality(qualitySetting(), width, height);
            m_holder->setMultisample(true);
        }
        createTarget(width, height, UNCOMPRESSED_DEPTH24, 1);
        m_holder->setSamplerState3(mivoSamplerState::kLinear);
    }
    else if (plugName == "opps")
    {
        applyQuality(qualitySetting(), width, height);
        createTarget(width, height, UNCOMPRESSED_FLOAT16, 4);
        m_holder->setMultisample(true);
        m_holder->setSamplerState3(mivoSamplerState::kNearest);
    }
    else if (plugName == "olds")
    {
        // A shadow output keeps its full size at any quality, and its source renders at once only
        // if it takes part in pass 2.
        createTarget(width, height, UNCOMPRESSED_FLOAT16, 4);
        m_holder->setSamplerState3(mivoSamplerState::kLinear);
        if (node->rendersPass(2))
            renderSource(source);
    }
}

void mivo2DRenderableTextureNode::generateOutputCode(mivoStatus& status, mivoAttributeHandle plug,
                                                     mivoShadingProgramContainer* program, uint8_t inlineFlag)
{
    const std::string& plugName = plug.name();
    if (plugName != "os" && plugName != "ods" && plugName != "opps")
        return mivoDependencyNode::generateOutputCode(status, plug, program, inlineFlag);
    emit2DSampling(status, plug, program, inlineFlag, false);
    status.set(mivoStatus::kSuccess);
}

bool mivo2DRenderableTextureNode::placeOnScreen(int32_t width, int32_t height, float scale, int32_t textureWidth,
                                                int32_t textureHeight, int32_t adjustedWidth, int32_t adjustedHeight,
                                                ScreenPlacement& placement)
{
    // Beyond 2^29 pixels a region's offsets no longer fit the viewport's integers.
    constexpr float kLargestRegion = 536870912.0f;
    const float regionWidth = static_cast<float>(width) * scale;
    const float regionHeight = static_cast<float>(height) * scale;
    // The range tests are negated so that a NaN scale, for which every comparison is false, is
    // refused too. On false the placement is left untouched.
    if (textureWidth <= 0 || textureHeight <= 0 || adjustedWidth <= 0 || adjustedHeight <= 0 ||
        !(regionWidth >= 1.0f && regionWidth <= kLargestRegion) ||
        !(regionHeight >= 1.0f && regionHeight <= kLargestRegion))
        return false;

    // Bars above and below a picture wider than the region; a narrower one
    // fills the region and loses its top and bottom (only `shown` of it stays).
    const float aspect = static_cast<float>(textureWidth) / static_cast<float>(textureHeight);
    // The offsets centre the region: scale 0.5 in a window 1000 wide leaves 250 on the left of a
    // region of 500. A scale above 1 makes them negative, -500 for scale 2, and the picture runs
    // past the window's edges.
    const float offsetX = static_cast<float>(width) * (1.0f - scale) / 2.0f;
    const float offsetY = static_cast<float>(height) * (1.0f - scale) / 2.0f;
    float viewportY = offsetY;
    float viewportHeight = regionHeight;
    float shown = 1.0f;
    if (aspect > regionWidth / regionHeight)
    {
        // A 1920 x 1080 picture in a 1000 x 1000 region is 562.5 high and starts at 218.75, which
        // the casts below cut to 562 and 218.
        viewportHeight = regionWidth / aspect;
        viewportY = (regionHeight - viewportHeight) / 2.0f + offsetY;
    }
    else
    {
        // A square picture in a 2000 x 1000 region has aspect 1 against 2, so half of it is shown:
        // in an unpadded target t runs from 0.25 to 0.75.
        shown = aspect / (regionWidth / regionHeight);
    }
    placement.x = static_cast<int32_t>(offsetX);
    placement.y = static_cast<int32_t>(viewportY);
    placement.width = static_cast<int32_t>(regionWidth);
    placement.height = static_cast<int32_t>(viewportHeight);
    // The adjusted target can be larger than the picture, so the coordinates end where the picture
    // does: 1920 texels in 2048 give s1 = 0.9375.
    placement.s1 = static_cast<float>(textureWidth) / static_cast<float>(adjustedWidth);
    placement.t0 = static_cast<float>(textureHeight) / static_cast<float>(adjustedHeight) * (1.0f - shown) / 2.0f;
    placement.t1 = placement.t0 + static_cast<float>(textureHeight) * shown / static_cast<float>(adjustedHeight);
    return true;
}

void mivo2DRenderableTextureNode::drawToScreen(int32_t width, int32_t height, float scale)
{
    const mivoAttributeHandle source = attribute(s_input).source();
    if (source.isNull())
    {
        logError("no camera");
        return;
    }
    mivoRenderer* renderer = mivoEngineServices::currentRenderer();
    if (!renderer)
        return;
    // Decided before the texture is asked for, which renders the frame: a
    // minimised window or an empty picture renders nothing at all.
    const int32_t textureWidth = intValue(s_width);
    const int32_t textureHeight = intValue(s_height);
    ScreenPlacement placement;
    if (!placeOnScreen(width, height, scale, textureWidth, textureHeight,
                       renderer->adjustRenderTargetSize(textureWidth), renderer->adjustRenderTargetSize(textureHeight),
                       placement))
        return;
    // compute would keep the last target for such a size; leaving here keeps that old picture off
    // the screen.
    if (!renderTargetSizeWithinLimit(s_width, s_height, kMaxTargetTexels))
        return;
    mivoTextureHolder* texture = attribute(s_output).texture();
    if (!texture)
        return;

    // Bound only after texture(), which may have rendered the source into other targets.
    renderer->bindDefaultFramebuffer();
    renderer->resetRenderState();
    renderer->setViewport(placement.x, placement.y, placement.width, placement.height);
    const float s1 = placement.s1;
    const float t0 = placement.t0;
    const float t1 = placement.t1;
    // clang-format off
    const float quad[32] = {
        // Texture coordinates of set 0.
        0.0f, t0, 0.0f, 1.0f,   s1, t0, 0.0f, 1.0f,   s1, t1, 0.0f, 1.0f,   0.0f, t1, 0.0f, 1.0f,
        // Positions.
        0.0f, 0.0f, 0.0f, 1.0f,   1.0f, 0.0f, 0.0f, 1.0f,   1.0f, 1.0f, 0.0f, 1.0f,   0.0f, 1.0f, 0.0f, 1.0f,
    };
    // clang-format on

    renderer->setDepthFunction(-1);
    renderer->setRenderingMask(kRenderableColorMask, 0);
    mivoMatrix identity;
    renderer->setMatrix(mivoRenderer::kProjection, identity);
    // multOrtho multiplies onto the matrix set just before, hence the identity first. The 0 to 1
    // range stretches the unit quad over the whole viewport, so the bars come from the viewport
    // and not from the quad.
    renderer->multOrtho(mivoRenderer::kProjection, 0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 1.0f);
    renderer->setMatrix(mivoRenderer::kModelView, identity);
    mivoCameraNode::drawTexturedQuad(quad, texture);
}
