#pragma once

#include "core/mivoVector4.h"
#include "nodes/geometry/mivoHeavyPoint.h"

#include <cstdint>
#include <memory>
#include <vector>

// Where a ribbon writes: elements of four floats per vertex, 32-bit indices.
struct mivoRibbonBuffers
{
    float* position = nullptr;
    float* texCoord = nullptr;
    float* normal = nullptr;
    uint32_t* index = nullptr;
};

// A damped spring between two heavy points.
class mivoSpring
{
public:
    mivoSpring(mivoHeavyPoint* a, mivoHeavyPoint* b, float stiffness, float restLength, float damping)
        : a(a), b(b), stiffness(stiffness), restLength(restLength), damping(damping)
    {
    }
    // Adds the spring's force to a and its opposite to b.
    void apply() const;

    mivoHeavyPoint* a;
    mivoHeavyPoint* b;
    float stiffness;
    float restLength;
    float damping;
};

// The construction values every ribbon of a system shares.
struct mivoRibbonParameters
{
    int32_t points = 1; // points per rail, or trail slots
    int32_t rails = 2;  // rails, or vertices per ring
    float mass = 0.01f; // of leaders and points
    float stiffness = 5000.0f;
    float restLength = 0.1f;
    float radius = 1.0f;
    float damping = 5.0f;
    mivoVector4 gravity{0.0f, 0.0f, 0.0f, 0.0f};
    float airFriction = 5.0f;
    mivoVector4 startVelocity{0.0f, 0.0f, 0.0f, 0.0f};
};

// Indices per segment of a ribbon of r rails (or ring vertices): one quad
// between neighbouring rails, and a closing quad from three rails on.
int32_t mivoRibbonIndicesPerSegment(int32_t rails);

// `rails` rails of `points` mass points, rail-major, joined along each rail
// and across to the neighbouring rail (and from the last rail back to the
// first) by damped springs, the first point of every rail held on a circle
// around a seed that moves, or around a leader flying under attractors.
class mivoSpringRibbon
{
public:
    // attractors: the node's, or null when the ribbons fly without them.
    mivoSpringRibbon(const mivoVector4& seed, const mivoRibbonParameters& parameters,
                     const std::vector<mivoAttractor>* attractors);

    // Lays the rails out along -x from the seed and writes positions, texture
    // coordinates and normals.
    void build();
    int32_t vertexCount() const { return m_points * m_rails; }
    int32_t indexCount() const { return (m_points - 1) * m_indicesPerSegment; }
    void setIterations(int32_t iterations) { m_iterations = iterations; }
    void setBuffers(float* position, float* texCoord, float* normal);

    void follow(const mivoVector4& seed, const mivoVector4& up);
    // One step of dt in `iterations` passes; positions are written after the last.
    void step(float dt);

    const std::vector<mivoHeavyPoint>& points() const { return m_pointMasses; }
    const std::vector<mivoSpring>& springs() const { return m_springs; }
    const mivoHeavyPoint& leader() const { return m_leader; }

private:
    // The offset of rail i from the rail circle's centre under the frame's rows.
    mivoVector4 railOffset(int32_t rail, const mivoVector4& side, const mivoVector4& up) const;

    std::vector<mivoHeavyPoint> m_pointMasses;
    std::vector<mivoSpring> m_springs;
    mivoHeavyPoint m_leader;
    mivoVector4 m_gravity;
    mivoVector4 m_previousSeed;
    mivoVector4 m_currentSeed;
    mivoVector4 m_velocity;
    mivoVector4 m_seed;
    mivoVector4 m_startVelocity;
    mivoVector4 m_up{0.0f, 1.0f, 0.0f, 0.0f};
    int32_t m_points;
    int32_t m_rails;
    float m_radius;
    float m_restLength;
    float m_airFriction;
    mivoRibbonBuffers m_buffers;
    int32_t m_iterations = 1;
    int32_t m_indicesPerSegment;
    const std::vector<mivoAttractor>* m_attractors;
};

// A trail: a ring buffer of `points` positions the leader passed, with a
// ring of `rails` vertices around each; a push places the newest ring and
// joins it to the one before, dropping the oldest segment.
class mivoTrailRibbon
{
public:
    mivoTrailRibbon(const mivoVector4& seed, const mivoRibbonParameters& parameters);

    // Back to the seed: one ring, every index on the first vertex.
    void reset();
    void initialRing();
    void placeRing(const mivoVector4& previous, const mivoVector4& current, const mivoVector4& up, float* output) const;
    int32_t vertexCount() const { return m_points * m_rails; }
    int32_t indexCount() const { return m_points * m_indicesPerSegment; }
    // The ribbon's part of the buffers, its first vertex in the mesh and the
    // ring tables (rails entries each).
    void setBuffers(const mivoRibbonBuffers& buffers, uint32_t firstVertex, const float* sinTable,
                    const float* cosTable);

    void push(const mivoVector4& position, const mivoVector4& up);
    void ringIndices(uint32_t* output, uint32_t ringA, uint32_t ringB) const;
    void ringNormals(float* output, int32_t previousRing, int32_t newRing) const;

    mivoHeavyPoint& leader() { return m_leader; }
    int32_t headSlot() const { return m_head; }
    int32_t nextSlot() const { return m_next; }

private:
    mivoHeavyPoint m_leader;
    mivoVector4 m_start;
    std::vector<mivoVector4> m_trail;
    uint32_t m_firstVertex = 0;
    mivoRibbonBuffers m_buffers;
    int32_t m_points;
    float m_inversePoints;
    int32_t m_head = 0;
    int32_t m_next = 0;
    int32_t m_rails;
    float m_radius;
    int32_t m_indicesPerSegment;
    const float* m_sin = nullptr;
    const float* m_cos = nullptr;
};

// All ribbons of a ribbons surface, one per seed, laid out one after the
// other in the same buffers. Type 1: spring ribbons; type 2: trails.
class mivoRibbonSystem
{
public:
    mivoRibbonSystem(int32_t type, const std::vector<mivoVector4>& seeds, const mivoRibbonParameters& parameters,
                     const std::vector<mivoAttractor>* attractors);
    ~mivoRibbonSystem();

    int32_t type() const { return m_type; }
    // Over all ribbons; 0, with an error logged, for an unknown type.
    int32_t vertexCount() const;
    int32_t indexCount() const;
    // Every ribbon back to its initial state, written into the buffers.
    void build();
    void setSeeds(const std::vector<mivoVector4>& seeds);
    void setUpVector(const mivoVector4& up) { m_up = up; }
    void setIterations(int32_t iterations) { m_iterations = iterations; }
    void setBuffers(const mivoRibbonBuffers& buffers) { m_buffers = buffers; }
    void setRibbonRoll(float roll) { m_roll = roll; }
    // One step of every ribbon, in seed order.
    void step(float dt);

    mivoSpringRibbon& springRibbon(size_t i) { return *m_springs[i]; }
    mivoTrailRibbon& trailRibbon(size_t i) { return *m_trails[i]; }

private:
    int32_t m_type;
    std::vector<std::unique_ptr<mivoSpringRibbon>> m_springs;
    std::vector<std::unique_ptr<mivoTrailRibbon>> m_trails;
    float m_roll = 0.0f;
    std::vector<mivoVector4> m_seeds;
    mivoVector4 m_up{0.0f, 1.0f, 0.0f, 0.0f};
    mivoRibbonBuffers m_buffers;
    int32_t m_iterations = 1;
    int32_t m_rails;
    const std::vector<mivoAttractor>* m_attractors;
    std::vector<float> m_sin;
    std::vector<float> m_cos;
};
