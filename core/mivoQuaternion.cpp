/*
 * Turns a quaternion of any length into a rotation matrix, scaling it to unit length first because
 * the matrix terms hold only there.
 */
#include "core/mivoQuaternion.h"

#include "core/mivoMatrix.h"

#include <cmath>

const mivoQuaternion mivoQuaternion::identity;

mivoQuaternion mivoQuaternion::normalized() const
{
    const float len = std::sqrt(x * x + y * y + z * z + w * w);
    if (len <= 0.0f)
        return identity;
    const float inv = 1.0f / len;
    return {x * inv, y * inv, z * inv, w * inv};
}

mivoMatrix mivoQuaternion::toMatrix() const
{
    const mivoQuaternion q = normalized();
    const float x = q.x;
    const float y = q.y;
    const float z = q.z;
    const float w = q.w;

    mivoMatrix out;
    // A quarter turn about z (z = w = 0.7071) gives m[0] = 0, m[1] = 1 and m[4] = -1, taking row
    // vector x to y.
    out.m[0] = 1.0f - 2.0f * y * y - 2.0f * z * z;
    out.m[1] = 2.0f * x * y + 2.0f * z * w;
    out.m[2] = 2.0f * x * z - 2.0f * y * w;
    out.m[4] = 2.0f * x * y - 2.0f * z * w;
    out.m[5] = 1.0f - 2.0f * x * x - 2.0f * z * z;
    out.m[6] = 2.0f * y * z + 2.0f * x * w;
    out.m[8] = 2.0f * x * z + 2.0f * y * w;
    out.m[9] = 2.0f * y * z - 2.0f * x * w;
    out.m[10] = 1.0f - 2.0f * x * x - 2.0f * y * y;
    return out;
}
