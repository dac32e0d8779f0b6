/*
 * Writes the shading-program text of a spot or projector light and draws the depth map that its
 * shadow test reads. compute() supplies the matrix from world space to the light's clip space. The
 * generated code uses that matrix for the cone, the projected texture and the map lookup, and adds
 * a shadow term when a render-to-texture node is connected. renderView() fills that node's texture
 * through the same frustum, so both sides must agree on near, far and half angle. The attribute
 * blueprints and the jitter texture are static, shared by the lights, and must exist before a
 * light is evaluated.
 */
#include "nodes/materials/mivoUberLightNode.h"

#include "core/mivoEngineServices.h"
#include "core/mivoRandom.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoNodeContainer.h"
#include "graph/mivoTypeAttributes.h"
#include "graph/mivoView.h"
#include "media/mivoImage.h"
#include "nodes/textures/mivo2DRenderableTextureNode.h"
#include "render/mivoRenderer.h"
#include "render/mivoShadingProgramContainer.h"
#include "render/mivoTextureHolder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Half the light's field of view, a little under 45 degrees.
constexpr float kHalfAngle = 0.785375f;
constexpr uint32_t kClearColorAndDepth = 3;

// The uniform of a texture attribute, declared as the given sampler type.
// Asking the attribute for its texture would evaluate it, and the shadow
// map's texture is rendered when evaluated: a program being written must
// not draw.
std::string samplerName(mivoShadingProgramContainer* program, mivoAttributeHandle texture, const char* type)
{
    std::string name;
    // The uniform is declared only when the lookup succeeds, so a failed lookup adds no
    // declaration to the program.
    if (program->parameterNameForAttribute(texture.attribute(), name).ok())
        program->declareUniform(name, type);
    return name;
}

// Brings a sample count into 0 to kMaxSamples: the limit cuts 40 to 32, and max() lifts -3 to 0.
int32_t sampleCount(const mivoUberLightNode& light, std::string_view attribute, int32_t value)
{
    return std::max(static_cast<int32_t>(light.clampToLimit(attribute, value, mivoUberLightNode::kMaxSamples)), 0);
}
} // namespace

mivoUberLightNode::mivoUberLightNode(const std::string& name, mivoNodeContainer* container)
    : mivoLightNode(name, container), m_view(std::make_unique<mivoView>(this))
{
    // Paired with unregisterNodeType() in the destructor: the first light leads to
    // initializeAttributes() and the last one to releaseAttributes(), so the two calls must stay
    // balanced.
    registerNodeType<mivoUberLightNode>();
    // The box reaches from z = -1 to z = 0 because the light looks along its -Z axis.
    setOwnBox(mivoBoundingBox(mivoVector4(-1.0f, -1.0f, -1.0f, 1.0f), mivoVector4(1.0f, 1.0f, 0.0f, 1.0f)));
}

mivoUberLightNode::~mivoUberLightNode()
{
    unregisterNodeType<mivoUberLightNode>();
}

mivoDependencyNode* mivoUberLightNode::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivoUberLightNode(name, container);
}

// Builds 64 * 64 * 64 texels of 3 bytes, 786432 bytes in all. The fixed seed makes each call
// return the same pattern.
std::vector<uint8_t> mivoUberLightNode::jitterTexels()
{
    std::vector<uint8_t> texels(static_cast<size_t>(kJitterSide) * kJitterSide * kJitterSide * 3);
    mivoRandom random(0);
    for (size_t texel = 0; texel < texels.size(); texel += 3)
    {
        // Red is drawn before green in separate statements. Swapping them, or drawing both as
        // arguments of one call, could change the pattern.
        const float red = random.nextFloat(1.0f);
        const float green = random.nextFloat(1.0f);
        // Rounds down, so 0.5 becomes 127. The bytes are unsigned, so the jitter can shrink a
        // sample offset but never turn it round.
        texels[texel] = static_cast<uint8_t>(std::floor(255.0f * red));
        texels[texel + 1] = static_cast<uint8_t>(std::floor(255.0f * green));
        texels[texel + 2] = 0;
    }
    return texels;
}

