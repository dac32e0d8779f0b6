/*
 * Simulates ribbons and writes their vertices into buffers that the caller supplies.
 * mivoRibbonSystem holds one ribbon per seed and moves a cursor through the shared buffers in
 * build and step, handing each ribbon its own stretch. A spring ribbon moves a grid of mass points
 * under spring forces and rewrites its positions at the end of a step. A trail adds one ring of
 * vertices per step and patches the indices around it, so it relies on what earlier steps left in
 * the buffers. The buffers have to be set before build, and build has to run before step.
 */
#include "nodes/geometry/mivoRibbonSystem.h"

#include "core/mivoLog.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr float kRibbonTwoPi = 6.2831855f;

void putRibbonVertex(float* element, const mivoVector4& v, float w)
{
    element[0] = v.x;
    element[1] = v.y;
    element[2] = v.z;
    element[3] = w;
}

// i counts vertices, not floats. The stored w is ignored, as it is 0 for normals.
mivoVector4 ribbonVertexAt(const float* elements, int32_t i)
{
    return {elements[4 * i], elements[4 * i + 1], elements[4 * i + 2], 1.0f};
}

// The step of a texture coordinate over `count` places from 0 to 1.
float unitStep(int32_t count)
{
    // Five places give a step of 0.25; a single place gives 0 instead of a division by zero.
    return count > 1 ? 1.0f / static_cast<float>(count - 1) : 0.0f;
}
} // namespace

int32_t mivoRibbonIndicesPerSegment(int32_t rails)
{
    // Two rails need one quad, so 6 indices; four rails need four, so 24. ringIndices has to write
    // exactly this many.
    return rails < 3 ? (rails - 1) * 6 : rails * 6;
}

void mivoSpring::apply() const
{
    // d points from b to a, so a stretched spring pulls a towards b. With stiffness 5000 and rest
    // length 0.1, a length of 0.3 gives a force of 1000.
    const mivoVector4 d = a->position - b->position;
    const float length = d.length();
    // Points in the same place have no direction to push along, so the spring part stays zero
    // there and just the damping acts.
    mivoVector4 force(0.0f, 0.0f, 0.0f, 0.0f);
    if (length != 0.0f)
        force -= d / length * ((length - restLength) * stiffness);
    // Damping uses the whole relative velocity, not just its part along the spring, so it also
    // slows sideways motion between the points.
    force -= (a->velocity - b->velocity) * (damping * 10.0f);
    a->force += force;
    b->force -= force;
}

// Creates the points and springs but places nothing; the points stay at the origin until build.
// The attractor list is kept by pointer and has to outlive the ribbon.
mivoSpringRibbon::mivoSpringRibbon(const mivoVector4& seed, const mivoRibbonParameters& p,
                                   const std::vector<mivoAttractor>* attractors)
    : m_leader(seed, p.startVelocity, mivoVector4(0.0f, 0.0f, 0.0f, 0.0f), p.mass), m_gravity(p.gravity),
      m_previousSeed(seed), m_currentSeed(seed), m_velocity(p.startVelocity), m_seed(seed),
      m_startVelocity(p.startVelocity), m_points(p.points), m_rails(p.rails), m_radius(p.radius),
      m_restLength(p.restLength), m_airFriction(p.airFriction),
      m_indicesPerSegment(mivoRibbonIndicesPerSegment(p.rails)), m_attractors(attractors)
{
    const int32_t count = m_points * m_rails;
    // The springs keep raw pointers into this vector, so it must not reallocate once they exist.
    m_pointMasses.reserve(static_cast<size_t>(count));
    // Mass falls with the index, so along a rail and also from rail to rail: of 10 points the
    // first has the full mass, the second 0.96 of it and the last 0.64.
    for (int32_t i = 0; i < count; ++i)
        m_pointMasses.emplace_back(mivoVector4(0.0f, 0.0f, 0.0f, 1.0f), mivoVector4(0.0f, 0.0f, 0.0f, 0.0f),
                                   mivoVector4(0.0f, 0.0f, 0.0f, 0.0f),
                                   p.mass * (static_cast<float>(count) - 0.4f * static_cast<float>(i)) /
                                       static_cast<float>(count));
    const auto point = [this](int32_t rail, int32_t j) { return &m_pointMasses[size_t(rail * m_points + j)]; };
    for (int32_t k = 0; k < m_rails; ++k)
        for (int32_t l = 0; l + 1 < m_points; ++l)
            m_springs.emplace_back(point(k, l), point(k, l + 1), p.stiffness, p.restLength, p.damping);
    // Two rails lie half a turn apart on the circle, so 2 * radius is exactly their distance after
    // build.
    for (int32_t k = 0; k + 1 < m_rails; ++k)
        for (int32_t j = 0; j < m_points; ++j)
            m_springs.emplace_back(point(k, j), point(k + 1, j), p.stiffness, 2.0f * p.radius, p.damping);
    // Closes the tube from the last rail to the first. With two rails the same pairs are joined a
    // second time, which doubles the force between them.
    for (int32_t j = 0; j < m_points; ++j)
        m_springs.emplace_back(point(0, j), point(m_rails - 1, j), p.stiffness, 2.0f * p.radius, p.damping);
}

