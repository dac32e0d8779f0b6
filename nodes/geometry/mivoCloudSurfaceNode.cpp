/*
 * Scatters points inside an ellipsoid, then lets noise decide which of them are drawn, as two
 * separately evaluated stages over one mesh. placePoints fills the positions, the normals and the
 * first two components of "particleData", and leaves size and alpha factors in m_pointScales and
 * the number kept in m_acceptedCount. applyNoise reads the placement plug first, then turns those
 * members and the stored positions into the other two components and the index list.
 */
#include "nodes/geometry/mivoCloudSurfaceNode.h"

#include "core/mivoLog.h"
#include "core/mivoNoise.h"
#include "core/mivoRandom.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoAttributeHandle.h"
#include "graph/mivoMesh.h"
#include "graph/mivoTypeAttributes.h"
#include "render/mivoIndexStream.h"
#include "render/mivoStorageKind.h"
#include "render/mivoVertexStream.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kDegreesToRadians = 0.017453292f;
constexpr const char* kMinimumCorner[3] = {"minc0", "minc1", "minc2"};
constexpr const char* kMaximumCorner[3] = {"maxc0", "maxc1", "maxc2"};

float floatValue(mivoDependencyNode* node, const char* name)
{
    float value = 0.0f;
    mivoStatus status;
    node->findAttribute(name).getFloat(status, value);
    return value;
}

// The corner of a fixed cell of the 4 x 4 texture atlas.
void atlasCell(int32_t cell, float& s, float& t)
{
    // Column and row of a cell counted along rows of four, in quarters of the texture: cell 6
    // gives q = 1.5, hence s = 0.5 and t = 0.25. Cells 0 to 15 stay below 1 in both; 16 already
    // gives t = 1.
    const float q = static_cast<float>(cell) / 4.0f;
    const float whole = std::trunc(q);
    s = q - whole;
    t = whole / 4.0f;
}
} // namespace

mivoCloudSurfaceNode::mivoCloudSurfaceNode(const std::string& name, mivoNodeContainer* container)
    : mivoNativeMeshNode(name, container)
{
    registerNodeType<mivoCloudSurfaceNode>();
}

mivoCloudSurfaceNode::~mivoCloudSurfaceNode()
{
    unregisterNodeType<mivoCloudSurfaceNode>();
}

mivoDependencyNode* mivoCloudSurfaceNode::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivoCloudSurfaceNode(name, container);
}

void mivoCloudSurfaceNode::initializeAttributes()
{
    mivoTypeAttributes attributes;
    s_tries = attributes.add(createIntBlueprint("nump", 250));
    s_minimumCorner = attributes.add(createFloat3Blueprint("minc", -1.0f, -1.0f, -1.0f));
    s_maximumCorner = attributes.add(createFloat3Blueprint("maxc", 1.0f, 1.0f, 1.0f));
    s_placement = attributes.add(createIntBlueprint("bpt", 0), mivoTypeAttributes::kOutput);
    s_noiseType = attributes.add(createIntBlueprint("noit", 0));
    s_noiseThreshold = attributes.add(createFloatBlueprint("noic", 0.1f));
    s_noiseScale = attributes.add(createFloat3Blueprint("nois", 1.0f, 1.0f, 1.0f));
    s_noiseOffset = attributes.add(createFloat3Blueprint("noio", 0.0f, 0.0f, 0.0f));
    s_noiseFrequency = attributes.add(createFloatBlueprint("noif", 0.1f));
    s_noiseOctaves = attributes.add(createIntBlueprint("noioc", 3));
    for (mivoAttributeBlueprint* input : {s_particleParameters, s_tries, s_minimumCorner, s_maximumCorner})
        attributes.affects(input, s_placement);
    // The noise inputs are tied to "o" and not to the placement, so changing one leaves the
    // scattered points valid; a change of box or tries gets to "o" through s_placement.
    for (mivoAttributeBlueprint* input :
         {s_placement, s_noiseType, s_noiseThreshold, s_noiseScale, s_noiseOffset, s_noiseFrequency, s_noiseOctaves})
        attributes.affects(input, s_output);
}