// Creates the shared blueprints, declares which inputs make which outputs stale, and then builds
// the jitter texture. The blueprints come first because the affects() calls need them.
void mivoUberLightNode::initializeAttributes()
{
    using Flags = mivoTypeAttributes::Flags;
    mivoTypeAttributes attributes;
    s_decay = attributes.add(createIntBlueprint("decr", 0));
    s_projection = attributes.add(createMatrixBlueprint("tpm", mivoMatrix::identity), Flags::kOutput);
    s_nearClip = attributes.add(createFloatBlueprint("ncp", 0.1f));
    s_farClip = attributes.add(createFloatBlueprint("fcp", 1000.0f));
    s_projectedColor = attributes.add(createColorBlueprint("cs", 1.0f, 1.0f, 1.0f), Flags::kNotStorable);
    s_projectedBlend = attributes.add(createFloatBlueprint("cc", 1.0f));
    s_useShadowMap = attributes.add(createIntBlueprint("usm", 0));
    s_shadowOutside = attributes.add(createIntBlueprint("smc", 0));
    s_shadowBias = attributes.add(createFloatBlueprint("smoff", 0.005f));
    s_depthOutput = attributes.add(createIntBlueprint("ods", 0), Flags::kNotStorable);
    s_shadowOutput = attributes.add(createIntBlueprint("olds", 0), Flags::kNotStorable);
    s_renderLayer = attributes.add(createIntBlueprint("rl", -1), Flags::kNotStorable);
    s_plainProjection = attributes.add(createIntBlueprint("csi", 0));
    s_blockerSamples = attributes.add(createIntBlueprint("bs", 16));
    s_filterSamples = attributes.add(createIntBlueprint("fs", 16));
    s_useJitter = attributes.add(createIntBlueprint("uj", 1));
    s_jitterScale = attributes.add(createFloatBlueprint("jits", 1.0f));
    s_searchSize = attributes.add(createFloatBlueprint("ss", 0.1f));
    s_jitterAttribute = attributes.add(createFloat3Blueprint("rtex", 0.0f, 0.0f, 0.0f), Flags::kNotStorable);

    // generateOutputCode() picks the decay statement from this value while it writes the text, so
    // a change has to reach the contribution.
    attributes.affects(s_decay, s_contributionDiffuse);
    for (mivoAttributeBlueprint* input : {s_useShadowMap, s_nearClip, s_farClip})
        attributes.affects(input, s_depthOutput);
    for (mivoAttributeBlueprint* input : {s_nearClip, s_farClip, s_wm})
        attributes.affects(input, s_projection);
    // The flags and sample counts here decide which statements and literals are written, so the
    // program text depends on their values. Bias, jitter scale and projected blend are written as
    // parameter names instead and are not listed.
    for (mivoAttributeBlueprint* input : {s_useShadowMap, s_shadowOutside, s_projectedColor, s_plainProjection,
                                          s_blockerSamples, s_filterSamples, s_useJitter, s_searchSize})
        attributes.affects(input, s_contributionDiffuse);
    addRequirement("shaderModel_2_0");

    // The renderer's context is made current before the texture is set up and restored afterwards.
    // With no renderer both steps are skipped, but the image and its holder are still made.
    mivoRenderer* renderer = mivoEngineServices::currentRenderer();
    if (renderer)
        renderer->makeCurrent();
    auto* image = new mivoImage("/internalImages/randTexImage3D", kJitterSide, kJitterSide, kJitterSide, 3,
                                UNCOMPRESSED_BYTES, false, 1);
    const std::vector<uint8_t> texels = jitterTexels();
    // Copies the whole block at once, which needs level 0 to have exactly the layout of
    // jitterTexels(): 3 bytes per texel and no padding between rows.
    std::memcpy(image->levelData(0, 0), texels.data(), texels.size());
    s_jitterTexture = new mivoTextureHolder;
    mivoStatus status;
    s_jitterTexture->setImage(status, image, eMivoTexture3D, eMivoSourceImage);
    // The lookup coordinates are scaled clip positions, which run far outside 0 to 1, so the
    // pattern has to repeat along all three axes.
    s_jitterTexture->setSamplerState0(mivoSamplerState::kRepeat);
    s_jitterTexture->setSamplerState1(mivoSamplerState::kRepeat);
    s_jitterTexture->setSamplerState2(mivoSamplerState::kRepeat);
    s_jitterTexture->setSamplerState3(mivoSamplerState::kLinear);
    s_jitterTexture->setSamplerState4(mivoSamplerState::kLinear);
    // Gives up this method's own reference, which is no longer needed once the holder has been
    // given the image.
    image->release();
    if (renderer)
        renderer->restoreContext();
}

