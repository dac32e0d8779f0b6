/*
 * Grows ribbons from the vertices of a connected mesh and writes them into the position, texture
 * coordinate and normal streams of the output mesh. Evaluating the output first reads "isim",
 * whose computation drops the old system, builds a new one from the seeds and sizes the streams;
 * the output then reads the seeds again and steps the system towards the container's time. The
 * system writes through raw pointers handed over by setBuffers, so the compute methods build and
 * step it only between locking and unlocking the streams. The ready flag, the counts and the three
 * seed lists carry the state from one evaluation to the next.
 */
#include "nodes/geometry/mivoRibbonsSurfaceNode.h"

#include "core/mivoLog.h"
#include "core/mivoMatrix.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoDagNode.h"
#include "graph/mivoDagPath.h"
#include "graph/mivoMesh.h"
#include "graph/mivoNodeContainer.h"
#include "graph/mivoTypeAttributes.h"
#include "nodes/geometry/mivoRibbonSystem.h"
#include "render/mivoIndexStream.h"
#include "render/mivoStorageKind.h"
#include "render/mivoVertexStream.h"

#include <algorithm>

namespace
{
// The order is fixed: index k here is also the index into the locked data handed to setBuffers,
// and computeOutput measures the bounds from entry 0.
constexpr const char* kVertexStreams[] = {"position", "texCoord0", "normal"};
} // namespace

mivoRibbonsSurfaceNode::mivoRibbonsSurfaceNode(const std::string& name, mivoNodeContainer* container)
    : mivoNativeMeshNode(name, container)
{
    registerNodeType<mivoRibbonsSurfaceNode>();
}

// Defined here, where mivoRibbonSystem is a complete type, because the unique_ptr member needs
// that to delete it.
mivoRibbonsSurfaceNode::~mivoRibbonsSurfaceNode()
{
    releaseRibbons();
    unregisterNodeType<mivoRibbonsSurfaceNode>();
}

mivoDependencyNode* mivoRibbonsSurfaceNode::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivoRibbonsSurfaceNode(name, container);
}

void mivoRibbonsSurfaceNode::initializeAttributes()
{
    using Flags = mivoTypeAttributes;
    mivoTypeAttributes attributes;
    s_iterations = attributes.add(createIntBlueprint("noi", 1));
    s_points = attributes.add(createIntBlueprint("nos", 1));
    s_rails = attributes.add(createIntBlueprint("nrails", 2));
    s_restLength = attributes.add(createFloatBlueprint("sl", 0.1f));
    s_damping = attributes.add(createFloatBlueprint("sif", 5.0f));
    s_stiffness = attributes.add(createFloatBlueprint("sc", 5000.0f));
    s_airFriction = attributes.add(createFloatBlueprint("afc", 5.0f));
    s_mass = attributes.add(createFloatBlueprint("rmm", 0.01f));
    s_radius = attributes.add(createFloatBlueprint("rw", 1.0f));
    s_roll = attributes.add(createFloatBlueprint("rr", 0.0f));
    s_gravity = attributes.add(createFloat3Blueprint("grav", 0.0f, 0.0f, 0.0f));
    s_up = attributes.add(createFloat3Blueprint("upvec", 0.0f, 1.0f, 0.0f));
    s_time = attributes.add(createFloatBlueprint("itime", 0.0f));
    s_simulate = attributes.add(createIntBlueprint("isim", 0), Flags::kOutput);
    s_input = attributes.add(createMeshBlueprint("igeom"), Flags::kNotStorable);
    s_attractorMass = attributes.add(createFloatBlueprint("attrgmass", 0.2f));
    s_useAttractors = attributes.add(createIntBlueprint("useattr", 0));
    s_type = attributes.add(createIntBlueprint("ribbtype", 2));
    s_connection = attributes.add(createIntBlueprint("pcnr", 0), Flags::kNotStorable);

    // A change to one of these makes "isim" stale and, through the last line below, the output
    // too, so the ribbons are rebuilt from their start state.
    for (mivoAttributeBlueprint* input :
         {s_points, s_rails, s_restLength, s_damping, s_stiffness, s_airFriction, s_mass, s_radius, s_gravity,
          s_attractorMass, s_useAttractors, s_type, s_input, s_connection})
        attributes.affects(input, s_simulate);
    // Time is linked to the output alone. Through "isim" every change of time would rebuild the
    // ribbons and throw away the motion gathered so far.
    attributes.affects(s_time, s_output);
    attributes.affects(s_simulate, s_output);
}

