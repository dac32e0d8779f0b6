#pragma once

#include "core/mivoVector4.h"

#include <cstdint>

// A field source as consumers and worker kernels see it: six 32-bit words.
struct mivoMetaObjectRecord
{
    float x, y, z;
    float strength;
    float cutOff;
    int32_t kind; // 0 metaball; kernels sum only kind 0
};
static_assert(sizeof(mivoMetaObjectRecord) == 24);

// A point source of a scalar field, placed in a scene by a metaobject node.
class mivoMetaObject
{
public:
    virtual ~mivoMetaObject() = default;

    // (x, y, z, 1).
    virtual mivoVector4 centre() const = 0;
    // The field's value at a point.
    virtual float value(const mivoVector4& point) const = 0;
    // Adds the source's share of the outward normal at the point to the
    // accumulator's x, y, z.
    virtual void accumulateGradient(const mivoVector4& point, mivoVector4& accumulator, float unused) const = 0;
    virtual mivoMetaObjectRecord parameters() const = 0;
};

// A centre and a strength whose field falls off with the squared distance:
// strength / |centre - p|^2, infinite at the centre itself. The cut-off is
// only carried in the record.
class mivoMetaball : public mivoMetaObject
{
public:
    mivoMetaball() = default;
    mivoMetaball(const mivoVector4& centre, float strength)
        : m_x(centre.x), m_y(centre.y), m_z(centre.z), m_strength(strength)
    {
    }

    mivoVector4 centre() const override { return {m_x, m_y, m_z, 1.0f}; }
    float value(const mivoVector4& point) const override;
    // k (p - centre) with k = 2 strength / r^4: the field's negative gradient.
    void accumulateGradient(const mivoVector4& point, mivoVector4& accumulator, float unused) const override;
    mivoMetaObjectRecord parameters() const override { return {m_x, m_y, m_z, m_strength, m_cutOff, 0}; }

    void set(const mivoVector4& centre, float strength, float cutOff)
    {
        m_x = centre.x;
        m_y = centre.y;
        m_z = centre.z;
        m_strength = strength;
        m_cutOff = cutOff;
    }

private:
    float m_x = 0.0f;
    float m_y = 0.0f;
    float m_z = 0.0f;
    float m_strength = 1.0f;
    float m_cutOff = 0.0f;
};