// The pointers are borrowed and start at this ribbon's first vertex. The index pointer stays null,
// since this class writes no indices.
void mivoSpringRibbon::setBuffers(float* position, float* texCoord, float* normal)
{
    m_buffers.position = position;
    m_buffers.texCoord = texCoord;
    m_buffers.normal = normal;
}

// Rail 0 lies along up and the angle grows towards side: of four rails, rail 1 sits at side, rail
// 2 opposite up and rail 3 opposite side.
mivoVector4 mivoSpringRibbon::railOffset(int32_t rail, const mivoVector4& side, const mivoVector4& up) const
{
    const float a = static_cast<float>(rail) * kRibbonTwoPi / static_cast<float>(m_rails);
    const float s = m_radius * std::sin(a), c = m_radius * std::cos(a);
    return {side.x * s + up.x * c, side.y * s + up.y * c, side.z * s + up.z * c, 0.0f};
}

// Starts again from the constructor's seed, not from one passed to follow since.
void mivoSpringRibbon::build()
{
    // The ribbon heads towards -x, so its points trail off towards +x: with a rest length of 0.1,
    // point 3 lies 0.3 behind the head of its rail.
    const mivoVector4 direction(-1.0f, 0.0f, 0.0f, 0.0f);
    m_up.set(0.0f, 1.0f, 0.0f, 0.0f);
    const mivoVector4 side = m_up.cross(direction).normalized();
    const mivoVector4 up = direction.cross(side).normalized();
    const float du = unitStep(m_points), dv = unitStep(m_rails);
    float v = 0.0f;
    for (int32_t i = 0; i < m_rails; ++i)
    {
        const mivoVector4 offset = railOffset(i, side, up);
        float u = 0.0f;
        for (int32_t j = 0; j < m_points; ++j)
        {
            // The same index serves the mass point and its vertex in the buffers.
            const int32_t k = i * m_points + j;
            mivoHeavyPoint& point = m_pointMasses[size_t(k)];
            point.position = m_seed + mivoVector4(static_cast<float>(j) * m_restLength, 0.0f, 0.0f, 0.0f) + offset;
            point.velocity = m_startVelocity;
            point.force.set(0.0f, 0.0f, 0.0f, 0.0f);
            putRibbonVertex(m_buffers.position + 4 * k, point.position, 1.0f);
            putRibbonVertex(m_buffers.texCoord + 4 * k, mivoVector4(u, v, 0.0f, 0.0f), 0.0f);
            u += du;
        }
        v += dv;
    }

    const auto p = [this](int32_t rail, int32_t j) { return m_pointMasses[size_t(rail * m_points + j)].position; };
    for (int32_t i = 0; i < m_rails; ++i)
    {
        float* normals = m_buffers.normal + 4 * i * m_points;
        // With a single point there is no segment to take a normal from, and these zeros remain.
        std::memset(normals, 0, 4 * sizeof(float) * size_t(m_points));
        for (int32_t j = 0; j + 1 < m_points; ++j)
        {
            const mivoVector4 along = (p(i, j + 1) - p(i, j)).normalized();
            mivoVector4 normal;
            if (i + 1 < m_rails)
                normal = along.cross((p(i + 1, j + 1) - p(i, j)).normalized());
            else
            {
                // The last rail wraps round to rail 0. With two rails this diagonal runs opposite
                // to rail 0's own, so the factors are swapped to keep both normals on the same
                // side.
                const mivoVector4 across = (p(0, j + 1) - p(i, j)).normalized();
                normal = m_rails < 3 ? across.cross(along) : along.cross(across);
            }
            putRibbonVertex(normals + 4 * j, normal.normalized(), 0.0f);
        }
        // The last point starts no segment and takes the normal of the point before it.
        if (m_points >= 2)
            std::memcpy(normals + 4 * (m_points - 1), normals + 4 * (m_points - 2), 4 * sizeof(float));
    }

    // With both seeds equal, the next follow measures its displacement from the start and not from
    // where an earlier run ended.
    m_previousSeed = m_currentSeed = m_seed;
    m_velocity = m_startVelocity;
    m_leader.position = m_seed;
    m_leader.velocity = m_startVelocity;
    m_leader.force.set(0.0f, 0.0f, 0.0f, 0.0f);
}

