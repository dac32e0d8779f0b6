/*
 * Draws the points of a mesh as blended quads that face the viewer. A draw runs through glBind,
 * glGeometry and glUnbind: the first pushes the render targets and sets blending, mask and
 * culling, the last resets them and pops the targets. In between, mesh data is spread into four
 * corner blocks when the shader data asks for an update, while the index list is rebuilt at every
 * draw. The shader text written by generateVertexCode and the CPU culling read the same stream
 * components and must change together. The attribute handles are static, shared by all nodes of
 * the type, and their affects links decide what is recomputed.
 */
#include "nodes/materials/mivoParticleShaderNode.h"

#include "core/mivoEngineServices.h"
#include "core/mivoFrustum.h"
#include "core/mivoLog.h"
#include "core/mivoMatrix.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoAttributeHandle.h"
#include "graph/mivoDagPath.h"
#include "graph/mivoSurfaceShaderData.h"
#include "graph/mivoTypeAttributes.h"
#include "graph/mivoView.h"
#include "nodes/materials/mivoDepthSort.h"
#include "render/mivoRenderer.h"
#include "render/mivoShader.h"
#include "render/mivoShaderParameter.h"
#include "render/mivoShadingProgramContainer.h"
#include "render/mivoVertexAttribute.h"

#include <algorithm>
#include <cmath>

namespace
{
using Flags = mivoTypeAttributes::Flags;

// Start of the running minimum depth and, negated, of the running maximum, so that the first
// particle kept replaces both.
constexpr float kFloatMax = 3.4028235e38f;

// Valid OpenGL blend factors: zero, one, the colour and alpha factors
// (GL_SRC_COLOR .. GL_SRC_ALPHA_SATURATE) and the constant ones.
bool isBlendFactor(int32_t value)
{
    return value == 0 || value == 1 || (value >= 768 && value <= 776) || (value >= 0x8001 && value <= 0x8004);
}

// Null when there are no engine services or no view is current, so each caller needs a path
// without a view.
mivoView* currentView()
{
    const mivoEngineServices* services = mivoEngineServices::instance();
    return services ? services->currentView() : nullptr;
}

// Smoothstep of d through the band lo .. hi as a polynomial of the offset
// from lo: 3/w^2 x^2 - 2/w^3 x^3. A band of no width is a step at its end.
struct FadeBand
{
    FadeBand(float low, float high) : lo(low), hi(high)
    {
        const float width = high - low;
        if (width > 0.0f)
        {
            // For a band 2 .. 4 the width 2 gives square 0.75 and cube -0.25. At d = 3 the offset
            // is 1 and the result 0.5; at d = 4 the offset is 2 and the result 3 - 2 = 1.
            square = 3.0f / (width * width);
            cube = -2.0f / (width * width * width);
        }
    }

    float operator()(float d) const
    {
        // The negated test also catches a bound that is not a number. The constructor leaves both
        // coefficients zero in these cases, so the polynomial could not be used.
        if (!(hi > lo))
            return d >= hi ? 1.0f : 0.0f;
        // Without the clamp the cubic would turn back outside the band: for 0 .. 1, d = 2 would
        // give 12 - 16 = -4 instead of 1.
        const float x = std::min(std::max(d, lo), hi) - lo;
        return square * x * x + cube * x * x * x;
    }

    float lo, hi;
    float square = 0.0f;
    float cube = 0.0f;
};
} // namespace

mivoParticleShaderNode::mivoParticleShaderNode(const std::string& name, mivoNodeContainer* container)
    : mivoSurfaceShaderNode(name, container)
{
    // Paired with the call in the destructor, so every node built is matched by one
    // unregistration.
    registerNodeType<mivoParticleShaderNode>();
    m_programPath = "shaders/particleShader.cg";
}

mivoParticleShaderNode::~mivoParticleShaderNode()
{
    unregisterNodeType<mivoParticleShaderNode>();
}

mivoDependencyNode* mivoParticleShaderNode::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivoParticleShaderNode(name, container);
}