void mivoUberLightNode::releaseAttributes()
{
    removeRequirement("shaderModel_2_0");
    delete s_jitterTexture;
    // Cleared so that textureForAttribute() and jitterTexture() return null instead of a deleted
    // holder until the texture is made again.
    s_jitterTexture = nullptr;
}

mivoTextureHolder* mivoUberLightNode::textureForAttribute(const std::string& name)
{
    return name == "rtex" ? s_jitterTexture : mivoDependencyNode::textureForAttribute(name);
}

mivoMatrix mivoUberLightNode::projection(const mivoMatrix& view, float nearClip, float farClip)
{
    // Half the width of the near plane. The tangent is just under 1, so a near distance of 0.1
    // gives a window of about -0.1 to 0.1 on both axes.
    const float h = nearClip * std::tan(kHalfAngle);
    mivoMatrix frustum;
    frustum.setFrustum(-h, h, -h, h, nearClip, farClip);
    // With row vectors the left matrix acts first: a world point goes into light space and then
    // through the frustum.
    return view.multiply(frustum);
}

void mivoUberLightNode::compute(mivoStatus& status, mivoAttributeHandle plug)
{
    if (plug.blueprint() != s_projection)
        return mivoLightNode::compute(status, plug);
    // The view matrix is the inverse of the light's world matrix. A light without a DAG path is
    // treated as standing at the world origin, looking down -Z.
    const mivoMatrix view = dagPath() ? worldMatrix().inverse() : mivoMatrix::identity;
    plug.setMatrix(status, projection(view, floatValue(s_nearClip), floatValue(s_farClip)));
    status.set(mivoStatus::kSuccess);
}

mivoTextureHolder* mivoUberLightNode::targetOf(const mivoAttributeBlueprint* output) const
{
    // Only the first destination is looked at; further connections to the same output have no
    // influence. A destination without an "os" attribute gives null as well.
    const mivoAttributeHandle plug = attribute(output);
    if (plug.numDestinations() == 0)
        return nullptr;
    mivoDependencyNode* node = plug.destination(0).node();
    const mivoAttributeHandle texture = node ? node->findAttribute("os") : mivoAttributeHandle();
    return texture.isNull() ? nullptr : texture.texture();
}