void mivoRibbonsSurfaceNode::compute(mivoStatus& status, mivoAttributeHandle plug)
{
    if (plug.blueprint() == s_simulate)
        computeSimulation(status);
    else if (plug.blueprint() == s_output)
        computeOutput(status, plug);
    else
        mivoNativeMeshNode::compute(status, plug);
}

// Returns the node to its state before the first build. The system goes before the attractors
// because it was constructed with the address of that vector. With m_ready false, computeOutput
// stops early until computeSimulation has run to its end.
void mivoRibbonsSurfaceNode::releaseRibbons()
{
    m_system.reset();
    m_attractors.clear();
    m_startSeeds.clear();
    m_currentSeeds.clear();
    m_steppedSeeds.clear();
    m_ready = false;
    m_time = 0.0f;
    m_vertexCount = 0;
    m_indexCount = 0;
}

// Replaces the contents of seeds only on success; on false they are as the caller passed them,
// which lets computeOutput start from a copy of its current seeds.
bool mivoRibbonsSurfaceNode::readSeeds(std::vector<mivoVector4>& seeds)
{
    const mivoAttributeHandle source = attribute(s_input).source();
    mivoMesh* mesh = nullptr;
    mivoStatus status;
    if (!source.isNull())
        source.getMesh(status, mesh);
    mivoVertexStream* position = mesh != nullptr ? mesh->findVertexStream("position") : nullptr;
    if (position == nullptr)
    {
        logWarning(name() + ": the input geometry has no \"position\" stream");
        return false;
    }
    // Another node's stream, read without changing it; a transient one may
    // have given up its data, which is reported rather than read.
    const void* data = nullptr;
    if (!readStream(position, data))
        return false;
    // Stays the identity when the source node is not a DAG node or has no path, so the positions
    // are then taken as they are.
    mivoMatrix world = mivoMatrix::identity;
    mivoDependencyNode* node = source.node();
    if (node != nullptr && node->isOfType(kMivoDagNodeId))
        if (mivoDagPath* path = static_cast<mivoDagNode*>(node)->dagPath())
            world = path->worldMatrix();
    const float* elements = static_cast<const float*>(data);
    // One seed for each vertex, four floats apart: seed 2 comes from elements 8 to 11, its w
    // included.
    seeds.resize(size_t(position->count()));
    for (size_t i = 0; i < seeds.size(); ++i)
        seeds[i] = world.transformVector(
            mivoVector4(elements[4 * i], elements[4 * i + 1], elements[4 * i + 2], elements[4 * i + 3]));
    return true;
}

// False means only that nothing is connected, and m_attractors is then left untouched. A connected
// set without members still counts as success, with an empty list. The vector is refilled in
// place, so the address given to the system stays the same.
bool mivoRibbonsSurfaceNode::buildAttractorSet()
{
    const mivoAttributeHandle plug = attribute(s_connection);
    if (plug.source().isNull())
        return false;
    float massFactor = 0.0f;
    mivoStatus read;
    attribute(s_attractorMass).getFloat(read, massFactor);
    bool found = false;
    mivoBuildAttractors(plug, massFactor, m_attractors, found);
    // A set without members gives no attractors.
    if (!found)
        m_attractors.clear();
    return true;
}

// Needs m_points, m_rails and m_startSeeds to be set. Point g of rail f of seed e has index e * n
// * r + n * f + g. With n = 4 and r = 2 the first seed gives 1, 2, 6, 1, 6, 5 and then 2, 3, 7, 2,
// 7, 6: the strip starts at point 1, so point 0 of each rail is in no triangle.
void mivoRibbonsSurfaceNode::writeSpringIndices(uint32_t* indices, int32_t count) const
{
    // Indices that the loops do not reach stay 0 and form triangles without area.
    std::fill(indices, indices + count, 0u);
    const uint32_t n = static_cast<uint32_t>(m_points), r = static_cast<uint32_t>(m_rails);
    uint32_t* out = indices;
    for (size_t e = 0; e < m_startSeeds.size(); ++e)
    {
        const uint32_t base = static_cast<uint32_t>(e) * n * r;
        for (uint32_t f = 0; f + 1 < r; ++f)
        {
            const uint32_t b = base + n * f;
            // Written as g + 2 < n because n is unsigned: n - 2 would wrap round to a huge count
            // for n below 2.
            for (uint32_t g = 0; g + 2 < n; ++g)
            {
                const uint32_t quad[6] = {b + 1 + g, b + 2 + g, b + 2 + g + n, b + 1 + g, b + 2 + g + n, b + 1 + g + n};
                out = std::copy_n(quad, 6, out);
            }
        }
        // With three or more rails the last one is joined to the first, closing the ribbon into a
        // tube. Two rails are already joined by the single strip above, and closing them would
        // cover it twice.
        if (r > 2)
        {
            const uint32_t l = (r - 1) * n;
            for (uint32_t g = 0; g + 2 < n; ++g)
            {
                // The same winding as the other strips, split along the other diagonal. For n = 4
                // and r = 3, l is 8 and the first quad is 1, 10, 2, 1, 9, 10.
                const uint32_t quad[6] = {base + 1 + g, base + 2 + g + l, base + 2 + g,
                                          base + 1 + g, base + 1 + g + l, base + 2 + g + l};
                out = std::copy_n(quad, 6, out);
            }
        }
    }
}

