/*
 * Builds a mesh along the path of a heavy point pulled by attractors: a line for one point per
 * ring, a flat ribbon for two, a capped tube for three or more. The work runs in three stages
 * linked by attributes: the simulate stage sizes the mesh and writes indices and texture
 * coordinates, the recalculate stage moves the point and writes positions, normals and bounds, and
 * the output stage sets the drawn range and finishes the mesh. The stages share the counts, the
 * sine and cosine tables and the ready flag held in members, so each relies on the one before it
 * having run.
 */
#include "nodes/geometry/mivoAttractorsSurfaceNode.h"

#include "core/mivoLog.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoLimits.h"
#include "graph/mivoMesh.h"
#include "graph/mivoTypeAttributes.h"
#include "render/mivoIndexStream.h"
#include "render/mivoStorageKind.h"
#include "render/mivoVertexStream.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr float kAttractorsTwoPi = 6.2831855f;

// The streams hold four floats per vertex. The w of v is ignored in favour of the argument, which
// callers set to 1 for positions and 0 for normals.
void put(float* element, const mivoVector4& v, float w)
{
    element[0] = v.x;
    element[1] = v.y;
    element[2] = v.z;
    element[3] = w;
}

// With w fixed at 1, the difference of two points read this way has w 0 and so is a pure
// direction.
mivoVector4 at(const float* elements, int32_t i)
{
    return {elements[4 * i], elements[4 * i + 1], elements[4 * i + 2], 1.0f};
}

// normalise(normalise(a) × normalise(b)).
mivoVector4 unitCross(const mivoVector4& a, const mivoVector4& b)
{
    return a.normalized().cross(b.normalized()).normalized();
}
} // namespace

mivoAttractorsSurfaceNode::mivoAttractorsSurfaceNode(const std::string& name, mivoNodeContainer* container)
    : mivoNativeMeshNode(name, container)
{
    registerNodeType<mivoAttractorsSurfaceNode>();
}

mivoAttractorsSurfaceNode::~mivoAttractorsSurfaceNode()
{
    releaseSimulation();
    unregisterNodeType<mivoAttractorsSurfaceNode>();
}

mivoDependencyNode* mivoAttractorsSurfaceNode::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivoAttractorsSurfaceNode(name, container);
}

void mivoAttractorsSurfaceNode::initializeAttributes()
{
    using Flags = mivoTypeAttributes;
    mivoTypeAttributes attributes;
    s_startPosition = attributes.add(createFloat3Blueprint("hipos", 0.0f, 0.0f, 0.0f));
    s_startVelocity = attributes.add(createFloat3Blueprint("hivel", 0.0f, 0.0f, 0.0f));
    s_up = attributes.add(createFloat3Blueprint("upvec", 0.0f, 1.0f, 0.0f));
    s_mass = attributes.add(createFloatBlueprint("hmass", 0.1f));
    s_segments = attributes.add(createIntBlueprint("nseg", 200));
    s_ringPoints = attributes.add(createIntBlueprint("nppring", 2));
    s_radius = attributes.add(createFloatBlueprint("rrad", 0.2f));
    s_attractorMass = attributes.add(createFloatBlueprint("attrgmass", 1.0f));
    s_timeStep = attributes.add(createFloatBlueprint("tstep", 0.001f));
    s_firstSegment = attributes.add(createFloatBlueprint("firstseg", 0.0f));
    s_lastSegment = attributes.add(createFloatBlueprint("lastseg", 100.0f));
    s_closeSeam = attributes.add(createIntBlueprint("cs", 0));
    s_simulate = attributes.add(createIntBlueprint("isim", 0), Flags::kOutput);
    s_recalculate = attributes.add(createIntBlueprint("recalcpos", 0), Flags::kOutput);
    s_connection = attributes.add(createIntBlueprint("pcnr", 0), Flags::kNotStorable);

    // These inputs change the sizes, the tables or the start state, so they invalidate the first
    // stage and, through it, the two that follow.
    for (mivoAttributeBlueprint* input :
         {s_startPosition, s_startVelocity, s_mass, s_segments, s_ringPoints, s_radius, s_attractorMass, s_timeStep})
        attributes.affects(input, s_simulate);
    // The seam switch enters at the second stage because it alters normals but no vertex count or
    // index.
    for (mivoAttributeBlueprint* input : {s_simulate, s_closeSeam, s_connection})
        attributes.affects(input, s_recalculate);
    // The two percentages reach the output alone, so animating them moves the drawn range without
    // sweeping the path again.
    for (mivoAttributeBlueprint* input : {s_recalculate, s_firstSegment, s_lastSegment})
        attributes.affects(input, s_output);
}

