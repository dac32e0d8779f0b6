#pragma once

#include <cmath>
#include <iosfwd>

// A point, direction, colour or plane (a, b, c, d) of four floats.
// Arithmetic works on x, y, z only: operations that return a new vector give
// it w = 1, operations that change the vector in place keep its w.
class mivoVector4
{
public:
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    constexpr mivoVector4() = default;
    constexpr mivoVector4(float x, float y, float z, float w) : x(x), y(y), z(z), w(w) {}

    void set(float newX, float newY, float newZ, float newW)
    {
        x = newX;
        y = newY;
        z = newZ;
        w = newW;
    }

    float length() const { return std::sqrt(x * x + y * y + z * z); }

    // A zero length (or one that is not a number) gives an unchanged copy.
    mivoVector4 normalized() const
    {
        const float len = length();
        if (!(len > 0.0f))
            return *this;
        const float inv = 1.0f / len;
        return {x * inv, y * inv, z * inv, w};
    }

    void normalize()
    {
        const float len = length();
        if (len > 0.0f)
            *this *= 1.0f / len;
    }

    // Scales all four components so that (a, b, c) has unit length, which
    // keeps the plane and makes its distances true distances.
    void normalizePlane()
    {
        const float len = length();
        if (len > 0.0f)
        {
            const float inv = 1.0f / len;
            x *= inv;
            y *= inv;
            z *= inv;
            w *= inv;
        }
    }

    // Indices past 3 reach a scratch float, never a component.
    float& operator[](unsigned i)
    {
        switch (i)
        {
        case 0:
            return x;
        case 1:
            return y;
        case 2:
            return z;
        case 3:
            return w;
        default:
            return scratch();
        }
    }
    float operator[](unsigned i) const { return const_cast<mivoVector4&>(*this)[i]; }

    mivoVector4 operator*(const float& s) const { return {x * s, y * s, z * s, 1.0f}; }
    mivoVector4& operator*=(const float& s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    mivoVector4 operator/(const float& s) const { return *this * (1.0f / s); }
    mivoVector4& operator/=(const float& s) { return *this *= 1.0f / s; }

    mivoVector4 operator+(const mivoVector4& o) const { return {x + o.x, y + o.y, z + o.z, 1.0f}; }
    mivoVector4& operator+=(const mivoVector4& o)
    {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    mivoVector4 operator-(const mivoVector4& o) const { return {x - o.x, y - o.y, z - o.z, 1.0f}; }
    mivoVector4& operator-=(const mivoVector4& o)
    {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }

    float dot(const mivoVector4& o) const { return x * o.x + y * o.y + z * o.z; }
    mivoVector4 cross(const mivoVector4& o) const
    {
        return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x, 1.0f};
    }

    // Componentwise over all four; b wins only when strictly greater (or
    // smaller), so a not-a-number in b never replaces a's component.
    void setMaximum(const mivoVector4& a, const mivoVector4& b)
    {
        x = b.x > a.x ? b.x : a.x;
        y = b.y > a.y ? b.y : a.y;
        z = b.z > a.z ? b.z : a.z;
        w = b.w > a.w ? b.w : a.w;
    }
    void setMinimum(const mivoVector4& a, const mivoVector4& b)
    {
        x = b.x < a.x ? b.x : a.x;
        y = b.y < a.y ? b.y : a.y;
        z = b.z < a.z ? b.z : a.z;
        w = b.w < a.w ? b.w : a.w;
    }

private:
    static float& scratch();
};

static_assert(sizeof(mivoVector4) == 4 * sizeof(float));

// Writes "x y z w" with the stream's float formatting and no line end.
void writeVector4(std::ostream& stream, const mivoVector4& v);
