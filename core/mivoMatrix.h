#pragma once

#include "core/mivoVector4.h"

class mivoFrustum;

// A 4 x 4 float matrix stored row by row, used with row vectors: v' = v · M.
// Rows 0 to 2 hold the images of the x, y and z axes and row 3 the
// translation (m[12], m[13], m[14]), so the 16 floats are exactly the
// column-major array OpenGL expects for the same transform. Builders append
// on the right (M := M · X): X acts after what M already does.
class mivoMatrix
{
public:
    float m[16];

    constexpr mivoMatrix()
        : m{1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f}
    {
    }

    static const mivoMatrix identity;

    void assign(const mivoMatrix& other) { *this = other; }

    // M · r; each element's sum starts from 0 and runs in column order.
    mivoMatrix multiply(const mivoMatrix& r) const
    {
        mivoMatrix out;
        for (int row = 0; row < 4; ++row)
        {
            const float* a = m + 4 * row;
            for (int col = 0; col < 4; ++col)
            {
                float sum = 0.0f;
                sum += a[0] * r.m[col];
                sum += a[1] * r.m[4 + col];
                sum += a[2] * r.m[8 + col];
                sum += a[3] * r.m[12 + col];
                out.m[4 * row + col] = sum;
            }
        }
        return out;
    }

    // M := M · r; r may be M itself.
    void postMultiply(const mivoMatrix& r) { *this = multiply(r); }

    mivoMatrix transposed() const;

    // Gauss-Jordan elimination with partial pivoting. A singular matrix is not
    // reported: eliminations whose pivot is within 1e-15 of zero are skipped.
    void invert();
    mivoMatrix inverse() const;

    // v · M over all four components; w is not divided out.
    mivoVector4 transformVector(const mivoVector4& v) const
    {
        return {column(v, 0), column(v, 1), column(v, 2), column(v, 3)};
    }

    // Each plane (a, b, c, d) times M as a row vector. To carry planes along
    // with a point transform P, call this on the transpose of P's inverse.
    mivoFrustum transformFrustum(const mivoFrustum& f) const;

    void setTranslation(const mivoVector4& t)
    {
        m[12] = t.x;
        m[13] = t.y;
        m[14] = t.z;
    }

    mivoVector4 row(int i) const { return {m[4 * i], m[4 * i + 1], m[4 * i + 2], m[4 * i + 3]}; }

    // Rows 0 to 2 made orthonormal in order (Gram-Schmidt), translation and
    // the fourth column those of the identity.
    mivoMatrix orthonormalized() const;

    // Euler angles of the rotation part into x, y, z of angles (w untouched).
    // Only order 0 (M = Rx · Ry · Rz) is supported; any other order is logged
    // and leaves angles as it was.
    void getRotation(mivoVector4& angles, int rotationOrder) const;

    // Per-axis scale: the length of row 0 and the lengths of rows 1 and 2
    // after orthogonalisation, all negated when the axes are left-handed.
    // w of scale is not written.
    void getScale(mivoVector4& scale) const;

    // True when any element compares unequal; a not-a-number always does.
    bool differs(const mivoMatrix& other) const;

    void translate(const mivoVector4& t) { translate(t.x, t.y, t.z); }
    void translate(float x, float y, float z);
    void scale(const mivoVector4& s) { scale(s.x, s.y, s.z); }
    void scale(float x, float y, float z);
    void rotateX(float angle);
    void rotateY(float angle);
    void rotateZ(float angle);
    // Rotation by angle about the axis (x, y, z), which must not be zero.
    void rotate(float angle, float x, float y, float z);

    // Replace M by the OpenGL perspective and orthographic projections.
    void setFrustum(float l, float r, float b, float t, float n, float f);
    void setOrtho(float l, float r, float b, float t, float n, float f);

private:
    // Element col of v · M, summed from 0 in the order x, y, z, w.
    float column(const mivoVector4& v, int col) const
    {
        float sum = 0.0f;
        sum += v.x * m[col];
        sum += v.y * m[4 + col];
        sum += v.z * m[8 + col];
        sum += v.w * m[12 + col];
        return sum;
    }
};

static_assert(sizeof(mivoMatrix) == 16 * sizeof(float));