// Needs the surface shader's attributes to exist already: the children of its colour are read
// here, and its reset and colour shader attributes are the targets of the links at the end.
void mivoParticleShaderNode::initializeAttributes()
{
    mivoTypeAttributes attributes;
    // The particle colour is the surface shader's "col", white here: a "col"
    // of this type's own would be an attribute that no lookup reaches (a
    // short name both levels declare resolves to the base's), and an unset
    // colour would draw the surface shader's grey.
    for (int i = 0; i < s_color->numChildren(); ++i)
        attributes.inheritedDefault(s_color->child(i), 1.0f);
    s_secondColor = attributes.add(createColorBlueprint("tcol", 1.0f, 1.0f, 1.0f), Flags::kNotStorable);
    s_alpha = attributes.add(createFloatBlueprint("alph", 1.0f));
    s_secondAlpha = attributes.add(createFloatBlueprint("talp", 1.0f), Flags::kNotStorable);
    s_particleSize = attributes.add(createFloatBlueprint("ps", 1.0f));
    s_particleOffset = attributes.add(createFloatBlueprint("po", 0.0f));
    s_rotationOffset = attributes.add(createFloatBlueprint("rro", 0.0f));
    s_randomRotation = attributes.add(createIntBlueprint("urr", 0));
    s_randomSize = attributes.add(createIntBlueprint("urs", 0));
    s_randomAlpha = attributes.add(createIntBlueprint("ura", 0));
    s_alphaTesting = attributes.add(createIntBlueprint("uat", 1));
    s_alphaKill = attributes.add(createFloatBlueprint("akil", 0.02f));
    s_invalidateView = attributes.add(createIntBlueprint("invs", 0), Flags::kNotStorable);
    s_viewMatrix = attributes.add(createMatrixBlueprint("vs", mivoMatrix::identity), Flags::kOutput);
    s_viewMatrixTransposed = attributes.add(createMatrixBlueprint("ivs", mivoMatrix::identity), Flags::kOutput);
    s_useBlending = attributes.add(createIntBlueprint("ub", 1));
    // Code 5 means different factors in the two tables: 770, source alpha, here and 771, one minus
    // source alpha, for "dstb". Together the defaults give ordinary alpha blending.
    s_sourceBlend = attributes.add(createIntBlueprint("srcb", 5));
    s_destinationBlend = attributes.add(createIntBlueprint("dstb", 5));
    s_sort = attributes.add(createIntBlueprint("sort", 1));
    s_distanceFade = attributes.add(createIntBlueprint("udf", 0));
    s_drawPercentage = attributes.add(createFloatBlueprint("ptd", 100.0f));
    s_minDepth = attributes.add(createFloatBlueprint("mind", 0.0f));
    s_maxDepth = attributes.add(createFloatBlueprint("maxd", 100.0f));
    // With the defaults the particles fade in over depths 0 .. 1 and out over 99 .. 100. The outer
    // ends of both bands are "mind" and "maxd", the limits at which particles are culled.
    s_nearFadeEnd = attributes.add(createFloatBlueprint("minbd", 1.0f));
    s_farFadeBegin = attributes.add(createFloatBlueprint("maxbd", 99.0f));
    s_phaseRange = attributes.add(createFloat2Blueprint("mma", -100.0f, 100.0f));
    s_rateRange = attributes.add(createFloat2Blueprint("mmc", -2.0f, 2.0f));
    s_sizeRange = attributes.add(createFloat2Blueprint("mms", 0.5f, 1.0f));
    s_alphaRange = attributes.add(createFloat2Blueprint("mml", 0.4f, 0.7f));

    // Dirtying "invs" reaches "vs" and through it "ivs". refreshProgramAndView relies on this
    // chain, since a change of view touches no attribute of this node by itself.
    attributes.affects(s_invalidateView, s_viewMatrix);
    attributes.affects(s_viewMatrix, s_viewMatrixTransposed);
    // createVertexAttribute reads the ranges once, as plain floats, so a later change has to go
    // through the reset attribute to reach the particle data.
    for (mivoAttributeBlueprint* range : {s_phaseRange, s_rateRange, s_sizeRange, s_alphaRange})
        attributes.affects(range, s_vertexAttributeReset);
    // The integer switches here decide which defines and which shader code are generated, so a
    // change has to dirty the colour shader. A new switch read by generateVertexCode or
    // appendProgramDefines belongs in this list. Sorting and blending are read at draw time and
    // need no link.
    for (mivoAttributeBlueprint* input : {s_alphaTesting, s_randomRotation, s_randomSize, s_randomAlpha, s_distanceFade,
                                          s_secondColor, s_alpha, s_secondAlpha})
        attributes.affects(input, s_colorShader);
}

// The status is dropped. The value starts at zero, so a read that fails without writing gives 0.
float mivoParticleShaderNode::floatValue(const mivoAttributeBlueprint* blueprint) const
{
    mivoStatus status;
    float value = 0.0f;
    attribute(blueprint).getFloat(status, value);
    return value;
}

