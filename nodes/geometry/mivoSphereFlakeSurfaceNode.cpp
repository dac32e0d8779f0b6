/*
 * Writes a recursive arrangement of spheres as one point per sphere, with position, normal,
 * tangent and particle data in parallel streams of four floats. Evaluating the output first pulls
 * "bpt", which draws the random particle values, then sizes the streams, writes the root sphere as
 * element 0 and has an emitter fill in the rest. Both computations take the number of points from
 * the same check of the inputs, so their streams agree in length. The branch matrices are kept in
 * the node, which the emitter is given, and must be built before it runs.
 */
#include "nodes/geometry/mivoSphereFlakeSurfaceNode.h"

#include "core/mivoLog.h"
#include "core/mivoRandom.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoAttributeHandle.h"
#include "graph/mivoMesh.h"
#include "graph/mivoTypeAttributes.h"
#include "render/mivoIndexStream.h"
#include "render/mivoStorageKind.h"
#include "render/mivoVertexStream.h"

#include <algorithm>

namespace
{
constexpr float kDegrees = 3.1415927f / 180.0f;
constexpr float kParticleDegrees = 0.01745329238474369f;

// Looks the attribute up by name, for those that have no blueprint pointer in use here. The result
// is 0 if the read delivers nothing.
float floatByName(mivoDependencyNode* node, const char* name)
{
    float value = 0.0f;
    mivoStatus status;
    node->findAttribute(name).getFloat(status, value);
    return value;
}

void setElement(float* element, float x, float y, float z, float w)
{
    element[0] = x;
    element[1] = y;
    element[2] = z;
    element[3] = w;
}
} // namespace

mivoSphereFlakeSurfaceNode::mivoSphereFlakeSurfaceNode(const std::string& name, mivoNodeContainer* container)
    : mivoNativeMeshNode(name, container)
{
    // Points into the node's own storage, so it holds only as long as m_branches is neither moved
    // nor resized.
    branchMatrices = m_branches.data();
    registerNodeType<mivoSphereFlakeSurfaceNode>();
}

mivoSphereFlakeSurfaceNode::~mivoSphereFlakeSurfaceNode()
{
    unregisterNodeType<mivoSphereFlakeSurfaceNode>();
}

mivoDependencyNode* mivoSphereFlakeSurfaceNode::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivoSphereFlakeSurfaceNode(name, container);
}

void mivoSphereFlakeSurfaceNode::initializeAttributes()
{
    mivoTypeAttributes attributes;
    s_levels = attributes.add(createIntBlueprint("numi", 3));
    s_refreshParticles = attributes.add(createIntBlueprint("bpt", 0), mivoTypeAttributes::kOutput);
    s_radius = attributes.add(createFloatBlueprint("sr", 1.0f));
    s_scale = attributes.add(createFloatBlueprint("ss", 0.33f));
    s_twist = attributes.add(createFloatBlueprint("twis", 0.0f));
    s_lowerAngle = attributes.add(createFloatBlueprint("lra", 100.0f));
    s_lowerCount = attributes.add(createIntBlueprint("lrs", 6));
    s_upperAngle = attributes.add(createFloatBlueprint("hra", 40.0f));
    s_upperCount = attributes.add(createIntBlueprint("hrs", 3));
    // The ring sizes change the number of spheres, as the levels do: the
    // random part of the particle data is drawn again for all of them.
    for (mivoAttributeBlueprint* input : {s_levels, s_lowerCount, s_upperCount})
        attributes.affects(input, s_particleParameters);
    attributes.affects(s_particleParameters, s_refreshParticles);
    // Radius, scale, twist and the two angles are linked here to the output alone: changing them
    // moves or resizes the spheres without drawing new random values.
    for (mivoAttributeBlueprint* input :
         {s_radius, s_scale, s_twist, s_lowerAngle, s_lowerCount, s_upperAngle, s_upperCount})
        attributes.affects(input, s_output);
}

void mivoSphereFlakeSurfaceNode::compute(mivoStatus& status, mivoAttributeHandle plug)
{
    if (plug.blueprint() == s_refreshParticles)
        computeParticles(status);
    else if (plug.blueprint() == s_output)
        computeOutput(status, plug);
    else
        mivoNativeMeshNode::compute(status, plug);
}

// The largest number of levels whose points still fit into kMaxPoints. It stops at the first level
// that goes over, which is enough because more levels never mean fewer spheres. The result is 0
// when a single level is already too much, leaving just the root.
int32_t mivoSphereFlakeSurfaceNode::levelLimit(int32_t branches)
{
    for (int32_t levels = 1; levels <= kMaxLevels; ++levels)
        if (sphereFlakePointCount(branches, levels, kMaxPoints) > kMaxPoints)
            return levels - 1;
    return kMaxLevels;
}