// Rebuilds everything from the current inputs. The status is success even on the early returns;
// what tells computeOutput that there is nothing to step is m_ready, which is set only on the last
// line.
void mivoRibbonsSurfaceNode::computeSimulation(mivoStatus& status)
{
    mivoStatus read;
    int32_t type = 0, useAttractors = 0, points = 0, rails = 0;
    mivoRibbonParameters parameters;
    float roll = 0.0f;
    mivoVector4 up;
    attribute(s_type).getInt(read, type);
    attribute(s_useAttractors).getInt(read, useAttractors);
    attribute(s_points).getInt(read, points);
    attribute(s_rails).getInt(read, rails);
    attribute(s_stiffness).getFloat(read, parameters.stiffness);
    attribute(s_airFriction).getFloat(read, parameters.airFriction);
    attribute(s_restLength).getFloat(read, parameters.restLength);
    attribute(s_damping).getFloat(read, parameters.damping);
    attribute(s_mass).getFloat(read, parameters.mass);
    attribute(s_radius).getFloat(read, parameters.radius);
    attribute(s_roll).getFloat(read, roll);
    attribute(s_gravity).getVector(read, parameters.gravity);
    attribute(s_up).getVector(read, up);
    mivoMesh& mesh = heldMesh(attribute(s_output));
    // Done before any check, so that a return below leaves no system, seeds or counts of the
    // previous build behind.
    releaseRibbons();
    status.set(mivoStatus::kSuccess);

    if (attribute(s_input).source().isNull())
    {
        logWarning("connect input geometry");
        return;
    }
    // Counts below 1 or beyond their limits build no ribbons, with a warning.
    if (!withinLimit("nos", int64_t(points), kMaxPoints, 1) || !withinLimit("nrails", int64_t(rails), kMaxRails, 1))
        points = rails = 0;
    if (!readSeeds(m_startSeeds))
        return;
    // All three lists start equal and keep the same length, which followTime relies on when it
    // indexes them together.
    m_currentSeeds = m_startSeeds;
    m_steppedSeeds = m_startSeeds;
    m_useAttractors = useAttractors == 1;
    if (m_useAttractors && !buildAttractorSet())
    {
        logWarning("create set with metaobjects");
        return;
    }
    if (type != 1 && type != 2)
    {
        logError("invalid ribbon type");
        return;
    }
    // Every seed grows a ribbon of "nos" x "nrails" points; their indices, at
    // most six per point, follow the points.
    const int64_t seeds = int64_t(m_startSeeds.size());
    // Both products are formed in 64 bits. With "nos" 64 and "nrails" 32 a ribbon has 2048 points:
    // 16 seeds make 32768, exactly kMaxPoints, and 17 make 34816, which is refused.
    if (!withinLimit("nos x nrails", int64_t(points) * int64_t(rails), kMaxPoints) ||
        !withinLimit("seeds x nos x nrails", seeds * int64_t(points) * int64_t(rails), kMaxPoints))
        points = rails = 0;
    // Refused counts do not return: a system is still made, from no seeds, and the streams are
    // resized to its counts. The empty m_currentSeeds also makes computeOutput ignore the seeds it
    // reads, as their number differs.
    if (points == 0)
    {
        m_startSeeds.clear();
        m_currentSeeds.clear();
        m_steppedSeeds.clear();
    }
    m_points = points;
    m_rails = rails;
    parameters.points = points;
    parameters.rails = rails;
    m_system =
        std::make_unique<mivoRibbonSystem>(type, m_startSeeds, parameters, m_useAttractors ? &m_attractors : nullptr);
    m_vertexCount = m_system->vertexCount();
    m_indexCount = std::max(m_system->indexCount(), 0);

    if (!mesh.hasIndexStreams())
        mesh.clear(true);
    mivoVertexStream* streams[3];
    for (int k = 0; k < 3; ++k)
        streams[k] = vertexStream(mesh, kVertexStreams[k], eMivoStorageOwned);
    mivoIndexStream* triangles = indexStream(mesh, "triangles", eMivoStorageOwned);

    uint32_t* indexData = triangles->lock(m_indexCount, true);
    // Spring ribbons keep the same triangles for their whole life, so these are written once here.
    // For trails the index data goes to the system instead, through setBuffers.
    if (type == 1 && indexData != nullptr)
        writeSpringIndices(indexData, m_indexCount);
    float* data[3];
    // A null pointer counts as a failed lock only when there was something to lock.
    bool locked = indexData != nullptr || m_indexCount == 0;
    for (int k = 0; k < 3; ++k)
    {
        data[k] = streams[k]->lock(m_vertexCount, true);
        if (data[k] != nullptr)
            std::fill(data[k], data[k] + 4 * size_t(m_vertexCount), 0.0f);
        locked = locked && (data[k] != nullptr || m_vertexCount == 0);
    }
    if (locked && m_vertexCount > 0)
    {
        // The buffers have to be in place before build, which writes the initial state into them.
        // One iteration is enough here; computeOutput sets the count from "noi" before it steps.
        m_system->setBuffers({data[0], data[1], data[2], type == 2 ? indexData : nullptr});
        m_system->setRibbonRoll(roll);
        m_system->setUpVector(up);
        m_system->setIterations(1);
        m_system->build();
    }
    triangles->setDrawRange(0, m_indexCount, mivoIndexStream::kTriangles);
    triangles->unlock();
    for (mivoVertexStream* stream : streams)
        stream->unlock();
    // Tested after the unlocks, so that a failed lock leaves none of the streams locked.
    if (!locked)
        return;
    // A provisional box, which computeOutput replaces with the measured one once there are
    // vertices.
    setOwnBox(mivoBoundingBox(mivoVector4(-10.0f, -10.0f, -10.0f, 1.0f), mivoVector4(10.0f, 10.0f, 10.0f, 1.0f)));
    m_ready = true;
}

