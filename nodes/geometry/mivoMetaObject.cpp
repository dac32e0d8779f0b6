/*
 * Evaluates an inverse-square point field and adds its outward gradient to a caller's running sum.
 */
#include "nodes/geometry/mivoMetaObject.h"

float mivoMetaball::value(const mivoVector4& point) const
{
    const float dx = m_x - point.x;
    const float dy = m_y - point.y;
    const float dz = m_z - point.z;
    return m_strength / (dx * dx + dy * dy + dz * dz);
}

void mivoMetaball::accumulateGradient(const mivoVector4& point, mivoVector4& accumulator, float) const
{
    const float dx = point.x - m_x;
    const float dy = point.y - m_y;
    const float dz = point.z - m_z;
    const float r2 = dx * dx + dy * dy + dz * dz;
    // With strength 1 at distance 2, r2 is 4 and k is 0.125, so the added vector has length 0.25.
    const float k = 2.0f * m_strength / (r2 * r2);
    accumulator.x += k * dx;
    accumulator.y += k * dy;
    accumulator.z += k * dz;
}
