/*
 * Inverts, decomposes and builds 4 x 4 transforms for row vectors. The translate, scale and rotate
 * builders each fill a fresh identity matrix and append it with postMultiply, so calls take effect
 * on a point in the order they are made, whereas the two projections overwrite the matrix.
 * getRotation, getScale and orthonormalized share one Gram-Schmidt helper, so their results
 * describe the same axes.
 */
#include "core/mivoMatrix.h"

#include "core/mivoFloatMath.h"
#include "core/mivoFrustum.h"
#include "core/mivoLog.h"

#include <cmath>
#include <utility>

// The constexpr constructor makes this a constant initialisation, so initialisers of other static
// objects may already use it.
const mivoMatrix mivoMatrix::identity;

namespace
{
// Pivots and diagonals this close to zero are left alone by the inversion.
constexpr double kPivotEpsilon = 1e-15;

// A not-a-number fails both comparisons and so counts as unusable.
bool usablePivot(float v)
{
    return v > kPivotEpsilon || v < -kPivotEpsilon;
}

// Row r of a loses factor times row s of a.
void subtractRow(float* a, int r, int s, float factor)
{
    for (int k = 0; k < 4; ++k)
        a[4 * r + k] -= factor * a[4 * s + k];
}

// Rows 0 to 2 made orthonormal in order: X from row 0, Y from row 1 less its
// X part, Z from row 2 less its X and then its Y part. lengths receive the
// lengths before each normalisation; a zero length leaves its axis unchanged.
void orthonormalAxes(const mivoMatrix& matrix, mivoVector4 axes[3], float lengths[3])
{
    mivoVector4& X = axes[0];
    mivoVector4& Y = axes[1];
    mivoVector4& Z = axes[2];
    const mivoVector4 row0 = matrix.row(0);
    const mivoVector4 row1 = matrix.row(1);
    const mivoVector4 row2 = matrix.row(2);

    X.set(row0.x, row0.y, row0.z, 1.0f);
    lengths[0] = X.length();
    X.normalize();

    // X has unit length by now, so the dot product is the length of row 1's part along X. Rows (2,
    // 0, 0) and (3, 4, 0) give X = (1, 0, 0), a dot product of 3 and Y = (0, 4, 0) with length 4
    // before it is normalised.
    Y = row1 - X * row1.dot(X);
    lengths[1] = Y.length();
    Y.normalize();

    Z = row2 - X * row2.dot(X);
    Z = Z - Y * Z.dot(Y);
    lengths[2] = Z.length();
    Z.normalize();
}

float cosine(float angle)
{
    return static_cast<float>(std::cos(static_cast<double>(angle)));
}

float sine(float angle)
{
    return static_cast<float>(std::sin(static_cast<double>(angle)));
}
} // namespace

mivoMatrix mivoMatrix::transposed() const
{
    mivoMatrix out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.m[4 * r + c] = m[4 * c + r];
    return out;
}

void mivoMatrix::invert()
{
    // Starts as the identity. Each row operation done on m is repeated here, so once m is reduced
    // to the identity this holds the inverse.
    mivoMatrix augmented;
    float* a = augmented.m;

    // Forward elimination below each pivot.
    for (int c = 0; c < 4; ++c)
    {
        int pivotRow = c;
        // Squares are compared so that the sign of a candidate does not matter. The largest pivot
        // keeps the factors below at 1 or less in size, which limits rounding error.
        float largest = m[4 * c + c] * m[4 * c + c];
        for (int r = c + 1; r < 4; ++r)
        {
            const float square = m[4 * r + c] * m[4 * r + c];
            if (square > largest)
            {
                largest = square;
                pivotRow = r;
            }
        }
        if (pivotRow != c)
        {
            for (int k = 0; k < 4; ++k)
            {
                std::swap(m[4 * pivotRow + k], m[4 * c + k]);
                std::swap(a[4 * pivotRow + k], a[4 * c + k]);
            }
        }

        const float pivot = m[4 * c + c];
        if (!usablePivot(pivot))
            continue;
        for (int r = c + 1; r < 4; ++r)
        {
            const float factor = m[4 * r + c] / pivot;
            subtractRow(m, r, c, factor);
            subtractRow(a, r, c, factor);
            m[4 * r + c] = 0.0f;
        }
    }

    // Unit diagonal.
    for (int r = 0; r < 4; ++r)
    {
        // Copied first, because the loop below also divides the diagonal element itself and would
        // otherwise go on with a changed divisor.
        const float diagonal = m[4 * r + r];
        if (!usablePivot(diagonal))
            continue;
        for (int k = 0; k < 4; ++k)
        {
            m[4 * r + k] /= diagonal;
            a[4 * r + k] /= diagonal;
        }
        m[4 * r + r] = 1.0f;
    }

    // Back-substitution above the diagonal.
    for (int i = 0; i < 3; ++i)
    {
        // j must ascend. Clearing column 1 of row 0 brings in row 1's entries from columns 2 and
        // 3, and the rounds for j = 2 and j = 3 then remove them, reading their factor afresh.
        for (int j = i + 1; j < 4; ++j)
        {
            const float factor = m[4 * i + j];
            subtractRow(m, i, j, factor);
            subtractRow(a, i, j, factor);
            m[4 * i + j] = 0.0f;
        }
    }

    *this = augmented;
}