void mivoAttractorsSurfaceNode::compute(mivoStatus& status, mivoAttributeHandle plug)
{
    if (plug.blueprint() == s_simulate)
        computeSimulation(status);
    else if (plug.blueprint() == s_recalculate)
        computePositions(status);
    else if (plug.blueprint() == s_output)
        computeOutput(status, plug);
    else
        mivoNativeMeshNode::compute(status, plug);
}

// Runs at destruction and also at the start of each simulation. The zeroed counts are what remains
// when the new counts are refused, and computePositions takes a vertex count of 0 to mean that
// there is nothing to sweep.
void mivoAttractorsSurfaceNode::releaseSimulation()
{
    m_attractors.clear();
    m_sin.clear();
    m_cos.clear();
    m_point = mivoHeavyPoint();
    m_startPosition = mivoVector4();
    m_startVelocity = mivoVector4();
    m_up = mivoVector4();
    m_segments = 0;
    m_ringPoints = 0;
    m_ringVertices = 0;
    m_radius = 0.0f;
    m_attractorMass = 0.0f;
    m_indicesPerSegment = 0;
    m_indexCount = 0;
    m_vertexCount = 0;
}

// All three stages fetch the mesh through here, so the streams they later look up by name have
// been requested whichever stage runs first.
mivoMesh& mivoAttractorsSurfaceNode::preparedMesh()
{
    mivoMesh& mesh = heldMesh(attribute(s_output));
    if (!mesh.hasIndexStreams())
        mesh.clear(true);
    vertexStream(mesh, "position", eMivoStorageOwned);
    vertexStream(mesh, "normal", eMivoStorageOwned);
    vertexStream(mesh, "texCoord0", eMivoStorageOwned);
    indexStream(mesh, "triangles", eMivoStorageOwned);
    return mesh;
}

// One point per ring gives a single strand, whose indices run along the path as a strip; wider
// rings are joined by triangles.
int32_t mivoAttractorsSurfaceNode::primitive() const
{
    return m_ringPoints == 1 ? kLineStrip : mivoIndexStream::kTriangles;
}