bool mivoRibbonsSurfaceNode::advanceTo(float t)
{
    if (!m_system)
        return false;
    if (t < m_time)
    {
        // The restart is followed by a step like any other call, so the time afterwards is
        // kStepTime and not 0. followTime counts on this when it starts its own tally at one step.
        m_time = 0.0f;
        m_system->build();
    }
    stepOnce();
    return true;
}

void mivoRibbonsSurfaceNode::stepOnce()
{
    if (!m_system)
        return;
    m_system->step(kStepTime / 24.0f);
    // Added up in float step by step. Multiplying a step count by kStepTime would round
    // differently and could put followTime one step off.
    m_time += kStepTime;
}

// Needs a system, and as many seeds as m_steppedSeeds holds. From a time of 0.0834 to 0.2 the
// tally runs 0.1251, 0.1668, 0.2085: three steps, whose seeds lie 1/3, 2/3 and all of the way to
// the new ones.
void mivoRibbonsSurfaceNode::followTime(const std::vector<mivoVector4>& seeds)
{
    const float now = container() != nullptr ? container()->time() : 0.0f;
    // The steps advanceTo takes to reach now, counted the way it adds them up.
    const bool back = now < m_time;
    float reached = back ? kStepTime : m_time;
    int32_t steps = back ? 1 : 0;
    while (reached < now && steps < kMaxStepsPerEvaluation)
    {
        reached += kStepTime;
        ++steps;
    }
    // After a restart the seeds travel from where the ribbons were first built, not from where the
    // abandoned run had taken them.
    if (back)
        m_steppedSeeds = m_startSeeds;
    std::vector<mivoVector4> between(seeds.size());
    for (int32_t j = 1; j <= steps; ++j)
    {
        const float share = static_cast<float>(j) / static_cast<float>(steps);
        for (size_t i = 0; i < seeds.size(); ++i)
        {
            const mivoVector4& from = m_steppedSeeds[i];
            const mivoVector4& to = seeds[i];
            between[i].set(from.x + (to.x - from.x) * share, from.y + (to.y - from.y) * share,
                           from.z + (to.z - from.z) * share, from.w + (to.w - from.w) * share);
        }
        // Set before the step, so that each step is led by its own share of the way. Before every
        // step after the first the time is still below now, so only the first call can restart the
        // ribbons.
        m_system->setSeeds(between);
        advanceTo(now);
    }
    if (steps > 0)
        m_steppedSeeds = seeds;
    // Leaves the system on the exact current seeds, also when no step was due or the interpolation
    // rounded.
    m_system->setSeeds(seeds);
}