void mivoUberLightNode::renderView(mivoStatus& status, const std::string&)
{
    // Set before the early returns, so having no renderer or no usable target counts as success
    // and not as an error.
    status.set(mivoStatus::kSuccess);
    mivoRenderer* renderer = mivoEngineServices::currentRenderer();
    if (!renderer)
        return;
    mivoTextureHolder* depthTarget = targetOf(s_depthOutput);
    mivoTextureHolder* shadowTarget = targetOf(s_shadowOutput);
    // The depth texture decides the size when both are connected; the viewport and a lent depth
    // buffer follow it.
    mivoTextureHolder* sized = depthTarget ? depthTarget : shadowTarget;
    // Without a target the pass would draw into whatever is bound now.
    if (!sized || sized->width() <= 0 || sized->height() <= 0)
        return;
    const int32_t width = sized->width();
    const int32_t height = sized->height();

    renderer->pushRenderTargets();
    renderer->pushRenderState();
    m_view->setTargetTexture(0, shadowTarget);
    m_view->setTargetTexture(1, depthTarget);
    m_view->setCullingDisabled(false);
    m_view->setDepthOnly(true);

    // The depth test needs a depth buffer: the renderer's pool lends one
    // of the map's size when no "ods" texture is connected.
    mivoTextureHolder lentDepth;
    mivoStatus bound;
    if (depthTarget)
        renderer->setRenderTargets(
            bound, mivoRenderTargetSet(shadowTarget, depthTarget, nullptr, static_cast<mivoTextureHolder*>(nullptr)));
    else
    {
        lentDepth.createRenderTarget(bound, width, height, UNCOMPRESSED_DEPTH24, 1, "/generatedTextures/" + name(),
                                     false);
        renderer->setRenderTargets(bound, mivoRenderTargetSet(shadowTarget, nullptr, nullptr, &lentDepth));
    }

    const float farClip = floatValue(s_farClip);
    renderer->resetRenderState();
    // The colour target stores depth, so empty texels get the far distance. The blocker test asks
    // for a value below the receiver's depth, so an empty texel never shadows a point whose depth
    // is at most "fcp".
    renderer->setClearColor(farClip, farClip, farClip, farClip);
    // Applied ahead of clear() so that the clear uses the colour just set.
    renderer->applyRenderState();
    renderer->clear(kClearColorAndDepth);
    renderer->setViewport(0, 0, width, height);

    const float nearClip = floatValue(s_nearClip);
    // Repeats the frustum of projection(). If one changes without the other, the lookup through
    // "tpm" no longer lands on the texels drawn here.
    const float h = nearClip * std::tan(kHalfAngle);
    renderer->setMatrix(mivoRenderer::kProjection, mivoMatrix());
    renderer->multFrustum(mivoRenderer::kProjection, -h, h, -h, h, nearClip, farClip);
    if (mivoDagPath* path = dagPath())
    {
        const mivoMatrix world = path->worldMatrix();
        m_view->setWorldMatrix(world);
        // The inverse world matrix goes into the projection after the frustum, which is why the
        // model-view matrix below starts as identity: the projection already takes world points to
        // light clip space.
        renderer->multMatrix(mivoRenderer::kProjection, world.inverse());
    }
    renderer->setMatrix(mivoRenderer::kModelView, mivoMatrix());
    // Read only after both matrices are set, as the planes follow from them.
    renderer->frustumPlanes(m_view->frustum());

    // The offset pushes the polygons back in the depth buffer while the scene is drawn. It is set
    // to 0 and applied again after the visit, so it covers this pass alone.
    renderer->setPolygonOffset(2.0f, 2.0f);
    renderer->applyRenderState();
    if (mivoNodeContainer* scene = container())
    {
        mivoDependencyNode* root = scene->rootNode();
        // Pass 2 is the shadow-map pass that rendersPass() reports; the walk starts at the root,
        // so it covers the scene and not just the light's own branch.
        if (root && root->dagPath())
            root->dagPath()->visit(2, 0);
    }
    renderer->setPolygonOffset(0.0f, 0.0f);
    renderer->applyRenderState();

    renderer->popRenderTargets();
    renderer->popRenderState();
    // The lent buffer is given back only after popRenderTargets(), when it is no longer the bound
    // target.
    if (!depthTarget)
        lentDepth.releaseRenderTarget();
    status.set(mivoStatus::kSuccess);
}

// Null makes generateOutputCode() leave out the shadow test. That happens with "usm" at 0, with
// nothing on "olds", or when the first destination is not a 2D render-to-texture node.
mivoDependencyNode* mivoUberLightNode::shadowMapNode() const
{
    if (intValue(s_useShadowMap) == 0)
        return nullptr;
    const mivoAttributeHandle output = attribute(s_shadowOutput);
    if (output.numDestinations() == 0)
        return nullptr;
    mivoDependencyNode* node = output.destination(0).node();
    return node && node->isOfType(mivo2DRenderableTextureNode::kTypeId) ? node : nullptr;
}