mivoMatrix mivoMatrix::inverse() const
{
    mivoMatrix out = *this;
    out.invert();
    return out;
}

mivoFrustum mivoMatrix::transformFrustum(const mivoFrustum& f) const
{
    mivoFrustum out;
    for (int i = 0; i < 6; ++i)
        out.planes[i] = transformVector(f.planes[i]);
    return out;
}

mivoMatrix mivoMatrix::orthonormalized() const
{
    mivoVector4 axes[3];
    float lengths[3];
    orthonormalAxes(*this, axes, lengths);

    // Starts as the identity, which supplies row 3 and the fourth column, as the loop writes
    // neither.
    mivoMatrix out;
    for (int i = 0; i < 3; ++i)
    {
        out.m[4 * i] = axes[i].x;
        out.m[4 * i + 1] = axes[i].y;
        out.m[4 * i + 2] = axes[i].z;
    }
    return out;
}

void mivoMatrix::getRotation(mivoVector4& angles, int rotationOrder) const
{
    if (rotationOrder != 0)
    {
        logError("retrieving rotation for different rotation order currently not supported");
        return;
    }

    mivoVector4 axes[3];
    float lengths[3];
    orthonormalAxes(*this, axes, lengths);
    mivoVector4& X = axes[0];
    mivoVector4& Y = axes[1];
    mivoVector4& Z = axes[2];
    // A negative triple product means mirrored axes, which no rotation can produce. Negating all
    // three flips the handedness, and getScale puts the same sign into the scale, so scale and
    // angles still belong together.
    if (X.dot(Y.cross(Z)) < 0.0f)
    {
        X *= -1.0f;
        Y *= -1.0f;
        Z *= -1.0f;
    }

    // M = Rx · Ry · Rz: row 0 is (cos y cos z, cos y sin z, -sin y).
    angles.x = floatAtan2(Y.z, Z.z);
    // The z elements of rows 1 and 2 are sin x cos y and cos x cos y. Their common factor cos y is
    // not negative for an angle from an arcsine, so it cancels in the arctangent for x, and
    // likewise for z.
    angles.y = floatAsin(-X.z);
    angles.z = floatAtan2(X.y, X.x);
}

void mivoMatrix::getScale(mivoVector4& scale) const
{
    mivoVector4 axes[3];
    float lengths[3];
    orthonormalAxes(*this, axes, lengths);
    const float sign = axes[0].dot(axes[1].cross(axes[2])) < 0.0f ? -1.0f : 1.0f;
    // A mirrored matrix with axis lengths 2, 3 and 4 gives (-2, -3, -4), whichever axis was
    // mirrored.
    scale.x = sign * lengths[0];
    scale.y = sign * lengths[1];
    scale.z = sign * lengths[2];
}

bool mivoMatrix::differs(const mivoMatrix& other) const
{
    for (int i = 0; i < 16; ++i)
    {
        if (m[i] != other.m[i])
            return true;
    }
    return false;
}