void mivoParticleShaderNode::compute(mivoStatus& status, mivoAttributeHandle plug)
{
    const mivoAttributeBlueprint* blueprint = plug.blueprint();
    if (blueprint == s_viewMatrix)
    {
        // Without a current view the default-constructed matrix is stored, and the computation
        // still counts as a success.
        mivoMatrix view;
        if (const mivoView* current = currentView())
            current->viewMatrix(view);
        plug.setMatrix(status, view);
    }
    else if (blueprint == s_viewMatrixTransposed)
    {
        mivoMatrix view;
        // Read through the attribute and not from the view, so that "ivs" is the transpose of what
        // "vs" holds.
        attribute(s_viewMatrix).getMatrix(status, view);
        plug.setMatrix(status, view.transposed());
    }
    else
    {
        // The surface shader sets the status for its own attributes; returning here keeps the
        // success below from overwriting it.
        return mivoSurfaceShaderNode::compute(status, plug);
    }
    status.set(mivoStatus::kSuccess);
}

// Codes 0 .. 8 index the table and larger values are taken as GL factors: 5 gives 770, 770 gives
// 770, and 9 gives -1 because it is neither.
int32_t mivoParticleShaderNode::sourceBlendFactor(int32_t code)
{
    static const int32_t kFactors[9] = {0, 1, 774, 775, 776, 770, 771, 772, 773};
    const int32_t factor = code >= 0 && code < 9 ? kFactors[code] : code;
    return isBlendFactor(factor) ? factor : -1;
}

// One entry shorter than the source table and ordered differently: code 2 is source colour (768)
// here but destination colour (774) there, and code 8 gives -1.
int32_t mivoParticleShaderNode::destinationBlendFactor(int32_t code)
{
    static const int32_t kFactors[8] = {0, 1, 768, 769, 770, 771, 772, 773};
    const int32_t factor = code >= 0 && code < 8 ? kFactors[code] : code;
    return isBlendFactor(factor) ? factor : -1;
}

// With "ub" off the renderer's blend function is left as it was found.
void mivoParticleShaderNode::applyBlending(mivoRenderer* renderer)
{
    if (intValue(s_useBlending) == 0)
        return;
    const int32_t source = intValue(s_sourceBlend);
    const int32_t destination = intValue(s_destinationBlend);
    int32_t sourceFactor = sourceBlendFactor(source);
    int32_t destinationFactor = destinationBlendFactor(destination);
    if (sourceFactor < 0 || destinationFactor < 0)
    {
        // OpenGL would refuse the pair and keep whatever blending was set before.
        if (!m_blendWarned || m_warnedBlend[0] != source || m_warnedBlend[1] != destination)
            logWarning(name() + ": no blend function for srcb " + std::to_string(source) + " and dstb " +
                       std::to_string(destination) + ", blending source alpha over");
        // Just the last refused pair is remembered. Drawing again with the same values stays
        // silent, while a different bad pair warns once more.
        m_blendWarned = true;
        m_warnedBlend[0] = source;
        m_warnedBlend[1] = destination;
        sourceFactor = 770;
        destinationFactor = 771;
    }
    renderer->setBlendFunction(sourceFactor, destinationFactor);
}

void mivoParticleShaderNode::refreshProgramAndView()
{
    mivoStatus status;
    // Evaluated before glBind binds the pass, so that the pass is bound after pending changes to
    // the switches have been taken up.
    attribute(s_colorShader).evaluate(status);
    attribute(s_invalidateView).propagateDirty();
}

// Both checks come before the push, so a failed bind leaves no extra entry on the render target
// stack. The blend function, mask and culling set here are reset by glUnbind.
mivoStatus mivoParticleShaderNode::glBind(mivoDagPath*, int32_t pass)
{
    mivoRenderer* renderer = mivoEngineServices::currentRenderer();
    if (!renderer || !m_colorShader)
        return mivoStatus(mivoStatus::kFailure);
    renderer->pushRenderTargets();
    // Inside a camera's render its view holds the targets the camera set:
    // colour targets 0 and 1 of those. Drawn outside one (no camera has set
    // targets, or they may be gone), the particles go to the current targets.
    const mivoView* view = currentView();
    const mivoDependencyNode* viewer = view ? view->node() : nullptr;
    // The node type is tested first because a view may belong to something other than a camera;
    // without a colour target 0 the pushed targets stay in use.
    if (viewer && viewer->isOfType(kMivoCameraNodeId) && view->targetTexture(0))
    {
        mivoStatus bound;
        renderer->setRenderTargets(bound, mivoRenderTargetSet(view->targetTexture(0), view->targetTexture(1), nullptr,
                                                              static_cast<mivoTextureHolder*>(nullptr)));
    }
    applyBlending(renderer);
    renderer->setRenderingMask(mivoRenderState::kMaskColor, 0);
    refreshProgramAndView();
    renderer->setCullFace(false);
    m_colorShader->bindPass(pass);
    return mivoStatus();
}