void mivoAttractorsSurfaceNode::computeSimulation(mivoStatus& status)
{
    releaseSimulation();
    mivoStatus read;
    attribute(s_startPosition).getVector(read, m_startPosition);
    // The position is a point (w 1) and the velocity a direction (w 0), so adding a scaled
    // velocity leaves the point's w at 1.
    m_startPosition.w = 1.0f;
    attribute(s_startVelocity).getVector(read, m_startVelocity);
    m_startVelocity.w = 0.0f;
    float mass = 0.0f;
    attribute(s_mass).getFloat(read, mass);
    m_point = mivoHeavyPoint(m_startPosition, m_startVelocity, mivoVector4(0.0f, 0.0f, 0.0f, 0.0f), mass);
    attribute(s_up).getVector(read, m_up);
    int32_t segments = 0, ringPoints = 0;
    attribute(s_segments).getInt(read, segments);
    attribute(s_ringPoints).getInt(read, ringPoints);
    attribute(s_radius).getFloat(read, m_radius);
    attribute(s_attractorMass).getFloat(read, m_attractorMass);
    attribute(s_timeStep).getFloat(read, m_timeStep);

    // The sizes follow from both counts, in 64 bits: counts below 1, rings
    // beyond kMaxRingPoints or a tube of more vertices than a mesh may hold
    // (its indices, at most six per vertex, follow) leave the mesh empty,
    // with a warning.
    if (withinLimit("nseg", int64_t(segments), mivoLimits::kMaxVertices, 1) &&
        withinLimit("nppring", int64_t(ringPoints), kMaxRingPoints, 1))
    {
        // For 200 segments of 8 points a ring has 9 vertices and a step between rings 48 indices.
        // That gives 199 * 48 + 48 = 9600 indices and 200 * 9 + 2 * 10 = 1820 vertices.
        const int64_t n = ringPoints, count = segments;
        // A closed ring repeats its first vertex at the end, because the two copies share a
        // position but need different texture coordinates. A line or ribbon has no such seam.
        const int64_t ringVertices = n >= 3 ? n + 1 : n;
        const int64_t perSegment = n == 1 ? 1 : n == 2 ? 6 : 6 * n;
        // Two caps of n triangles each, three indices per triangle. Each cap also owns a centre
        // and a full ring of vertices, since its normals and texture coordinates differ from the
        // tube's.
        const int64_t capIndices = n >= 3 ? 6 * n : 0;
        const int64_t indices = (count - 1) * perSegment + capIndices;
        const int64_t vertices = count * ringVertices + (n >= 3 ? 2 * (ringVertices + 1) : 0);
        if (withinLimit("nseg x nppring", vertices, mivoLimits::kMaxVertices))
        {
            m_segments = segments;
            m_ringPoints = ringPoints;
            m_ringVertices = static_cast<int32_t>(ringVertices);
            m_indicesPerSegment = static_cast<int32_t>(perSegment);
            m_indexCount = static_cast<int32_t>(indices);
            m_vertexCount = static_cast<int32_t>(vertices);
        }
    }

    m_sin.resize(static_cast<size_t>(m_ringPoints));
    m_cos.resize(static_cast<size_t>(m_ringPoints));
    for (int32_t j = 0; j < m_ringPoints; ++j)
    {
        // The radius is multiplied in here, so the sweep needs just two scaled additions per
        // vertex. With two points the angles are 0 and pi, which puts the ribbon's edges one
        // radius above and below the path along the frame's up vector.
        const float a = static_cast<float>(j) * kAttractorsTwoPi / static_cast<float>(m_ringPoints);
        m_sin[j] = m_radius * std::sin(a);
        m_cos[j] = m_radius * std::cos(a);
    }

    mivoMesh& mesh = preparedMesh();
    mivoVertexStream* position = mesh.findVertexStream("position");
    mivoVertexStream* normal = mesh.findVertexStream("normal");
    mivoVertexStream* texCoord = mesh.findVertexStream("texCoord0");
    mivoIndexStream* triangles = findIndexStream(mesh.firstIndexStreamSet(), "triangles");
    float* positions = position->lock(m_vertexCount, true);
    float* normals = normal->lock(m_vertexCount, true);
    float* texCoords = texCoord->lock(m_vertexCount, true);
    uint32_t* indices32 = triangles->lock(m_indexCount, true);
    if (m_vertexCount > 0 && positions != nullptr && normals != nullptr && texCoords != nullptr && indices32 != nullptr)
    {
        // Positions and normals stay zero until computePositions fills them; this stage settles
        // the topology and the texture coordinates alone.
        std::fill(positions, positions + 4 * size_t(m_vertexCount), 0.0f);
        std::fill(normals, normals + 4 * size_t(m_vertexCount), 0.0f);
        std::fill(indices32, indices32 + size_t(m_indexCount), 0u);
        buildTubeIndices(indices32, texCoords);
    }
    triangles->setDrawRange(0, m_indexCount, primitive());
    triangles->unlock();
    position->unlock();
    normal->unlock();
    texCoord->unlock();
    // The mesh has its new size but no swept positions yet, so computeOutput must not finish it
    // before computePositions succeeds.
    m_ready = false;
    status.set(mivoStatus::kSuccess);
}