// step derives the head velocity from the difference of the two seeds, so a new seed has to be
// shifted in here before a step.
void mivoSpringRibbon::follow(const mivoVector4& seed, const mivoVector4& up)
{
    m_previousSeed = m_currentSeed;
    m_currentSeed = seed;
    m_up = up;
}

// Divides by dt and by the iteration count, so both have to be above 0.
void mivoSpringRibbon::step(float dt)
{
    const float subStep = dt / static_cast<float>(m_iterations);
    // The test is for null, so an empty list takes this branch too. The leader's position then
    // replaces the seed given to follow as the current one.
    if (m_attractors != nullptr)
    {
        m_leader.force.set(0.0f, 0.0f, 0.0f, 0.0f);
        for (const mivoAttractor& attractor : *m_attractors)
            attractor.applyTo(m_leader);
        m_leader.step(subStep);
        follow(m_leader.position, m_up);
    }
    // A seed that moved 0.5 in a dt of 0.25 gives a speed of 2, which the heads take over.
    m_velocity = (m_currentSeed - m_previousSeed) / dt;
    const mivoVector4 forward = m_velocity.normalized();
    const mivoVector4 side = m_up.cross(forward).normalized();
    const mivoVector4 up = forward.cross(side).normalized();
    // Puts the heads back on the circle once per step. The passes below move them like the other
    // points, so springs can pull them off it until the next step.
    for (int32_t i = 0; i < m_rails; ++i)
    {
        mivoHeavyPoint& head = m_pointMasses[size_t(i * m_points)];
        head.position = m_currentSeed + railOffset(i, side, up);
        head.velocity = m_velocity;
    }
    for (int32_t pass = 0; pass < m_iterations; ++pass)
    {
        // All springs add their forces before a point moves, so every spring of a pass sees the
        // same state.
        for (const mivoSpring& spring : m_springs)
            spring.apply();
        const bool last = pass + 1 == m_iterations;
        for (size_t k = 0; k < m_pointMasses.size(); ++k)
        {
            mivoHeavyPoint& point = m_pointMasses[k];
            point.force -= point.velocity * m_airFriction;
            point.step(subStep);
            if (last)
                putRibbonVertex(m_buffers.position + 4 * k, point.position, 1.0f);
            // Forces accumulate, so they have to be zero again before the next pass or the next
            // step.
            point.force.set(0.0f, 0.0f, 0.0f, 0.0f);
        }
    }
}

// Needs at least one point: the count is a divisor here, and slot 0 is filled below.
mivoTrailRibbon::mivoTrailRibbon(const mivoVector4& seed, const mivoRibbonParameters& p)
    : m_leader(seed, mivoVector4(0.0f, 0.0f, 0.0f, 0.0f), mivoVector4(0.0f, 0.0f, 0.0f, 0.0f), p.mass), m_start(seed),
      m_trail(size_t(p.points), mivoVector4(0.0f, 0.0f, 0.0f, 0.0f)), m_points(p.points),
      m_inversePoints(1.0f / static_cast<float>(p.points)), m_rails(p.rails), m_radius(p.radius),
      m_indicesPerSegment(mivoRibbonIndicesPerSegment(p.rails))
{
    m_trail[0] = seed;
    // A single slot is its own next slot.
    m_next = 1 % m_points;
}

// The tables belong to mivoRibbonSystem and already include the radius. The buffer pointers start
// at this ribbon, but indices count from the start of the mesh, which is why firstVertex is added
// to them.
void mivoTrailRibbon::setBuffers(const mivoRibbonBuffers& buffers, uint32_t firstVertex, const float* sinTable,
                                 const float* cosTable)
{
    m_buffers = buffers;
    m_firstVertex = firstVertex;
    m_sin = sinTable;
    m_cos = cosTable;
}