// Writes the light's statements in order: direction and distance, map coordinates, cone, decay,
// shadow, then diffuse and specular. Two running values carry the result: one temporary for the
// cone, decay and shadow, and one for the whole diffuse factor.
void mivoUberLightNode::generateOutputCode(mivoStatus& status, mivoAttributeHandle plug,
                                           mivoShadingProgramContainer* program, uint8_t inlineFlag)
{
    if (!program || !isContributionPlug(plug, false))
        return mivoDependencyNode::generateOutputCode(status, plug, program, inlineFlag);
    Contribution contribution;
    beginContribution(contribution, program);
    const std::string toLight = program->newTemporary("float3");
    const std::string distance = program->newTemporary("float");
    const std::string clip = program->newTemporary("float4");
    const std::string uv = program->newTemporary("float2");
    const std::string depth = program->newTemporary("float");
    const std::string spot = program->newTemporary("float");
    const std::string factor = program->newTemporary("float");
    std::ostringstream& code = contribution.code;

    program->generateVertexCode("worldPos");
    code << toLight << "=" << parameter(program, s_position) << "-worldPos.xyz;\n";
    // The length must be taken before the next statement normalizes the vector, or it would be 1
    // everywhere.
    code << distance << "=length(" << toLight << ");\n";
    code << toLight << "=normalize(" << toLight << ");\n";

    code << clip << "=mul(" << parameter(program, s_projection) << ",float4(worldPos.xyz,1));\n";
    // Maps clip space to texture space as (xy + w) * 0.5 / w. A clip position with x = 1, y = -1
    // and w = 2 lands on (0.75, 0.25).
    code << uv << "=" << clip << ".xy;\n";
    code << uv << "+=" << clip << ".w;\n";
    code << uv << "*=0.5;\n";
    code << uv << "=" << uv << ".xy/" << clip << ".w;\n";
    // Kept undivided by w, so it is a distance along the light's axis in scene units, not a 0 to 1
    // depth.
    code << depth << "=" << clip << ".z;\n";
    code << spot << "=1.0;\n";
    code << factor << "=1.0;\n";

    program->generateVertexCode("normal");
    // A nonzero "csi" skips this block: no diffuse term and no cone, so the whole square of the
    // projection is lit evenly.
    if (intValue(s_plainProjection) == 0)
    {
        emitDiffuseFactor(contribution, factor, toLight, "=");
        code << "if(" << depth << "<0)\n";
        code << spot << "=0;\n";
        code << "else\n";
        // Full light at the centre of the map, falling linearly to 0 at the inscribed circle: uv
        // (0.75, 0.5) is 0.25 from the centre and gives 0.5.
        code << spot << "*=saturate(max(0.5-length(" << uv << "-float2(0.5,0.5)),0.0)*2.0);\n";
    }

    std::string decay;
    // Builds only the tail of a statement, so that it can follow different variables. At distance
    // 2 the three modes multiply by 1/2, 1/4 and 1/8; other values leave the text empty and write
    // no decay.
    switch (intValue(s_decay))
    {
    case 1:
        decay = "*=1.0/" + distance + ";\n";
        break;
    case 2:
        decay = "*=1.0/(" + distance + "*" + distance + ");\n";
        break;
    case 3:
        decay = "*=1.0/pow(" + distance + ",3.0);\n";
        break;
    default:
        break;
    }
    if (!decay.empty())
        code << factor << decay << spot << decay;

    // Must come before the multiplication below, which carries the shadow into the diffuse factor.
    // Specular reads the same temporary directly.
    if (mivoDependencyNode* map = shadowMapNode())
        emitShadowTest(contribution, map, uv, depth, clip, spot);
    code << factor << "*=" << spot << ";\n";

    if (intValue(s_emitDiffuse) != 0)
    {
        const std::string lit = parameter(program, s_color) + "*" + parameter(program, s_intensity);
        const mivoAttributeHandle projected = attribute(s_projectedColor);
        // A texture may be connected to the colour as a whole or to one of its channels, so the
        // children are searched too, up to the first hit.
        bool textured = projected.texture() != nullptr;
        for (int i = 0; i < projected.numChildren() && !textured; ++i)
            textured = projected.child(i).texture() != nullptr;
        if (textured)
            code << contribution.diffuse << "=lerp(" << lit << ",tex2D("
                 << program->attributeParameterName(findAttribute("csr").attribute()) << "," << uv << ").xyz,"
                 << parameter(program, s_projectedBlend) << ");\n";
        else
            code << contribution.diffuse << "=" << lit << ";\n";
        // With a shadow colour, a factor of 0 yields that colour instead of black, and a factor of
        // 1 yields the full light.
        if (intValue(s_useShadowColor) != 0)
            code << contribution.diffuse << "=lerp(" << parameter(program, s_shadowColor) << "," << contribution.diffuse
                 << "," << factor << ");\n";
        else
            code << contribution.diffuse << "*=" << factor << ";\n";
    }
    // Specular is scaled by cone, decay and shadow only; the diffuse term stays out of it.
    if (intValue(s_emitSpecular) != 0)
        emitSpecular(contribution, toLight, "*" + spot);
    endContribution(status, contribution, inlineFlag);
}