void mivoMatrix::translate(float x, float y, float z)
{
    mivoMatrix t;
    t.m[12] = x;
    t.m[13] = y;
    t.m[14] = z;
    // Appended on the right, the offset is not affected by what M did before: after scale(2, 2,
    // 2), translate(3, 0, 0) takes x = 1 to 1 · 2 + 3 = 5.
    postMultiply(t);
}

void mivoMatrix::scale(float x, float y, float z)
{
    mivoMatrix s;
    s.m[0] = x;
    s.m[5] = y;
    s.m[10] = z;
    postMultiply(s);
}

// The angle is in radians, as std::cos takes it. A positive one turns the y axis towards z;
// rotateY turns z towards x and rotateZ turns x towards y.
void mivoMatrix::rotateX(float angle)
{
    const float c = cosine(angle);
    const float s = sine(angle);
    mivoMatrix r;
    r.m[5] = c;
    r.m[6] = s;
    r.m[9] = -s;
    r.m[10] = c;
    postMultiply(r);
}

void mivoMatrix::rotateY(float angle)
{
    const float c = cosine(angle);
    const float s = sine(angle);
    mivoMatrix r;
    r.m[0] = c;
    r.m[2] = -s;
    r.m[8] = s;
    r.m[10] = c;
    postMultiply(r);
}

void mivoMatrix::rotateZ(float angle)
{
    const float c = cosine(angle);
    const float s = sine(angle);
    mivoMatrix r;
    r.m[0] = c;
    r.m[1] = s;
    r.m[4] = -s;
    r.m[5] = c;
    postMultiply(r);
}

void mivoMatrix::rotate(float angle, float x, float y, float z)
{
    // The formula below holds for a unit axis only, hence the division by the length.
    const float inv = 1.0f / std::sqrt(x * x + y * y + z * z);
    x *= inv;
    y *= inv;
    z *= inv;
    const float c = cosine(angle);
    const float s = sine(angle);
    const float t = 1.0f - c;

    mivoMatrix r;
    // The same as t * x * x + c. For the axis (0, 0, 1) the elements become those of rotateZ: m[0]
    // = c, m[1] = s, m[4] = -s and m[10] = 1.
    r.m[0] = c * (1.0f - x * x) + x * x;
    r.m[1] = t * x * y + s * z;
    r.m[2] = t * x * z - s * y;
    r.m[4] = t * x * y - s * z;
    r.m[5] = c * (1.0f - y * y) + y * y;
    r.m[6] = t * y * z + s * x;
    r.m[8] = t * x * z + s * y;
    r.m[9] = t * y * z - s * x;
    r.m[10] = c * (1.0f - z * z) + z * z;
    postMultiply(r);
}

// The opposite bounds of each pair must differ, as their differences are divisors. m[11] makes the
// resulting w equal to -z, so the later division by w shrinks distant things. With n = 1 and f =
// 3, m[10] is -2 and m[14] is -3: z = -1 gives -1 / 1 = -1 and z = -3 gives 3 / 3 = 1.
void mivoMatrix::setFrustum(float l, float r, float b, float t, float n, float f)
{
    for (float& e : m)
        e = 0.0f;
    m[0] = 2.0f * n / (r - l);
    m[5] = 2.0f * n / (t - b);
    m[8] = (r + l) / (r - l);
    m[9] = (t + b) / (t - b);
    m[10] = -(f + n) / (f - n);
    m[11] = -1.0f;
    m[14] = -2.0f * f * n / (f - n);
}

// Each pair of bounds must differ here too. With l = 0 and r = 800, m[0] is 0.0025 and m[12] is
// -1, so x = 400 lands on 0 and x = 800 on 1. w stays 1 for points.
void mivoMatrix::setOrtho(float l, float r, float b, float t, float n, float f)
{
    for (float& e : m)
        e = 0.0f;
    m[0] = 2.0f / (r - l);
    m[5] = 2.0f / (t - b);
    m[10] = -2.0f / (f - n);
    m[12] = -(r + l) / (r - l);
    m[13] = -(t + b) / (t - b);
    m[14] = -(f + n) / (f - n);
    m[15] = 1.0f;
}