// Needs setBuffers first, because initialRing writes through the pointers. The other slots of
// m_trail keep old values, but push reads just the slot before the one it writes, and that has
// been filled since the reset.
void mivoTrailRibbon::reset()
{
    m_trail[0] = m_start;
    m_next = 1 % m_points;
    m_head = 0;
    m_leader.position = m_start;
    m_leader.velocity.set(0.0f, 0.0f, 0.0f, 0.0f);
    m_leader.force.set(0.0f, 0.0f, 0.0f, 0.0f);
    initialRing();
}

void mivoTrailRibbon::initialRing()
{
    // A previous point on the +x side gives the ring a heading of -x, the same as a spring ribbon
    // has after build.
    placeRing(m_start + mivoVector4(1.0f, 0.0f, 0.0f, 0.0f), m_start, mivoVector4(0.0f, 1.0f, 0.0f, 0.0f),
              m_buffers.position);
    const size_t vertices = size_t(vertexCount());
    std::memset(m_buffers.normal, 0, 4 * sizeof(float) * vertices);
    // Triangles with all corners on one vertex have no area, so the trail shows nothing until the
    // first push.
    std::fill(m_buffers.index, m_buffers.index + size_t(indexCount()), m_firstVertex);
    const float du = unitStep(m_points), dv = unitStep(m_rails);
    float u = 0.0f;
    // Texture coordinates belong to the slots and push leaves them alone, so u tells a ring's
    // slot, not its age. The layout is ring by ring, unlike the rail by rail layout of the
    // springs.
    for (int32_t k = 0; k < m_points; ++k)
    {
        float v = 0.0f;
        for (int32_t l = 0; l < m_rails; ++l)
        {
            putRibbonVertex(m_buffers.texCoord + 4 * (k * m_rails + l), mivoVector4(u, v, 0.0f, 0.0f), 0.0f);
            v += dv;
        }
        u += du;
    }
}

void mivoTrailRibbon::placeRing(const mivoVector4& previous, const mivoVector4& current, const mivoVector4& up,
                                float* output) const
{
    // up need not be perpendicular to the direction of travel; the second cross product yields a
    // ring axis that is.
    const mivoVector4 forward = (current - previous).normalized();
    const mivoVector4 side = up.cross(forward).normalized();
    const mivoVector4 ringUp = forward.cross(side).normalized();
    for (int32_t l = 0; l < m_rails; ++l)
        putRibbonVertex(output + 4 * l, current + side * m_sin[l] + ringUp * m_cos[l], 1.0f);
}

// Segment s joins slots s and s + 1, wrapping at the end, and m_next stays one slot ahead of
// m_head. With four slots, the fourth push after a reset overwrites ring 0, joins it to ring 3 in
// segment 3 and empties segment 0, so a full trail shows three segments.
void mivoTrailRibbon::push(const mivoVector4& position, const mivoVector4& up)
{
    const uint32_t base = m_firstVertex;
    const uint32_t r = static_cast<uint32_t>(m_rails);
    // This segment still starts at the ring about to be overwritten; left alone, it would stretch
    // from the newest ring to the oldest.
    uint32_t* oldest = m_buffers.index + size_t((m_head + 1) % m_points) * size_t(m_indicesPerSegment);
    std::fill(oldest, oldest + m_indicesPerSegment, base);
    uint32_t* segment = m_buffers.index + size_t(m_head) * size_t(m_indicesPerSegment);
    const int32_t c = m_next;
    const int32_t previous = c != 0 ? c - 1 : m_points - 1;
    // Positions come first, because ringNormals reads them back from the buffer.
    placeRing(m_trail[size_t(previous)], position, up, m_buffers.position + 4 * c * m_rails);
    ringIndices(segment, base + uint32_t(previous) * r, base + uint32_t(c) * r);
    ringNormals(m_buffers.normal + 4 * c * m_rails, previous * m_rails, c * m_rails);
    m_trail[size_t(c)] = position;
    m_next = (c + 1) % m_points;
    m_head = (m_head + 1) % m_points;
}