// False when the inputs ask for too much; points is then 0. With "lrs" 6 and "hrs" 3 there are 9
// branches, with "lrs" -2 and "hrs" 3 there are 3.
bool mivoSphereFlakeSurfaceNode::counts(int32_t& branches, int32_t& levels, int64_t& points)
{
    branches = 0;
    levels = 0;
    points = 0;
    // Summed in 64 bits before the branch limit is checked. An empty or
    // negative ring has no spheres; negative levels leave the root alone.
    const int64_t sum =
        std::max<int64_t>(mivoIntValue(this, s_lowerCount), 0) + std::max<int64_t>(mivoIntValue(this, s_upperCount), 0);
    if (!withinLimit("lrs + hrs", sum, kMivoSphereFlakeMaxBranches))
        return false;
    branches = static_cast<int32_t>(sum);
    const int32_t requested = mivoIntValue(this, s_levels);
    // The lower bound of INT32_MIN lets negative levels pass. The upper bound depends on the
    // branches, so these have to be settled first.
    if (!withinLimit("numi", int64_t(requested), levelLimit(branches), INT32_MIN))
        return false;
    levels = requested;
    points = sphereFlakePointCount(branches, levels, kMaxPoints);
    return true;
}

// Fills the matrices of the lower ring and then those of the upper one. The spheres of a ring are
// spread evenly round the y axis: a count of 3 gives 0, 120 and 240 degrees.
void mivoSphereFlakeSurfaceNode::buildBranchMatrices()
{
    const float twist = mivoFloatValue(this, s_twist);
    const struct
    {
        int32_t count;
        float angle;
    } rings[2] = {{mivoIntValue(this, s_lowerCount), mivoFloatValue(this, s_lowerAngle)},
                  {mivoIntValue(this, s_upperCount), mivoFloatValue(this, s_upperAngle)}};
    branchCount = 0;
    for (const auto& ring : rings)
        for (int32_t k = 0; k < ring.count && branchCount < kMivoSphereFlakeMaxBranches; ++k)
        {
            mivoMatrix m;
            // Twist, tilt and ring angle are applied in this order; rotations about different axes
            // do not commute, so swapping them would point the branches elsewhere.
            m.rotateY(twist * kDegrees);
            m.rotateX(ring.angle * kDegrees);
            m.rotateY(static_cast<float>(k) * 360.0f / static_cast<float>(ring.count) * kDegrees);
            m_branches[branchCount++] = m;
        }
}

void mivoSphereFlakeSurfaceNode::computeOutput(mivoStatus& status, mivoAttributeHandle plug)
{
    mivoNativeMeshNode::compute(status, plug);
    mivoMesh& mesh = heldMesh(plug);
    // Fetched before "bpt" is pulled below: computeParticles only looks for this stream by name
    // and draws nothing when it is missing.
    mivoVertexStream* particleStream = vertexStream(mesh, "particleData", eMivoStorageOwned);
    mivoVertexStream* tangentStream = vertexStream(mesh, "tangent", eMivoStorageOwned);
    mivoIndexStream* pointStream = indexStream(mesh, "points", eMivoStorageOwned);
    // Position and normal are looked up and not created here, so they have to exist once the base
    // class's compute has run.
    mivoVertexStream* positionStream = mesh.findVertexStream("position");
    mivoVertexStream* normalStream = mesh.findVertexStream("normal");

    // Read for its effect, the refresh of the random values. It comes before the locks because
    // computeParticles locks and unlocks the same streams itself.
    mivoIntValue(this, s_refreshParticles);
    radius = mivoFloatValue(this, s_radius);
    scale = mivoFloatValue(this, s_scale);
    int32_t branches = 0, levels = 0;
    int64_t points = 0;
    const bool supported = counts(branches, levels, points);
    if (supported)
        buildBranchMatrices();
    // Refused inputs go on with 0 points, which empties the streams instead of leaving the
    // previous spheres in them.
    const int32_t n = supported ? static_cast<int32_t>(points) : 0;

    // Elements the random refresh has not reached yet start from zero.
    const int32_t refreshed = particleStream->count();
    float* position = positionStream->lock(n, true);
    float* normal = normalStream->lock(n, true);
    float* tangent = tangentStream->lock(n, true);
    float* particles = particleStream->lock(n, true);
    uint32_t* indices = pointStream->lock(n, true);
    const bool locked = position && normal && tangent && particles && indices;
    if (n > 0 && locked)
    {
        // The old length was taken before the lock resized the stream. Growing from 10 to 91
        // elements clears floats 40 to 363 and keeps the random values before them.
        if (refreshed < n)
            std::fill(particles + 4 * static_cast<size_t>(std::max(refreshed, 0)), particles + 4 * size_t(n), 0.0f);
        mivoMatrix root;
        root.rotateY(mivoFloatValue(this, s_twist) * kDegrees);
        // For a pure rotation the inverse transpose is the rotation itself, so this is the x axis
        // turned by the twist about y. It stays perpendicular to the root's normal, which points
        // along y.
        const mivoVector4 side = root.inverse().transposed().transformVector(mivoVector4(1.0f, 0.0f, 0.0f, 0.0f));
        setElement(position, 0.0f, 0.0f, 0.0f, 1.0f);
        setElement(normal, 0.0f, 1.0f, 0.0f, 0.0f);
        setElement(tangent, side.x, side.y, side.z, 0.0f);
        // The root gets no random angle, and its size is the diameter: a radius of 1 gives 2.
        // Components 1 and 3 keep what the refresh has drawn.
        particles[0] = 0.0f;
        particles[2] = 2.0f * radius;

        // One element further on in each stream, since the root occupies the first four floats.
        mivoSphereFlakeCursors cursors = {position + 4, normal + 4, tangent + 4, particles + 4};
        emitSphereFlakeLevel(levels, scale, root, cursors);

        mivoMeshBounds bounds;
        for (int32_t i = 0; i < n; ++i)
        {
            bounds.add(position[4 * i], position[4 * i + 1], position[4 * i + 2]);
            indices[i] = static_cast<uint32_t>(i);
        }
        setOwnBox(bounds.box());
    }
    else
        setOwnBox(mivoBoundingBox(mivoVector4(0.0f, 0.0f, 0.0f, 1.0f), mivoVector4(0.0f, 0.0f, 0.0f, 1.0f)));
    // After a failed lock nothing is drawn, as the streams may be only partly filled.
    pointStream->setDrawRange(0, locked ? n : 0, 0);
    positionStream->unlock();
    normalStream->unlock();
    tangentStream->unlock();
    particleStream->unlock();
    pointStream->unlock();
    plug.setMesh(status, &mesh);
    // Comes last because setMesh is handed the same status; refused inputs are thus still reported
    // as a failure.
    status.set(supported ? mivoStatus::kSuccess : mivoStatus::kFailure);
}