// Writes indices in the order start cap, segments from first to last, end cap. drawRange depends
// on this order to cut the tube by index count. Vertices follow the same order: start centre,
// start cap ring, path rings, end cap ring, end centre.
void mivoAttractorsSurfaceNode::buildTubeIndices(uint32_t* indices, float* texCoords) const
{
    const int32_t n = m_ringPoints, count = m_segments, R = m_ringVertices;
    // A single ring has no length to spread the coordinate over, and the test also avoids dividing
    // by zero.
    const float du = count > 1 ? m_alongScale / static_cast<float>(count - 1) : 0.0f;
    const auto texCoord = [texCoords](int32_t vertex, float s, float t)
    {
        float* element = texCoords + 4 * vertex;
        element[0] = s;
        element[1] = t;
        element[2] = 0.0f;
        element[3] = 0.0f;
    };

    // The line is handled before the around step is computed, because R is 1 here and R - 1 would
    // be a zero divisor.
    if (n == 1)
    {
        for (int32_t i = 0; i < m_indexCount; ++i)
            indices[i] = static_cast<uint32_t>(i);
        for (int32_t i = 0; i < m_vertexCount; ++i)
            texCoord(i, static_cast<float>(i) * du, 0.0f);
        return;
    }

    const float dv = m_aroundScale / static_cast<float>(R - 1);
    const float capStep = kAttractorsTwoPi / static_cast<float>(R - 1);
    // Maps a cap ring onto a circle of radius 0.5 around (0.5, 0.5), using the same angles as the
    // ring's positions. The last vertex is a copy of the first, as it is in the geometry.
    const auto capRing = [&](int32_t first)
    {
        for (int32_t j = 0; j < R - 1; ++j)
        {
            const float a = static_cast<float>(j) * capStep;
            texCoord(first + j, 0.5f + 0.5f * std::sin(a), 0.5f + 0.5f * std::cos(a));
        }
        std::memcpy(texCoords + 4 * (first + R - 1), texCoords + 4 * first, 4 * sizeof(float));
    };

    uint32_t* out = indices;
    int32_t firstRing = 0;
    if (n >= 3)
    {
        for (int32_t j = 0; j <= R - 2; ++j)
        {
            // A fan around vertex 0. The cap ring starts at vertex 1, and its repeated last vertex
            // closes the fan without a wrap-around case.
            const uint32_t triangle[3] = {0u, uint32_t(1 + j), uint32_t(2 + j)};
            out = std::copy_n(triangle, 3, out);
        }
        texCoord(0, 0.5f, 0.5f);
        capRing(1);
        firstRing = R + 1;
    }
    float u = 0.0f;
    for (int32_t k = 0; k < count; ++k)
    {
        const int32_t a = firstRing + k * R;
        // The last ring has no successor to join, but it still gets its texture coordinates below.
        if (k + 1 < count)
        {
            const uint32_t b = static_cast<uint32_t>(a + R);
            for (int32_t j = 0; j <= R - 2; ++j)
            {
                const uint32_t aj = static_cast<uint32_t>(a + j);
                // Two triangles between neighbouring rings. With 3 points R is 4 and the first
                // path ring starts at 5, so j = 0 gives 5, 9, 10 and 5, 10, 6.
                const uint32_t quad[6] = {aj, b + j, b + j + 1, aj, b + j + 1, aj + 1};
                out = std::copy_n(quad, 6, out);
            }
        }
        float t = 0.0f;
        for (int32_t j = 0; j < R; ++j)
        {
            texCoord(a + j, u, t);
            t += dv;
        }
        u += du;
    }
    if (n >= 3)
    {
        const uint32_t c = static_cast<uint32_t>(m_vertexCount - 1);
        // The end centre is the last vertex and its ring lies just before it. With 3 points and 2
        // segments there are 18 vertices, so c is 17 and e is 13, which equals endCapRing in
        // sweepTube.
        const uint32_t e = c - static_cast<uint32_t>(R);
        for (int32_t j = 0; j <= R - 2; ++j)
        {
            // The ring vertices are taken in the opposite order to the start cap, so that this cap
            // faces the other way.
            const uint32_t triangle[3] = {c, e + j + 1, e + j};
            out = std::copy_n(triangle, 3, out);
        }
        capRing(static_cast<int32_t>(e));
        texCoord(static_cast<int32_t>(c), 0.5f, 0.5f);
    }
}