void mivoTrailRibbon::ringIndices(uint32_t* output, uint32_t a, uint32_t b) const
{
    const uint32_t r = static_cast<uint32_t>(m_rails);
    for (uint32_t i = 0; i + 1 < r; ++i)
    {
        // With two rails, a = 0 and b = 2 give the triangles 0, 2, 3 and 0, 3, 1. copy_n returns
        // the end of what it wrote, which moves output to the next quad.
        const uint32_t quad[6] = {a + i, b + i, b + i + 1, a + i, b + i + 1, a + i + 1};
        output = std::copy_n(quad, 6, output);
    }
    if (r >= 3)
    {
        const uint32_t quad[6] = {a + r - 1, b + r - 1, b, a + r - 1, b, a};
        std::copy_n(quad, 6, output);
    }
}

// previous and ring are vertex indices within this ribbon, not slots.
void mivoTrailRibbon::ringNormals(float* output, int32_t previous, int32_t ring) const
{
    const float* pos = m_buffers.position;
    const float* normal = m_buffers.normal;
    const auto blend = [](const mivoVector4& a, const mivoVector4& b, const mivoVector4& n)
    {
        // Adding the previous ring's normal makes the direction turn gradually along the trail.
        // After a reset that normal is zero, so the first push gets the plain cross product.
        const mivoVector4 c = a.normalized().cross(b.normalized());
        return mivoVector4(c.x + n.x, c.y + n.y, c.z + n.z, 1.0f).normalized();
    };
    const mivoVector4 previousNormal = ribbonVertexAt(normal, previous);
    if (m_rails == 2)
    {
        const mivoVector4 p0 = ribbonVertexAt(pos, ring), p1 = ribbonVertexAt(pos, ring + 1);
        const mivoVector4 first = blend(p1 - p0, ribbonVertexAt(pos, previous) - p0, previousNormal);
        const mivoVector4 second = blend(ribbonVertexAt(pos, previous + 1) - p1, p1 - p0, previousNormal);
        putRibbonVertex(output, first, 0.0f);
        putRibbonVertex(output + 4, second, 0.0f);
        return;
    }
    for (int32_t d = 0; d + 1 < m_rails; ++d)
    {
        const mivoVector4 p = ribbonVertexAt(pos, ring + d);
        putRibbonVertex(output + 4 * d,
                        blend(ribbonVertexAt(pos, ring + d + 1) - p, ribbonVertexAt(pos, previous + d) - p,
                              ribbonVertexAt(normal, previous + d)),
                        0.0f);
    }
    const int32_t last = m_rails - 1;
    const mivoVector4 p = ribbonVertexAt(pos, ring + last);
    putRibbonVertex(output + 4 * last,
                    blend(ribbonVertexAt(pos, ring) - p, ribbonVertexAt(pos, previous + last) - p, previousNormal),
                    0.0f);
}

// A type other than 1 or 2 creates no ribbons. The seeds are copied, but the attractors are kept
// by pointer.
mivoRibbonSystem::mivoRibbonSystem(int32_t type, const std::vector<mivoVector4>& seeds,
                                   const mivoRibbonParameters& parameters, const std::vector<mivoAttractor>* attractors)
    : m_type(type), m_seeds(seeds), m_rails(parameters.rails), m_attractors(attractors)
{
    // Trails hold pointers to the data of these tables, so they must not be resized later.
    m_sin.resize(size_t(m_rails));
    m_cos.resize(size_t(m_rails));
    for (int32_t j = 0; j < m_rails; ++j)
    {
        const float a = static_cast<float>(j) * kRibbonTwoPi / static_cast<float>(m_rails);
        m_sin[size_t(j)] = parameters.radius * std::sin(a);
        m_cos[size_t(j)] = parameters.radius * std::cos(a);
    }
    for (const mivoVector4& seed : seeds)
        if (type == 2)
            m_trails.push_back(std::make_unique<mivoTrailRibbon>(seed, parameters));
        else if (type == 1)
            m_springs.push_back(std::make_unique<mivoSpringRibbon>(seed, parameters, attractors));
}

mivoRibbonSystem::~mivoRibbonSystem() = default;

// The ribbons share their parameters, so the first one's size stands for the rest: three seeds
// with 10 points and 2 rails give 60 vertices.
int32_t mivoRibbonSystem::vertexCount() const
{
    if (m_type == 1)
        return m_springs.empty() ? 0 : static_cast<int32_t>(m_springs.size()) * m_springs[0]->vertexCount();
    if (m_type == 2)
        return m_trails.empty() ? 0 : static_cast<int32_t>(m_trails.size()) * m_trails[0]->vertexCount();
    logError("invalid ribbon type");
    return 0;
}