// Writes a soft-shadow test in two loops. The first averages the depths of the blockers around the
// point, the second filters the map over a radius derived from that average. The share of light
// left is multiplied into the spot temporary.
void mivoUberLightNode::emitShadowTest(Contribution& contribution, mivoDependencyNode* map, const std::string& uv,
                                       const std::string& depth, const std::string& clip, const std::string& spot)
{
    mivoShadingProgramContainer* program = contribution.program;
    const std::string shadow = program->newTemporary("float");
    const std::string average = program->newTemporary("float");
    const std::string count = program->newTemporary("float");
    const std::string radius = program->newTemporary("float");
    const std::string sum = program->newTemporary("float");
    const std::string blocker = program->newTemporary("float");
    const std::string penumbra = program->newTemporary("float");
    const std::string filterRadius = program->newTemporary("float");
    const std::string sample = program->newTemporary("float");
    const std::string jitter = program->newTemporary("float2");
    const std::string offset = program->newTemporary("float2");
    const std::string shadowMap = samplerName(program, map->findAttribute("os"), "sampler2D");
    const std::string searchSize = parameter(program, s_searchSize);
    // The programs' Poisson disc has kMaxSamples offsets: more would read past
    // it, so a larger count takes the whole disc, with one warning. A count
    // below 0 runs no sample, as 0 does.
    const std::string blockers = std::to_string(sampleCount(*this, "bs", intValue(s_blockerSamples)));
    const std::string filters = std::to_string(sampleCount(*this, "fs", intValue(s_filterSamples)));
    // What a point outside the map gets: dark when "smc" is 1, otherwise lit.
    const char* outside = intValue(s_shadowOutside) == 1 ? "=0.0;\n" : "=1.0;\n";
    std::ostringstream& code = contribution.code;

    code << shadow << "=1.0;\n";
    code << "if(" << uv << ".x<0.0 ||" << uv << ".x>1.0)\n" << shadow << outside;
    code << "else if(" << uv << ".y<0.0 ||" << uv << ".y>1.0)\n" << shadow << outside;
    code << "else if(" << depth << "<0)\n" << shadow << outside;
    code << "else\n{\n";
    code << average << "=0;\n" << count << "=0;\n";
    // The search widens with distance and approaches the search size: with 0.1, depth 5 gives
    // 0.08, and depth 1 gives 0.
    code << radius << "=" << searchSize << "*(" << depth << "-1.0)/" << depth << ";\n";
    code << sum << "=0;\n";
    if (intValue(s_useJitter) != 0)
    {
        program->generateVertexCode("screenSpace");
        // Red and green scale the x and y offsets of the disc separately, and vary with the
        // point's position, which trades banding for noise.
        code << jitter << "=tex3D(" << samplerName(program, attribute(s_jitterAttribute), "sampler3D") << ","
             << parameter(program, s_jitterScale) << "*" << clip << ".xyz).xy;\n";
    }
    else
        code << jitter << "=float2(1.0);\n";
    program->generateVertexCode("poissonDisc");
    code << offset << "=" << radius << "*" << jitter << ";\n";
    code << "for(int i=0;i<" << blockers << ";++i)\n{\n";
    code << blocker << "=tex2D(" << shadowMap << "," << uv << "+" << offset << "*poissonDisc[i]).x;\n";
    // Only texels nearer to the light than the point count as blockers. The bias is not used here
    // but in the filter loop.
    code << "if(" << blocker << "<" << depth << ")\n{\n";
    code << sum << "+=" << blocker << ";\n" << count << "++;\n}\n}\n";
    // Keeps the average from dividing by 0. With no blocker, or a blocker count of 0, the filter
    // is skipped and the point stays fully lit.
    code << "if(" << count << ">0)\n{\n";
    code << average << "=" << sum << "/" << count << ";\n";
    // The gap between blocker and point sets the softness: depth 6 with an average of 4 gives 0.5,
    // and a search size of 0.1 then makes the filter radius 0.5 * 0.1 / 6, about 0.0083.
    code << penumbra << "=(" << depth << "-" << average << ")/" << average << ";\n";
    code << filterRadius << "=" << penumbra << "*" << searchSize << "/" << depth << ";\n";
    code << offset << "=" << filterRadius << "*" << jitter << ";\n";
    code << "for(int i=0;i<" << filters << ";i++)\n{\n";
    code << sample << "=tex2D(" << shadowMap << "," << uv << "+" << offset << "*poissonDisc[i]).x;\n";
    // The bias grows with the stored depth, to keep a surface from shadowing itself: with 0.005
    // and a sample of 4, a point at depth 6 compares against 5.98.
    code << "if(" << sample << "<" << depth << "-" << parameter(program, s_shadowBias) << "*" << sample << ")\n";
    // Each blocked sample takes an equal share: 4 of 16 leave 0.75. With a filter count of 0 the
    // loop body never runs, so this division is not reached.
    code << shadow << "-=1.0/" << filters << ";\n";
    code << "}\n}\n}\n";
    code << spot << "*=" << shadow << ";\n";
}