void mivoRibbonsSurfaceNode::computeOutput(mivoStatus& status, mivoAttributeHandle plug)
{
    mivoStatus read;
    int32_t useAttractors = 0, iterations = 0, simulated = 0;
    float time = 0.0f, roll = 0.0f;
    mivoVector4 up;
    attribute(s_useAttractors).getInt(read, useAttractors);
    attribute(s_time).getFloat(read, time);
    attribute(s_roll).getFloat(read, roll);
    attribute(s_iterations).getInt(read, iterations);
    attribute(s_up).getVector(read, up);
    mivoMesh& mesh = heldMesh(plug);
    // Read for its effect: it brings "isim" up to date, which may replace the system and the
    // counts. It has to come before the m_ready test and before the locks below, as
    // computeSimulation locks the same streams.
    attribute(s_simulate).getInt(read, simulated);
    status.set(mivoStatus::kSuccess);
    if (!m_ready)
        return;
    mivoNativeMeshNode::compute(status, plug);

    mivoVertexStream* streams[3];
    float* data[3];
    bool locked = true;
    for (int k = 0; k < 3; ++k)
    {
        streams[k] = vertexStream(mesh, kVertexStreams[k], eMivoStorageOwned);
        data[k] = streams[k]->lock(m_vertexCount, true);
        locked = locked && data[k] != nullptr;
    }
    mivoIndexStream* triangles = indexStream(mesh, "triangles", eMivoStorageOwned);
    uint32_t* indexData = triangles->lock(m_indexCount, true);
    locked = locked && (indexData != nullptr || m_indexCount == 0);

    // Works on a copy, so an unreadable input or one with another number of vertices leaves the
    // last good seeds in use.
    std::vector<mivoVector4> seeds = m_currentSeeds;
    if (readSeeds(seeds) && seeds.size() == m_currentSeeds.size())
        m_currentSeeds = seeds;
    m_system->setSeeds(m_currentSeeds);
    m_system->setUpVector(up);
    // Fewer than one sub-step leaves the ribbons standing, with a warning.
    // More than kMaxIterations, or more than a spring ribbon's points may
    // take (each sub-step moves every point of it), runs the most sub-steps
    // allowed, with a warning.
    int32_t subSteps = iterations;
    if (iterations > kMaxIterations)
        subSteps = static_cast<int32_t>(clampToLimit("noi", iterations, kMaxIterations));
    else if (!withinLimit("noi", int64_t(iterations), kMaxIterations, 1))
        subSteps = 0;
    // For 8192 vertices and a "noi" of 10 the product 81920 is clamped to 32768, which leaves 4
    // sub-steps. The test for vertices also keeps the division from meeting zero.
    if (subSteps > 0 && m_system->type() == 1 && m_vertexCount > 0)
        subSteps = static_cast<int32_t>(
            clampToLimit("seeds x nos x nrails x noi", int64_t(m_vertexCount) * subSteps, kMaxPoints) / m_vertexCount);
    const bool canStep = subSteps > 0;
    if (canStep)
        m_system->setIterations(subSteps);
    // Read again at each evaluation to pick up the present state of the metaobjects. If that
    // fails, the earlier attractors stay in place.
    if (useAttractors == 1 && !buildAttractorSet())
        logWarning("cannot get info from metaballs");

    if (locked && m_vertexCount > 0)
    {
        // The pointers of an earlier lock may no longer hold, so the system gets the new ones
        // before it takes a step.
        m_system->setBuffers({data[0], data[1], data[2], m_system->type() == 2 ? indexData : nullptr});
        if (canStep)
            followTime(m_currentSeeds);
        // Measured even when no step was taken, since the provisional box from the build has to be
        // replaced in that case too.
        mivoMeshBounds bounds;
        for (int32_t i = 0; i < m_vertexCount; ++i)
            bounds.add(data[0][4 * i], data[0][4 * i + 1], data[0][4 * i + 2]);
        setOwnBox(bounds.box());
    }
    for (mivoVertexStream* stream : streams)
        stream->unlock();
    triangles->unlock();
    finishBuild(plug, true);
}
