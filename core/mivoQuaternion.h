#pragma once

class mivoMatrix;

// A rotation as a quaternion (x, y, z, w); (0, 0, 0, 1) is no rotation.
class mivoQuaternion
{
public:
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    constexpr mivoQuaternion() = default;
    constexpr mivoQuaternion(float x, float y, float z, float w) : x(x), y(y), z(z), w(w) {}

    static const mivoQuaternion identity;

    // Scaled to unit 4D length; a length of 0 gives the identity.
    mivoQuaternion normalized() const;

    // The rotation matrix of the normalised quaternion, for row vectors (the
    // transpose of the usual column-vector matrix).
    mivoMatrix toMatrix() const;
};