mivoStatus mivoParticleShaderNode::glGeometry(mivoDagPath* path, int32_t, mivoSurfaceShaderData* data,
                                              const mivoVertexStreams& streams, mivoIndexStream*)
{
    auto* particles = dynamic_cast<mivoParticleShaderData*>(data);
    // Missing positions or shader data of another class count as nothing to draw, not as an error.
    // The cast succeeds for the objects createShaderData makes.
    if (!findVertexStream(streams, "position") || !particles)
        return mivoStatus();
    // The expansion depends on the mesh alone and is skipped while the data is up to date.
    // Visibility depends on the view and the path, so it is worked out at every draw, from the
    // expanded streams.
    if (particles->needsUpdate())
    {
        particles->update(streams);
        expandParticleQuads(streams, particles);
    }
    updateVisibleParticles(path, particles);
    return drawParticleQuads(path, particles);
}

mivoStatus mivoParticleShaderNode::glUnbind(mivoDagPath*, int32_t pass, const mivoVertexStreams&, mivoIndexStream*)
{
    mivoRenderer* renderer = mivoEngineServices::currentRenderer();
    if (!renderer)
        return mivoStatus(mivoStatus::kFailure);
    // These calls set fixed values instead of bringing back what was set before glBind. They are
    // applied before the pop, while the particle targets are still current.
    renderer->setBlendFunction(-1, -1);
    renderer->setRenderingMask(mivoRenderState::kMaskAll, 0);
    if (m_colorShader)
        m_colorShader->unbindPass(pass);
    renderer->setCullFace(true);
    renderer->applyRenderState();
    renderer->popRenderTargets();
    return mivoStatus();
}

mivoSurfaceShaderData* mivoParticleShaderNode::createShaderData(const mivoVertexStreams& meshStreams)
{
    // The caller receives the new object; the node keeps no pointer to it.
    return new mivoParticleShaderData(this, meshStreams);
}

mivoVertexAttribute* mivoParticleShaderNode::createVertexAttribute(mivoDagPath* path, const std::string& streamName)
{
    if (streamName == "particleData")
    {
        const auto child = [this](const mivoAttributeBlueprint* range, int32_t index)
        {
            mivoStatus status;
            float value = 0.0f;
            attribute(range).child(index).getFloat(status, value);
            return value;
        };
        // Each pair is low then high, with the rate ahead of the phase although the attributes are
        // created the other way round. The defaults give -2, 2, -100, 100, 0.5, 1, 0.4, 0.7.
        return new mivoParticleDataVertexAttribute(
            {child(s_rateRange, 0), child(s_rateRange, 1), child(s_phaseRange, 0), child(s_phaseRange, 1),
             child(s_sizeRange, 0), child(s_sizeRange, 1), child(s_alphaRange, 0), child(s_alphaRange, 1)});
    }
    if (streamName == "particleDistanceData")
        return new mivoParticleDistanceDataVertexAttribute;
    return mivoSurfaceShaderNode::createVertexAttribute(path, streamName);
}

