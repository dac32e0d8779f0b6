#pragma once

#include "core/mivoVector4.h"

#include <vector>

class mivoAttributeHandle;

// A point mass moved by explicit Euler steps. Only x, y and z of its vectors
// take part; the mass never goes below 0.001.
class mivoHeavyPoint
{
public:
    mivoHeavyPoint() = default;
    mivoHeavyPoint(const mivoVector4& position, const mivoVector4& velocity, const mivoVector4& force, float mass);

    // velocity += force · dt / mass, then position += velocity · dt.
    void step(float dt);

    mivoVector4 position{0.0f, 0.0f, 0.0f, 1.0f};
    mivoVector4 velocity{0.0f, 0.0f, 0.0f, 0.0f};
    mivoVector4 force{0.0f, 0.0f, 0.0f, 0.0f};
    float inverseMass = 1.0f;
    float mass = 1.0f;
};

// A point that pulls heavy points with a force of magnitude
// mass · point mass / distance, nothing within its cut-off radius.
class mivoAttractor
{
public:
    // The mass is strength · 1000000.
    void set(const mivoVector4& position, float strength, float cutOff);
    void applyTo(mivoHeavyPoint& point) const;

    mivoVector4 position{0.0f, 0.0f, 0.0f, 1.0f};
    float mass = 0.0f;
    float cutOff = 0.0f;
};

// Fills the attractors from the metaobjects of the object set feeding `plug`
// (its members and the metaobject nodes below them), each strength times
// `massFactor`; existing attractors are set in place when the count stays.
// `found` is false, and the attractors are left alone, when the plug has no
// connection or the set no member.
void mivoBuildAttractors(mivoAttributeHandle plug, float massFactor, std::vector<mivoAttractor>& attractors,
                         bool& found);