void mivoCloudSurfaceNode::compute(mivoStatus& status, mivoAttributeHandle plug)
{
    if (plug.blueprint() == s_placement)
        placePoints();
    else if (plug.blueprint() == s_output)
        applyNoise(plug);
    else
    {
        mivoNativeMeshNode::compute(status, plug);
        return;
    }
    status.set(mivoStatus::kSuccess);
}

// Rejection sampling: a try is a uniform point in the box, kept if it falls in the ellipsoid, so
// about pi / 6 or 52 percent survive and 250 tries leave around 131 points. Buffers are locked for
// n tries, filled from the front, then locked again for the k kept.
void mivoCloudSurfaceNode::placePoints()
{
    const mivoAttributeHandle output(this, s_output);
    mivoMesh& mesh = heldMesh(output);
    mivoStatus status;
    // Placed before any build of "o": the mesh is readied the way "o" does.
    if (!mesh.hasIndexStreams() || mesh.findVertexStream("position") == nullptr)
    {
        mivoNativeMeshNode::compute(status, output);
        indexStream(mesh, "points", eMivoStorageOwned);
        vertexStream(mesh, "particleData", eMivoStorageOwned);
        vertexStream(mesh, "particleColor", eMivoStorageOwned);
    }

    // No tries for 0; a negative count or more than kMaxTries is refused
    // with a warning. Either way the cloud is empty.
    int32_t n = mivoIntValue(this, s_tries);
    if (!withinLimit("nump", int64_t(n), kMaxTries))
        n = 0;
    mivoVertexStream* position = vertexStream(mesh, "position", eMivoStorageOwned);
    mivoVertexStream* normal = vertexStream(mesh, "normal", eMivoStorageOwned);
    // Looked up, not created: a mesh that skipped the branch above may lack these two streams,
    // which is why later uses test for null.
    mivoVertexStream* dataStream = mesh.findVertexStream("particleData");
    mivoVertexStream* colorStream = mesh.findVertexStream("particleColor");
    float* positions = position->lock(n, true);
    float* normals = normal->lock(n, true);
    float* data = dataStream ? dataStream->lock(n, true) : nullptr;
    float* color = colorStream ? colorStream->lock(n, true) : nullptr;
    m_pointScales.assign(static_cast<size_t>(n), Scale{0.0f, 0.0f});

    mivoIntValue(this, s_particleParameters);

    const float low[3] = {floatValue(this, "minc0"), floatValue(this, "minc1"), floatValue(this, "minc2")};
    const float high[3] = {floatValue(this, "maxc0"), floatValue(this, "maxc1"), floatValue(this, "maxc2")};
    float centre[3], extent[3], quarterSquare[3];
    for (int a = 0; a < 3; ++a)
    {
        centre[a] = (low[a] + high[a]) / 2.0f;
        extent[a] = high[a] - low[a];
        // The square of the half extent, the ellipsoid's semi-axis: an extent of 4 gives 16 / 4 =
        // 4, which is 2 squared.
        quarterSquare[a] = extent[a] * extent[a] / 4.0f;
    }
    setOwnBox(mivoBoundingBox(mivoVector4(low[0], low[1], low[2], 1.0f), mivoVector4(high[0], high[1], high[2], 1.0f)));

    const float angle0 = floatValue(this, "mma0"), angle1 = floatValue(this, "mma1");
    const float rate0 = floatValue(this, "mmc0"), rate1 = floatValue(this, "mmc1");
    const float size0 = floatValue(this, "mms0"), size1 = floatValue(this, "mms1");
    const float alpha0 = floatValue(this, "mml0"), alpha1 = floatValue(this, "mml1");
    // The seed fixes the cloud only together with the order of the draws below: three for a try's
    // position, then rotation, rate, size and alpha for a kept one. Adding, dropping or swapping a
    // draw changes the points that follow.
    mivoRandom random(static_cast<uint32_t>(mivoIntValue(this, s_particleSeed)));
    float s1 = 0.0f, t1 = 0.0f, s2 = 0.0f, t2 = 0.0f;
    atlasCell(mivoIntValue(this, s_colorCell), s1, t1);
    atlasCell(mivoIntValue(this, s_secondColorCell), s2, t2);

    int32_t k = 0;
    const bool writable = n == 0 || (positions != nullptr && normals != nullptr);
    for (int32_t tries = 0; writable && tries < n; ++tries)
    {
        float p[3], d[3];
        for (int a = 0; a < 3; ++a)
        {
            p[a] = random.nextFloat(1.0f) * extent[a] + low[a];
            d[a] = p[a] - centre[a];
        }
        // Inside or on the ellipsoid inscribed in the box. A flat box divides
        // by zero and keeps nothing.
        const float reach =
            d[0] * d[0] / quarterSquare[0] + d[1] * d[1] / quarterSquare[1] + d[2] * d[2] / quarterSquare[2];
        // Negated rather than written as reach > 1 because a flat box gives 0 / 0, a NaN, which
        // fails both comparisons and would otherwise be kept.
        if (!(reach <= 1.0f))
            continue;
        float* at = positions + 4 * k;
        at[0] = p[0];
        at[1] = p[1];
        at[2] = p[2];
        at[3] = 1.0f;
        float* out = normals + 4 * k;
        // The normal is the direction from the box centre, not the ellipsoid's own surface normal:
        // d = (0, 3, 4) has length 5 and gives (0, 0.6, 0.8).
        const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        if (length < 0.0001f)
        {
            out[0] = 0.0f;
            out[1] = 1.0f;
            out[2] = 0.0f;
        }
        else
        {
            const float inverse = 1.0f / length;
            out[0] = d[0] * inverse;
            out[1] = d[1] * inverse;
            out[2] = d[2] * inverse;
        }
        out[3] = 0.0f;
        if (data != nullptr)
        {
            // Components 0 and 1 belong to the placement; 2 and 3 are left for applyNoise. The
            // angle is converted to radians, the rate is stored as drawn.
            data[4 * k] = random.uniform(angle0, angle1) * kDegreesToRadians;
            data[4 * k + 1] = random.uniform(rate0, rate1);
        }
        m_pointScales[k].size = random.uniform(size0, size1);
        m_pointScales[k].alpha = random.uniform(alpha0, alpha1);
        if (color != nullptr)
        {
            float* cell = color + 4 * k;
            cell[0] = s1;
            cell[1] = t1;
            cell[2] = s2;
            cell[3] = t2;
        }
        // Advances for kept points alone, so they lie packed from 0 and share index k across the
        // streams and m_pointScales.
        ++k;
    }
    m_acceptedCount = k;
    // The streams were locked for n tries; this lock brings them to the k kept. The elements
    // written above have to survive it.
    position->lock(k, true);
    normal->lock(k, true);
    position->unlock();
    normal->unlock();
    if (dataStream != nullptr)
    {
        dataStream->lock(k, true);
        dataStream->unlock();
    }
    if (colorStream != nullptr)
    {
        colorStream->lock(k, true);
        colorStream->unlock();
    }
}