// For three ribbons of 10 points and 2 rails, springs have 9 segments each and give 162 indices;
// trails have one per slot and give 180.
int32_t mivoRibbonSystem::indexCount() const
{
    if (m_type == 1)
        return m_springs.empty() ? 0 : static_cast<int32_t>(m_springs.size()) * m_springs[0]->indexCount();
    if (m_type == 2)
        return m_trails.empty() ? 0 : static_cast<int32_t>(m_trails.size()) * m_trails[0]->indexCount();
    logError("invalid ribbon type");
    return 0;
}

// The number of ribbons is fixed at construction: surplus seeds are ignored and missing ones keep
// their old value. New seeds act from the next step on; build does not use them.
void mivoRibbonSystem::setSeeds(const std::vector<mivoVector4>& seeds)
{
    for (size_t i = 0; i < m_seeds.size() && i < seeds.size(); ++i)
        m_seeds[i] = seeds[i];
}

void mivoRibbonSystem::build()
{
    // This is a cursor into the buffers and hides the helper function of the same name. Its vertex
    // pointers advance by four floats per vertex.
    mivoRibbonBuffers ribbonVertexAt = m_buffers;
    uint32_t firstVertex = 0;
    for (const auto& trail : m_trails)
    {
        trail->setBuffers(ribbonVertexAt, firstVertex, m_sin.data(), m_cos.data());
        trail->reset();
        const int32_t vertices = trail->vertexCount();
        ribbonVertexAt.position += 4 * vertices;
        ribbonVertexAt.texCoord += 4 * vertices;
        ribbonVertexAt.normal += 4 * vertices;
        ribbonVertexAt.index += trail->indexCount();
        firstVertex += static_cast<uint32_t>(vertices);
    }
    // Springs write no indices, so the index cursor is not advanced here.
    for (const auto& spring : m_springs)
    {
        spring->setIterations(m_iterations);
        spring->setBuffers(ribbonVertexAt.position, ribbonVertexAt.texCoord, ribbonVertexAt.normal);
        spring->build();
        const int32_t vertices = spring->vertexCount();
        ribbonVertexAt.position += 4 * vertices;
        ribbonVertexAt.texCoord += 4 * vertices;
        ribbonVertexAt.normal += 4 * vertices;
    }
}

// A trail writes one new ring and reads the previous one back, so buffers exchanged between steps
// must already hold the old contents.
void mivoRibbonSystem::step(float dt)
{
    mivoRibbonBuffers ribbonVertexAt = m_buffers;
    uint32_t firstVertex = 0;
    const bool attracted = m_attractors != nullptr && !m_attractors->empty();
    for (size_t i = 0; i < m_trails.size(); ++i)
    {
        mivoTrailRibbon& trail = *m_trails[i];
        trail.setBuffers(ribbonVertexAt, firstVertex, m_sin.data(), m_cos.data());
        mivoHeavyPoint& leader = trail.leader();
        leader.force.set(0.0f, 0.0f, 0.0f, 0.0f);
        // Without attractors the trail records the path of the seed itself, and the leader is not
        // moved.
        if (!attracted)
            trail.push(m_seeds[i], m_up);
        else
        {
            for (const mivoAttractor& attractor : *m_attractors)
                attractor.applyTo(leader);
            leader.step(dt);
            trail.push(leader.position, m_up);
        }
        const int32_t vertices = trail.vertexCount();
        ribbonVertexAt.position += 4 * vertices;
        ribbonVertexAt.texCoord += 4 * vertices;
        ribbonVertexAt.normal += 4 * vertices;
        ribbonVertexAt.index += trail.indexCount();
        firstVertex += static_cast<uint32_t>(vertices);
    }
    for (size_t i = 0; i < m_springs.size(); ++i)
    {
        mivoSpringRibbon& spring = *m_springs[i];
        spring.setIterations(m_iterations);
        spring.setBuffers(ribbonVertexAt.position, ribbonVertexAt.texCoord, ribbonVertexAt.normal);
        // Has to precede step, which works from the distance between the last seed and this one.
        spring.follow(m_seeds[i], m_up);
        spring.step(dt);
        const int32_t vertices = spring.vertexCount();
        ribbonVertexAt.position += 4 * vertices;
        ribbonVertexAt.texCoord += 4 * vertices;
        ribbonVertexAt.normal += 4 * vertices;
    }
}