void mivoAttractorsSurfaceNode::computePositions(mivoStatus& status)
{
    mivoStatus read;
    attribute(s_up).getVector(read, m_up);
    m_up = m_up.normalized();
    int32_t simulated = 0;
    // The value is not used further; the read asks for the simulate stage, whose counts and tables
    // the rest of this method needs.
    attribute(s_simulate).getInt(read, simulated);

    bool found = false;
    float massFactor = 0.0f;
    attribute(s_attractorMass).getFloat(read, massFactor);
    mivoBuildAttractors(attribute(s_connection), massFactor, m_attractors, found);
    // Without attractors the sweep is skipped and success is still reported. The cleared ready
    // flag is what tells computeOutput not to finish the mesh.
    if (!found)
    {
        logWarning("create set with metaobjects");
        m_ready = false;
        status.set(mivoStatus::kSuccess);
        return;
    }
    if (m_vertexCount == 0)
    {
        m_ready = false;
        status.set(mivoStatus::kSuccess);
        return;
    }

    mivoMesh& mesh = preparedMesh();
    mivoVertexStream* position = mesh.findVertexStream("position");
    mivoVertexStream* normal = mesh.findVertexStream("normal");
    float* positions = position->lock(m_vertexCount, true);
    float* normals = normal->lock(m_vertexCount, true);
    if (positions != nullptr && normals != nullptr)
    {
        // The path advances one time step per ring, so the segment count sets how far it runs as
        // well as how finely it is cut. The default step of 0.001 becomes 0.00001 here.
        sweepTube(positions, normals, m_timeStep * 0.01f);
        updateBounds(positions);
    }
    int32_t first = 0, end = 0;
    drawRange(first, end);
    findIndexStream(mesh.firstIndexStreamSet(), "triangles")->setDrawRange(first, end, primitive());
    normal->unlock();
    position->unlock();
    m_ready = positions != nullptr && normals != nullptr;
    status.set(mivoStatus::kSuccess);
}

// Builds a right-angled frame around the path: forward follows the last step, side is
// perpendicular to it and to the node's up vector, and up is rebuilt from those two. It needs a
// step of non-zero length that is not parallel to the up vector, otherwise a cross product
// vanishes.
void mivoAttractorsSurfaceNode::ringFrame(const mivoVector4& prev, const mivoVector4& c, mivoVector4& side,
                                          mivoVector4& up, mivoVector4& forward) const
{
    forward = (c - prev).normalized();
    side = m_up.cross(forward).normalized();
    up = forward.cross(side).normalized();
}

