/*
 * Moves point masses under the pull of attractors taken from scene metaobjects.
 * mivoBuildAttractors fills the attractor list, applyTo adds one pull to a point's force, and step
 * turns the summed force into motion. Nothing here clears the force, so a caller that wants fresh
 * forces for a step has to reset it first.
 */
#include "nodes/geometry/mivoHeavyPoint.h"

#include "graph/mivoAttributeHandle.h"
#include "graph/mivoDependencyNode.h"
#include "nodes/geometry/mivoMetaObject.h"
#include "nodes/geometry/mivoMetaObjectNode.h"

mivoHeavyPoint::mivoHeavyPoint(const mivoVector4& position, const mivoVector4& velocity, const mivoVector4& force,
                               float mass)
    : position(position), velocity(velocity), force(force)
{
    // Clamping comes before the inverse and keeps it finite: a mass of 0 becomes 0.001, with an
    // inverse of 1000.
    this->mass = mass < 0.001f ? 0.001f : mass;
    inverseMass = 1.0f / this->mass;
}

void mivoHeavyPoint::step(float dt)
{
    const float scale = inverseMass * dt;
    velocity.x += force.x * scale;
    velocity.y += force.y * scale;
    velocity.z += force.z * scale;
    // Uses the velocity just updated: from rest, with force 2, mass 1 and dt 0.5, the velocity
    // becomes 1 and the position moves by 0.5.
    position.x += velocity.x * dt;
    position.y += velocity.y * dt;
    position.z += velocity.z * dt;
}

void mivoAttractor::set(const mivoVector4& at, float strength, float radius)
{
    position.set(at.x, at.y, at.z, 1.0f);
    mass = strength * 1000000.0f;
    cutOff = radius;
}

void mivoAttractor::applyTo(mivoHeavyPoint& point) const
{
    const float dx = position.x - point.position.x;
    const float dy = position.y - point.position.y;
    const float dz = position.z - point.position.z;
    const float r = std::sqrt(dx * dx + dy * dy + dz * dz);
    // The negated form also refuses a NaN distance. With a cut-off of 0 it stops coincident points
    // before the division by r * r.
    if (!(r > cutOff))
        return;
    // d is left unnormalised: the magnitude falls off as 1 / r.
    const float scale = mass * point.mass / (r * r);
    point.force.x += dx * scale;
    point.force.y += dy * scale;
    point.force.z += dz * scale;
}

void mivoBuildAttractors(mivoAttributeHandle plug, float massFactor, std::vector<mivoAttractor>& attractors,
                         bool& found)
{
    found = false;
    const mivoAttributeHandle source = plug.isNull() ? mivoAttributeHandle() : plug.source();
    if (source.isNull() || source.node() == nullptr)
        return;
    std::vector<mivoDependencyNode*> members;
    mivoStatus status;
    source.node()->members(status, members);
    if (members.empty())
        return;
    // Set before the metaobjects are collected, so a set that has members but no metaobjects
    // reports true and leaves an empty list.
    found = true;
    std::vector<mivoMetaObject*> list;
    collectSceneMetaObjects(plug, list);
    attractors.resize(list.size());
    for (size_t i = 0; i < list.size(); ++i)
    {
        const mivoMetaObjectRecord r = list[i]->parameters();
        attractors[i].set(mivoVector4(r.x, r.y, r.z, 1.0f), r.strength * massFactor, r.cutOff);
    }
}