void mivoSphereFlakeSurfaceNode::emitSphereFlakeLevel(int32_t levels, float factor, const mivoMatrix& parent,
                                                      mivoSphereFlakeCursors& cursors)
{
    // Sized for all jobs before the first one is posted, because growing the pool while jobs run
    // would move the matrices under them.
    m_parentPool.assign(static_cast<size_t>(sphereFlakeJobCount(branchCount, levels)), mivoMatrix());
    mivoTaskBatch jobs(m_taskMode);
    mivoSphereFlakeEmitter emitter(*this, m_parentPool, jobs);
    emitter.emitLevel(levels, factor, parent, cursors);
    // The jobs write into streams that the caller measures and unlocks right after this call, so
    // none may still be running on return. The totals below are read only once the work is done.
    jobs.join();
    m_lastJobs = emitter.jobsPosted();
    m_lastJobPoints = emitter.pointsPosted();
}

// Refused counts or missing streams end this quietly with success; computeOutput checks the counts
// again and reports the failure.
void mivoSphereFlakeSurfaceNode::computeParticles(mivoStatus& status)
{
    status.set(mivoStatus::kSuccess);
    int32_t branches = 0, levels = 0;
    int64_t points = 0;
    mivoMesh* mesh = &heldMesh(mivoAttributeHandle(this, s_output));
    mivoVertexStream* positionStream = mesh->findVertexStream("position");
    mivoVertexStream* normalStream = mesh->findVertexStream("normal");
    if (!counts(branches, levels, points) || positionStream == nullptr || normalStream == nullptr)
        return;
    const int32_t n = static_cast<int32_t>(points);
    // Locked only to bring both streams to the new length; the pointers are not needed.
    positionStream->lock(n, true);
    normalStream->lock(n, true);
    mivoVertexStream* particleStream = mesh->findVertexStream("particleData");
    float* particles = particleStream ? particleStream->lock(n, true) : nullptr;

    const float angle0 = floatByName(this, "mma0"), angle1 = floatByName(this, "mma1");
    const float second0 = floatByName(this, "mmc0"), second1 = floatByName(this, "mmc1");
    const float alpha0 = floatByName(this, "mml0"), alpha1 = floatByName(this, "mml1");
    // Seeded afresh each time and drawn in a fixed order, so the same seed and ranges give the
    // same values. More spheres add elements at the end without changing those before.
    mivoRandom random(static_cast<uint32_t>(mivoIntValue(this, s_particleSeed)));
    if (particles != nullptr)
        for (int32_t i = 0; i < n; ++i)
        {
            float* element = particles + 4 * static_cast<size_t>(i);
            // The range is in degrees and the stored angle in radians, so 180 becomes about
            // 3.1416. Component 2 is skipped because it holds the size, which does not come from
            // the random draw.
            element[0] = random.uniform(angle0, angle1) * kParticleDegrees;
            element[1] = random.uniform(second0, second1);
            element[3] = random.uniform(alpha0, alpha1);
        }
    positionStream->unlock();
    normalStream->unlock();
    if (particleStream != nullptr)
        particleStream->unlock();
}