void mivoAttractorsSurfaceNode::sweepTube(float* positions, float* normals, float dt)
{
    const int32_t n = m_ringPoints, count = m_segments, R = m_ringVertices;
    // The first ring has no predecessor, so a point 0.1 behind the start on the x axis stands in
    // and gives it a direction, close to +x when the first step is short.
    mivoVector4 prev = m_startPosition + mivoVector4(-0.1f, 0.0f, 0.0f, 0.0f);
    // The point is put back to its start state on each call, so a repeated sweep does not continue
    // from the end of the previous one.
    m_point.position = m_startPosition;
    m_point.velocity = m_startVelocity;
    m_point.force.set(0.0f, 0.0f, 0.0f, 0.0f);

    const int32_t firstRing = n >= 3 ? R + 1 : 0;
    const int32_t endCapRing = firstRing + count * R;
    mivoVector4 startNormal, endNormal;
    for (int32_t i = 0; i < count; ++i)
    {
        // Cleared for each step so that the pull from the previous position does not carry over
        // into this one.
        m_point.force.set(0.0f, 0.0f, 0.0f, 0.0f);
        for (const mivoAttractor& attractor : m_attractors)
            attractor.applyTo(m_point);
        // The step comes before the ring is placed, so the first ring lies one step past the start
        // position.
        m_point.step(dt);
        mivoVector4 c = m_point.position;
        c.w = 1.0f;
        float* ring = positions + 4 * (firstRing + i * R);
        if (n == 1)
            put(ring, c, 1.0f);
        else
        {
            mivoVector4 side, up, forward;
            ringFrame(prev, c, side, up, forward);
            for (int32_t j = 0; j < n; ++j)
                put(ring + 4 * j, c + side * m_sin[j] + up * m_cos[j], 1.0f);
            if (n >= 3)
                std::memcpy(ring + 4 * (R - 1), ring, 4 * sizeof(float));
        }
        // The start cap reuses the first ring's positions and faces back along the path. With a
        // single segment this block and the end cap's both run on the same ring.
        if (n >= 3 && i == 0)
        {
            put(positions, c, 1.0f);
            std::memcpy(positions + 4, ring, 4 * sizeof(float) * size_t(R));
            startNormal = (prev - c).normalized();
        }
        if (n >= 3 && i == count - 1)
        {
            std::memcpy(positions + 4 * endCapRing, ring, 4 * sizeof(float) * size_t(R));
            put(positions + 4 * (m_vertexCount - 1), c, 1.0f);
            endNormal = (c - prev).normalized();
        }
        // Updated after both caps, because ringFrame and the cap normals need the centre of the
        // preceding ring.
        prev = m_point.position;
    }

    int32_t closeSeam = 0;
    mivoStatus read;
    attribute(s_closeSeam).getInt(read, closeSeam);
    if (n < 2)
        return;
    if (n == 2)
    {
        for (int32_t k = 0; k + 1 < count; ++k)
        {
            const int32_t a = 2 * k;
            const mivoVector4 p0 = at(positions, a), p1 = at(positions, a + 1), p2 = at(positions, a + 2),
                              p3 = at(positions, a + 3);
            // Each edge vertex takes its normal from the edge along the ribbon and the edge across
            // it. The operands are ordered differently for the two vertices so that both normals
            // point to the same side.
            put(normals + 4 * a, unitCross(p2 - p0, p1 - p0), 0.0f);
            put(normals + 4 * (a + 1), unitCross(p0 - p1, p3 - p1), 0.0f);
        }
        // The last pair has no next pair to form edges with, so it takes over the eight floats of
        // the pair before it.
        if (count >= 2)
            std::memcpy(normals + 4 * 2 * (count - 1), normals + 4 * 2 * (count - 2), 8 * sizeof(float));
        return;
    }
    // Covers the start centre at vertex 0 and the R vertices of its cap ring.
    for (int32_t v = 0; v <= R; ++v)
        put(normals + 4 * v, startNormal, 0.0f);
    for (int32_t k = 0; k + 1 < count; ++k)
    {
        const int32_t a = firstRing + k * R;
        for (int32_t j = 0; j <= R - 2; ++j)
        {
            const mivoVector4 p = at(positions, a + j);
            // Along the path crossed with around the ring points outward. At j = R - 2 the next
            // vertex is the ring's repeated first one, so no index has to wrap.
            put(normals + 4 * (a + j), unitCross(at(positions, a + R + j) - p, at(positions, a + j + 1) - p), 0.0f);
        }
        // The seam's second vertex takes the normal of the ring's first vertex when the seam is
        // closed, which shades smoothly across it. Otherwise it takes its neighbour's normal and
        // the seam stays visible as an edge.
        std::memcpy(normals + 4 * (a + R - 1), normals + 4 * (a + (closeSeam != 0 ? 0 : R - 2)), 4 * sizeof(float));
    }
    if (count >= 2)
        std::memcpy(normals + 4 * (firstRing + (count - 1) * R), normals + 4 * (firstRing + (count - 2) * R),
                    4 * sizeof(float) * size_t(R));
    for (int32_t v = endCapRing; v < m_vertexCount; ++v)
        put(normals + 4 * v, endNormal, 0.0f);
}