// Every element has four floats, so one block is 4 * n floats and corner k of particle i is
// element k * n + i. With n = 3, the corners of particle 1 are elements 1, 4, 7 and 10. The index
// list in updateVisibleParticles depends on this layout.
void mivoParticleShaderNode::expandParticleQuads(const mivoVertexStreams& streams, mivoParticleShaderData* data)
{
    const mivoVertexStream* position = findVertexStream(streams, "position");
    const int32_t n = position ? position->count() : 0;
    const size_t block = 4 * static_cast<size_t>(n);
    for (mivoVertexStream* own : data->streams())
    {
        // The corners written at the end replace any texture coordinates of the mesh.
        if (own->name() == "texCoord0")
            continue;
        mivoVertexStream* source = findVertexStream(streams, own->name());
        // A stream without a source keeps its contents.
        if (!source)
            continue;
        // A stream shorter than "position" lends what it has; the rest is zero.
        const int32_t available = std::min(source->count(), n);
        float* corners = nullptr;
        if (source == own)
        {
            // The stream is its own source, so its first block is already in place and just the
            // part after the available elements is cleared. This relies on the lock keeping the
            // existing contents.
            corners = own->lock(4 * n, true);
            if (corners)
                std::fill(corners + 4 * static_cast<size_t>(std::max(available, 0)), corners + block, 0.0f);
        }
        else
        {
            const float* from = available > 0 ? source->lock(source->count(), false) : nullptr;
            corners = own->lock(4 * n, true);
            if (corners)
            {
                // Clearing first covers a short source: with n = 5 and 3 elements available,
                // elements 3 and 4 stay zero.
                std::fill(corners, corners + block, 0.0f);
                if (from)
                    std::copy(from, from + 4 * static_cast<size_t>(available), corners);
            }
            source->releaseSystemCopy();
        }
        for (int32_t k = 1; corners && k < 4; ++k)
            std::copy(corners, corners + block, corners + k * block);
        own->unlock();
    }

    mivoVertexStream* texCoord = findVertexStream(data->streams(), "texCoord0");
    float* corners = texCoord ? texCoord->lock(4 * n, true) : nullptr;
    if (!corners)
        return;
    // The corners run round the edge of the quad, and the index list names them in this order;
    // swapping two of them would make the quad cross itself. The vertex program subtracts 0.5, so
    // a quad spans -0.5 .. 0.5 times its size.
    static const float kCorners[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    for (int32_t k = 0; k < 4; ++k)
        for (int32_t i = 0; i < n; ++i)
        {
            float* e = corners + 4 * (static_cast<size_t>(k) * n + i);
            e[0] = kCorners[k][0];
            e[1] = kCorners[k][1];
            e[2] = e[3] = 0.0f;
        }
    texCoord->unlock();
}

// Needs streams already expanded by expandParticleQuads. Surviving particle numbers are packed to
// the front of the data's order list, which is then sorted, used for the fades and turned into
// quad indices.
void mivoParticleShaderNode::updateVisibleParticles(mivoDagPath* path, mivoParticleShaderData* data)
{
    mivoVertexStream* positions = findVertexStream(data->streams(), "position");
    // The expanded stream holds four vertices per particle.
    const int32_t n = positions ? positions->count() / 4 : 0;
    std::vector<uint32_t>& visible = data->order();
    // The per-particle arrays hold n entries: a share outside 0 .. 100 % draws
    // none or all of them, and one that is no number draws none.
    const float percentage = floatValue(s_drawPercentage);
    const float share = percentage > 0.0f ? std::min(percentage / 100.0f, 1.0f) : 0.0f;
    // The fraction is cut off: 25 % of 10 particles is 2. The outer minimum matters for very large
    // n, where the conversion to float can round up. The share is taken by particle number before
    // culling, so fewer may be drawn.
    int32_t drawCount = std::min(static_cast<int32_t>(share * static_cast<float>(n)), n);
    // The order list has to hold n entries before it may be indexed below.
    if (static_cast<int32_t>(visible.size()) < n)
        drawCount = 0;

    const bool sort = intValue(s_sort) != 0;
    const bool fade = intValue(s_distanceFade) != 0;
    // Culling and depths belong to this branch. With sorting and fading both off, no view is
    // consulted and the indices follow the order list as it stands.
    if ((sort || fade) && drawCount > 0)
    {
        const mivoView* view = currentView();
        const mivoMatrix parent = path ? path->parentWorldMatrix() : mivoMatrix::identity;
        mivoVector4 eye(0.0f, 0.0f, 0.0f, 1.0f);
        mivoVector4 direction(0.0f, 0.0f, 0.0f, 0.0f);
        mivoFrustum frustum;
        if (view)
        {
            view->position(eye);
            view->viewDirection(direction);
            frustum = view->frustum();
        }
        direction.w = 0.0f;
        eye = parent.inverse().transformVector(eye);
        // Depth is measured along a plane normal, so the direction takes the transpose where the
        // eye point takes the inverse: dir . (M p - eye) equals (M^T dir) . (p - M^-1 eye). After
        // normalizing, depths are in the units of the particle positions: under a parent scaled by
        // 2, a particle 20 world units ahead has depth 10.
        direction = parent.transposed().transformVector(direction);
        direction.normalize();
        frustum = parent.transposed().transformFrustum(frustum);

        const bool randomSize = intValue(s_randomSize) != 0;
        const bool randomAlpha = intValue(s_randomAlpha) != 0;
        mivoVertexStream* normals = findVertexStream(data->streams(), "normal");
        mivoVertexStream* particleData = randomSize ? findVertexStream(data->streams(), "particleData") : nullptr;
        // Locked whole: a lock sets the stream's element count.
        const float* p = positions->lock(positions->count(), false);
        const float* normal = normals && normals->count() >= n ? normals->lock(normals->count(), false) : nullptr;
        const float* factors =
            particleData && particleData->count() >= n ? particleData->lock(particleData->count(), false) : nullptr;
        const float offset = floatValue(s_particleOffset);
        const float size = floatValue(s_particleSize);
        const float minDepth = floatValue(s_minDepth);
        const float maxDepth = floatValue(s_maxDepth);
        float* depths = data->depths().data();
        float dmin = kFloatMax;
        float dmax = -kFloatMax;
        int32_t count = 0;
        for (int32_t i = 0; i < drawCount && p; ++i)
        {
            depths[i] = -1.0f;
            const float* f = factors ? factors + 4 * i : nullptr;
            // These are the factors the vertex program knows as particleData.z and particleData.w.
            // A particle they make too small or too faint is dropped before the costlier frustum
            // test.
            if (f && ((randomSize && f[2] < 0.001f) || (randomAlpha && f[3] < 0.01f)))
                continue;
            mivoVector4 centre(p[4 * i], p[4 * i + 1], p[4 * i + 2], 1.0f);
            if (normal)
            {
                // The same shift the vertex program applies with "po", so culling and sorting use
                // the centre that is drawn.
                centre.x += normal[4 * i] * offset;
                centre.y += normal[4 * i + 1] * offset;
                centre.z += normal[4 * i + 2] * offset;
            }
            // Half the diagonal of a quad of edge 1 is about 0.71, so a sphere with the full edge
            // as its radius encloses the quad at any rotation.
            const float radius = f ? size * f[2] : size;
            if (frustum.intersectsSphere(centre, radius) != 1)
                continue;
            const float d =
                (centre.x - eye.x) * direction.x + (centre.y - eye.y) * direction.y + (centre.z - eye.z) * direction.z;
            // Both limits are exclusive. The negated form also drops a depth that is not a number,
            // which keeps it out of the minimum, the maximum and the sort keys.
            if (!(minDepth < d && d < maxDepth))
                continue;
            depths[i] = d;
            dmin = std::min(dmin, d);
            dmax = std::max(dmax, d);
            // The count never runs ahead of i, so the writes stay within the first drawCount
            // entries.
            visible[count++] = static_cast<uint32_t>(i);
        }
        drawCount = count;

        if (count > 0 && sort)
        {
            uint16_t* keys = data->sortKeys().data();
            const float scale = 1.0f / (dmax - dmin);
            for (int32_t v = 0; v < count; ++v)
            {
                const uint32_t i = visible[v];
                // Keys are stored by particle number, not by place in the list. The farthest
                // particle gets 0 and the nearest 65535: depths 10, 20 and 30 give 65535, 32767.5
                // and 0 before conversion. When all depths are equal the scale is a division by
                // zero, so it is left unused and every key is 0.
                keys[i] = dmax == dmin ? 0 : depthKeyBits((1.0f - (depths[i] - dmin) * scale) * 65535.0f);
            }
            radixSortByDepth(visible.data(), data->scratch().data(), keys, depths, 0, static_cast<uint32_t>(count), 0);
        }

        mivoVertexStream* distance = fade ? findVertexStream(data->streams(), "particleDistanceData") : nullptr;
        float* fades = count > 0 && distance ? distance->lock(4 * n, true) : nullptr;
        if (fades)
        {
            const FadeBand far(floatValue(s_farFadeBegin), maxDepth);
            const FadeBand near(minDepth, floatValue(s_nearFadeEnd));
            for (int32_t v = 0; v < count; ++v)
            {
                const uint32_t i = visible[v];
                const float farFade = 1.0f - far(depths[i]);
                float* e = fades + 4 * static_cast<size_t>(i);
                // The first value scales the size and the second the alpha, so near particles lose
                // alpha alone while far ones can also shrink. With the default bands, depth 0.5
                // gives 1 and 0.5, and depth 99.5 gives 0.5 and 0.5.
                e[0] = farFade;
                e[1] = near(depths[i]) * farFade;
                e[2] = e[3] = 0.0f;
            }
            const size_t block = 4 * static_cast<size_t>(n);
            // The four corners of a quad need equal fades, or the values would vary across it.
            for (int32_t k = 1; k < 4; ++k)
                std::copy(fades, fades + block, fades + k * block);
            distance->unlock();
        }
    }

    mivoIndexStream& quads = data->quads();
    if (drawCount <= 0)
    {
        // An empty range keeps the draw that follows from repeating the quads of an earlier view.
        quads.setDrawRange(0, 0, mivoIndexStream::kQuads);
        return;
    }
    uint32_t* indices = quads.lock(4 * drawCount, true);
    if (!indices)
        return;
    const uint32_t stride = static_cast<uint32_t>(n);
    // With n = 3 and visible particles 2 and 0, the list becomes 2, 5, 8, 11, 0, 3, 6, 9.
    for (int32_t v = 0; v < drawCount; ++v)
        for (uint32_t k = 0; k < 4; ++k)
            indices[4 * v + k] = visible[v] + k * stride;
    quads.unlock();
    quads.setDrawRange(0, 4 * drawCount, mivoIndexStream::kQuads);
}

mivoStatus mivoParticleShaderNode::drawParticleQuads(mivoDagPath* path, mivoParticleShaderData* data)
{
    const mivoShadingProgramContainer* vertex = m_colorShader ? m_colorShader->program(0, 0) : nullptr;
    if (!vertex)
        return mivoStatus(mivoStatus::kFailure);
    const mivoShaderVaryingList& inputs = vertex->varyingParameters();
    // The list is the node's, kept between draws so that drawing allocates nothing.
    std::vector<mivoVertexStream*>& bound = m_boundStreams;
    bound.clear();
    for (const auto& input : inputs)
    {
        mivoVertexStream* stream = findVertexStream(data->streams(), input->name());
        if (!stream)
        {
            // One stream is added per input, so bound[i] belongs to inputs[i]. The ones bound so
            // far are released before failing, which leaves no binding behind for the next draw.
            for (size_t i = 0; i < bound.size(); ++i)
                bound[i]->unbind(inputs[i].get());
            logError(name() + " attribute: " + input->name() +
                     " not found in mesh:" + (path ? path->nodePathSegment() : std::string()));
            return mivoStatus(mivoStatus::kFailure);
        }
        stream->bind(input.get());
        bound.push_back(stream);
    }
    mivoIndexStream& quads = data->quads();
    quads.bind();
    quads.draw();
    mivoStatus unbound;
    for (size_t i = 0; i < bound.size(); ++i)
        unbound = bound[i]->unbind(inputs[i].get());
    quads.unbind();
    return unbound;
}

void mivoParticleShaderNode::appendProgramDefines(mivoShadingProgramContainer* program, std::string& defines)
{
    mivoSurfaceShaderNode::appendProgramDefines(program, defines);
    // Kind 1 is the fragment program, the one otherProgram(1) returns in generateVertexCode. With
    // both switches on, the added text is "USE_RANDOM_ALPHA = 1;USE_ALPHA_TESTING = 1;".
    if (!program || program->kind() != 1)
        return;
    std::string own;
    if (intValue(s_randomAlpha) != 0)
        own += "USE_RANDOM_ALPHA = 1;";
    if (intValue(s_alphaTesting) != 0)
        own += "USE_ALPHA_TESTING = 1;";
    defines += own;
}

void mivoParticleShaderNode::declareVaryings(mivoShadingProgramContainer* program)
{
    if (!program)
        return;
    const mivoShader* shader = program->shader();
    // Depends on "ura" like the USE_RANDOM_ALPHA define, so the define and the alphaData variable
    // appear together. It is requested before the surface shader declares its own varyings.
    if (program->kind() == 1 && shader && shader->name() == "sp" && intValue(s_randomAlpha) != 0)
        program->generateVertexCode("alphaData");
    mivoSurfaceShaderNode::declareVaryings(program);
}

// Writes the code for one named value and first requests the values that code reads, so the order
// of the requests is the order of declarations in the shader. Names not handled here go to the
// surface shader.
void mivoParticleShaderNode::generateVertexCode(const std::string& name, mivoShadingProgramContainer* program)
{
    if (!program)
        return;
    mivoShadingProgramContainer* vertex = program->otherProgram(0);
    mivoShadingProgramContainer* fragment = program->otherProgram(1);
    const bool randomSize = intValue(s_randomSize) != 0;
    const bool fade = intValue(s_distanceFade) != 0;
    if (name == "vertexWorldPos")
    {
        if (!vertex)
            return;
        program->generateVertexCode("texCoord0");
        // Declares untransformedNormal, which the offset along the normal below reads.
        program->generateVertexCode("normal");
        const bool randomRotation = intValue(s_randomRotation) != 0;
        // Inputs are declared just for the switches that need them, because drawParticleQuads
        // fails when a declared input has no stream.
        if (randomRotation || randomSize)
            program->generateVertexCode("particleData");
        if (fade)
            program->generateVertexCode("particleDistanceData");
        const std::string corner = vertex->newTemporary("float2");
        const std::string angle = vertex->newTemporary("float");
        const std::string sinCos = vertex->newTemporary("float2");
        const std::string offset = vertex->newTemporary("float2");
        const std::string po = vertex->attributeParameterName(attribute(s_particleOffset).attribute());
        const std::string ps = vertex->attributeParameterName(attribute(s_particleSize).attribute());
        const std::string vs = vertex->attributeParameterName(attribute(s_viewMatrix).attribute());
        const std::string rro = vertex->attributeParameterName(attribute(s_rotationOffset).attribute());
        std::ostream& v = vertex->codeStream();
        v << corner << "=float2(texCoord0.xy-float2(0.5));\n";
        if (randomRotation)
        {
            // The sine lands in .x and the cosine in .y, and the two dot products form a plain 2D
            // rotation: at 90 degrees the corner (0.5, -0.5) moves to (0.5, 0.5). "rro" is added
            // before the multiplication, so its effect differs with each particle's
            // particleData.y.
            v << angle << "= (particleData.x+" << rro << ")*particleData.y;\n";
            v << "sincos(" << angle << "," << sinCos << ".x," << sinCos << ".y);\n";
            v << offset << ".x=dot(float2(" << sinCos << ".y,-" << sinCos << ".x)," << corner << ");\n";
            v << offset << ".y=dot(float2(" << sinCos << ".x," << sinCos << ".y)," << corner << ");\n";
        }
        else
        {
            v << offset << "=" << corner << ";\n";
        }
        if (randomSize)
            v << offset << "*=" << ps << "*particleData.z" << (fade ? "*particleDistanceData.x" : "") << ";\n";
        else
            v << offset << "*=" << ps << ";\n";
        // Has to come before the model-view product, since both the position and the saved normal
        // are still untransformed here.
        v << "position.xyz+=" << po << "*untransformedNormal.xyz;\n";
        vertex->declareUniform("mivoModelView", "float4x4");
        v << "float4 vertexWorldPos=mul(mivoModelView,position);\n";
        // Spreading the corners along the first two rows of the view matrix, after the centre is
        // transformed, is what turns the quad towards the viewer.
        v << "vertexWorldPos.xyz+=" << vs << "[0].xyz*" << offset << ".x;\n";
        v << "vertexWorldPos.xyz+=" << vs << "[1].xyz*" << offset << ".y;\n";
        vertex->declareVertexInput("position", 4, "POSITION");
        return;
    }
    if (name == "normal")
    {
        if (vertex)
        {
            vertex->declareVertexInput("normal", 4, "COLOR");
            // Saved before the next statements overwrite the normal with its transformed value.
            vertex->codeStream() << "float4 untransformedNormal=normal;\n";
            vertex->declareUniform("mivoModelViewIT", "float4x4");
            vertex->codeStream() << "normal=normalize(mul(mivoModelViewIT, normal));\n";
            vertex->codeStream() << "outNormal = normal.xyz;\n";
        }
        program->declareVarying("outNormal", "inNormal", 3);
        if (fragment)
            fragment->codeStream() << "float3 normal=normalize(inNormal);\n";
        return;
    }
    if (name == "worldPos")
    {
        // The output line below reads vertexWorldPos, so its code has to be written first.
        program->generateVertexCode("vertexWorldPos");
        if (vertex)
            vertex->codeStream() << "outWorldPos\t\t= vertexWorldPos.xyz;\n";
        program->declareVarying("outWorldPos", "worldPos", 3);
        return;
    }
    if (name == "particleData" || name == "particleDistanceData")
    {
        if (vertex)
            vertex->declareVertexInput(name, 4, "TEXCOORD");
        return;
    }
    if (name == "alphaData")
    {
        program->generateVertexCode("particleData");
        if (fade)
            program->generateVertexCode("particleDistanceData");
        // One interpolated variable links the programs: the vertex program writes the particle's
        // alpha factor, with the distance fade if enabled, and the fragment program reads it back
        // as alphaData.
        const std::string alpha = program->interpolatedTemporary(1);
        if (vertex)
            vertex->codeStream() << alpha << "=particleData.w" << (fade ? "*particleDistanceData.y" : "") << ";\n";
        if (fragment)
            fragment->codeStream() << "float alphaData=" << alpha << ";\n";
        return;
    }
    mivoSurfaceShaderNode::generateVertexCode(name, program);
}