void mivoCloudSurfaceNode::applyNoise(mivoAttributeHandle plug)
{
    mivoStatus status;
    mivoNativeMeshNode::compute(status, plug);
    mivoMesh& mesh = heldMesh(plug);
    mivoIndexStream* points = indexStream(mesh, "points", eMivoStorageOwned);
    mivoVertexStream* dataStream = vertexStream(mesh, "particleData", eMivoStorageOwned);
    // The particle streams are requested before the placement is read below, because placePoints
    // merely looks them up when the mesh is already set up.
    vertexStream(mesh, "particleColor", eMivoStorageOwned);
    // Read for its effect, not its value: an outdated placement is redone here, before
    // m_acceptedCount and m_pointScales are used.
    mivoIntValue(this, s_placement);

    const int32_t type = mivoIntValue(this, s_noiseType);
    const float threshold = floatValue(this, "noic");
    const float scale[3] = {floatValue(this, "nois0"), floatValue(this, "nois1"), floatValue(this, "nois2")};
    const float offset[3] = {floatValue(this, "noio0"), floatValue(this, "noio1"), floatValue(this, "noio2")};
    const float frequency = floatValue(this, "noif");
    int32_t octaves = mivoIntValue(this, s_noiseOctaves);

    // The noise is taken at whole-number lattice cells: a coordinate it may
    // see (the box's reach scaled and moved, for turbulence by its highest
    // octave's frequency too) must stay well within the integers, otherwise
    // no point is drawn. Turbulence of more than kMaxOctaves octaves takes
    // kMaxOctaves, with a warning.
    bool noiseUsable = true;
    if (type == 0 || type == 1)
    {
        // A NaN anywhere makes the reach NaN, which the limit refuses.
        const auto farther = [](double a, double b) { return std::isnan(a) || a >= b ? a : b; };
        // std::max would not do in place of farther: std::max(1.0, NaN) returns 1.0 and hides the
        // NaN.
        double reach = 0.0;
        for (int a = 0; a < 3; ++a)
        {
            const double corner = farther(std::fabs(double(floatValue(this, kMinimumCorner[a]))),
                                          std::fabs(double(floatValue(this, kMaximumCorner[a]))));
            reach = farther(reach, corner * std::fabs(double(scale[a])) + std::fabs(double(offset[a])));
        }
        if (type == 1)
        {
            octaves = static_cast<int32_t>(clampToLimit("noioc", octaves, kMaxOctaves));
            // An octave's frequency is taken as 2.07 times the one before: frequency 10 and 3
            // octaves give 10 * 4.2849, about 42.8 times the reach. The default 0.1 gives 0.43,
            // and the floor of 1 then keeps the unscaled coordinates in the test.
            if (octaves > 0)
                reach *= farther(1.0, std::fabs(double(frequency)) * std::pow(2.07, double(octaves - 1)));
        }
        noiseUsable = withinLimit("noise coordinates", reach, kMaxNoiseReach);
    }

    mivoVertexStream* position = mesh.findVertexStream("position");
    // Bounded by both the kept count and the stream's own count, so the reads of positions and
    // m_pointScales stay in range.
    const int32_t n = position ? std::min(m_acceptedCount, position->count()) : 0;
    // Read without unlocking, so the unchanged positions are not uploaded again.
    const float* positions = n > 0 ? position->lock(n, false) : nullptr;
    // Of each element, components 2 and 3 alone are written below; the rotation and rate placed
    // earlier must still be in the stream after this lock.
    float* data = dataStream->lock(n, true);
    uint32_t* indices = points->lock(n, true);
    int32_t drawn = 0;
    for (int32_t i = 0; positions != nullptr && data != nullptr && indices != nullptr && i < n; ++i)
    {
        const float* p = positions + 4 * i;
        const float x = p[0] * scale[0] + offset[0];
        const float y = p[1] * scale[1] + offset[1];
        const float z = p[2] * scale[2] + offset[2];
        float v = 0.0f;
        if (noiseUsable && type == 0)
            v = perlinNoise3(x, y, z);
        else if (noiseUsable && type == 1)
            v = perlinTurbulence(x, y, z, frequency, octaves);
        v = std::fabs(v);
        float* element = data + 4 * i;
        // The excess over the threshold fades a point in rather than switching it on: v = 0.35
        // with threshold 0.1 and size factor 2 gives size 0.5. For other noise types v is 0, so
        // points are drawn there just when the threshold is negative.
        if (noiseUsable && v > threshold)
        {
            element[2] = (v - threshold) * m_pointScales[i].size;
            element[3] = (v - threshold) * m_pointScales[i].alpha;
            indices[drawn++] = static_cast<uint32_t>(i);
        }
        else
        {
            element[2] = 0.0f;
            element[3] = 0.0f;
        }
    }
    dataStream->unlock();
    // Indices from drawn to n were not written in this pass, so the range ends before them.
    points->setDrawRange(0, drawn, 0);
    points->unlock();
    finishBuild(plug, true);
}