void mivoAttractorsSurfaceNode::updateBounds(const float* positions)
{
    mivoMeshBounds bounds;
    for (int32_t i = 0; i < m_vertexCount; ++i)
        bounds.add(positions[4 * i], positions[4 * i + 1], positions[4 * i + 2]);
    setOwnBox(bounds.box());
}

// Turns the two percentages into a range of indices, cut at whole segments. It uses the current
// counts, so it must run after the simulate stage.
void mivoAttractorsSurfaceNode::drawRange(int32_t& first, int32_t& end)
{
    float firstPercent = 0.0f, lastPercent = 0.0f;
    mivoStatus read;
    attribute(s_firstSegment).getFloat(read, firstPercent);
    attribute(s_lastSegment).getFloat(read, lastPercent);
    // Indices of one cap, three per triangle. The arithmetic stays in 64 bits because a clamped
    // segment count of up to 1e9 is still multiplied by the indices per segment.
    const int64_t cap = m_ringPoints >= 3 ? 3 * int64_t(m_ringPoints) : 0;
    const double steps = m_segments > 0 ? double(m_segments - 1) : 0.0;
    // Out-of-range percentages are clamped before the conversion to integers,
    // and one that is not a number stands for none.
    const auto segmentsAt = [steps](double percent, double factor)
    {
        const double segments = percent * factor * steps;
        return segments == segments ? static_cast<int64_t>(std::clamp(segments, -1.0e9, 1.0e9)) : int64_t(0);
    };
    int64_t from = segmentsAt(firstPercent, 0.01) * m_indicesPerSegment;
    if (from < 0)
        from = 0;
    // 0.01001, not 0.01: 100 percent reaches the last segment despite rounding.
    int64_t to = segmentsAt(lastPercent, 0.01001) * m_indicesPerSegment;
    // The segments' indices start after the start cap, so the end moves on by that cap's length.
    // For 200 segments of 8 points at 50 percent, 99 segments give 4752, and 24 more make 4776.
    if (firstPercent >= 0.0f)
        to += cap;
    // The end cap belongs to a tube drawn to its full length. In the same example 100 percent
    // gives 199 * 48 + 24 + 24 = 9600, the whole index count.
    if (lastPercent == 100.0f)
        to += cap;
    to = std::min<int64_t>(to, m_indexCount);
    // A reversed or negative range draws nothing rather than a negative count.
    from = std::min<int64_t>(from, m_indexCount);
    to = std::max(to, from);
    first = static_cast<int32_t>(from);
    end = static_cast<int32_t>(to);
}

void mivoAttractorsSurfaceNode::computeOutput(mivoStatus& status, mivoAttributeHandle plug)
{
    preparedMesh();
    mivoNativeMeshNode::compute(status, plug);
    int32_t positioned = 0;
    mivoStatus read;
    // Read for its effect, as in computePositions: the ready flag and the counts used below must
    // come from an up-to-date recalculate stage.
    attribute(s_recalculate).getInt(read, positioned);
    if (!m_ready)
    {
        status.set(mivoStatus::kSuccess);
        return;
    }
    int32_t first = 0, end = 0;
    // The range is set again here because a change of the percentages alone does not pass through
    // computePositions.
    drawRange(first, end);
    mivoMesh& mesh = heldMesh(plug);
    findIndexStream(mesh.firstIndexStreamSet(), "triangles")->setDrawRange(first, end, primitive());
    finishBuild(plug, true);
    status.set(mivoStatus::kSuccess);
}
