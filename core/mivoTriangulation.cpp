#include "core/mivoTriangulation.h"

#include "core/mivoLog.h"

#include <cmath>
#include <string>

int triangulatedIndexCount(int n)
{
    return n < 3 ? 0 : 3 * (n - 2);
}

mivoVector4 mivoTriangulation::NewellNormal(int n, const mivoVector4* positions)
{
    mivoVector4 normal(0.0f, 0.0f, 0.0f, 1.0f);
    for (int i = 0; i < n; ++i)
    {
        const mivoVector4& p = positions[i == 0 ? n - 1 : i - 1];
        const mivoVector4& c = positions[i];
        normal.x += (p.y - c.y) * (c.z + p.z);
        normal.y += (p.z - c.z) * (c.x + p.x);
        normal.z += (p.x - c.x) * (c.y + p.y);
    }
    if (normal.length() < 0.00001f)
        logWarning("mivoTriangulation::NewellNormal: polygon normal corrupted\n");
    return normal.normalized();
}

namespace
{
// Below this, three points count as collinear.
constexpr float kDegenerate = 0.00001f;

// Twice the signed area of i, j, k in the projection plane, positive when
// k, j, i turn counter-clockwise.
float doubledArea(int i, int j, const mivoTriangulation::Ring& ring, int k)
{
    const mivoTriangulation::RingVertex& pi = ring[size_t(i)];
    const mivoTriangulation::RingVertex& pj = ring[size_t(j)];
    const mivoTriangulation::RingVertex& pk = ring[size_t(k)];
    return (pj.v - pi.v) * (pk.u - pi.u) - (pj.u - pi.u) * (pk.v - pi.v);
}

// The same, warning when the three points are collinear.
float orientation(int i, int j, const mivoTriangulation::Ring& ring, int k)
{
    const float c = doubledArea(i, j, ring, k);
    if (std::fabs(c) < kDegenerate)
        logWarning("mivoTriangulation::triangleCCW: degenerate triangle detected\n");
    return c;
}

bool samePoint(const mivoTriangulation::RingVertex& a, const mivoTriangulation::RingVertex& b)
{
    return a.u == b.u && a.v == b.v;
}

// Every vertex left in the ring, from j round, lies on one line with its neighbours.
bool ringIsCollinear(const mivoTriangulation::Ring& ring, int j)
{
    int a = j;
    do
    {
        const mivoTriangulation::RingVertex& vertex = ring[size_t(a)];
        if (std::fabs(doubledArea(vertex.next, a, ring, vertex.prev)) >= kDegenerate)
            return false;
        a = vertex.next;
    } while (a != j);
    return true;
}
} // namespace

bool mivoTriangulation::triangleCCW(int i, int j, const Ring& ring, int k)
{
    return orientation(i, j, ring, k) > 0.0f;
}

bool mivoTriangulation::isEar(const Ring& ring, int j)
{
    const int prev = ring[size_t(j)].prev;
    const int next = ring[size_t(j)].next;
    for (int a = ring[size_t(next)].next; a != prev; a = ring[size_t(a)].next)
    {
        if (triangleCCW(ring[size_t(a)].next, a, ring, ring[size_t(a)].prev))
            continue;
        // A concave vertex on the triangle's edge (up to rounding) blocks it
        // too: the cut from prev to next would run through it.
        const RingVertex& p = ring[size_t(a)];
        if (samePoint(p, ring[size_t(prev)]) || samePoint(p, ring[size_t(j)]) || samePoint(p, ring[size_t(next)]))
            continue;
        if (orientation(j, prev, ring, a) > -kDegenerate && orientation(next, j, ring, a) > -kDegenerate &&
            orientation(prev, next, ring, a) > -kDegenerate)
            return false;
    }
    return true;
}

mivoStatus mivoTriangulation::triangulate(int* indices, const mivoVector4* positions, int n)
{
    if (n < 3)
        return mivoStatus(mivoStatus::kFailure);

    const mivoVector4 normal = NewellNormal(n, positions);
    const float ax = std::fabs(normal.x);
    const float ay = std::fabs(normal.y);
    const float az = std::fabs(normal.z);
    // The dropped axis and whether the polygon turns clockwise in the plane
    // that is left: a clockwise ring is mirrored (v negated) so that the
    // counter-clockwise ear tests hold, while the triangles keep the
    // polygon's own order.
    enum Plane
    {
        kYZ,
        kXY,
        kXZ
    } plane;
    bool clockwise;
    if (ax > ay)
    {
        plane = az < ax ? kYZ : kXY;
        clockwise = plane == kYZ ? normal.x < 0.0f : normal.z < 0.0f;
    }
    else
    {
        plane = az < ay ? kXZ : kXY;
        clockwise = plane == kXZ ? normal.y > 0.0f : normal.z < 0.0f;
    }
    const float mirror = clockwise ? -1.0f : 1.0f;

    Ring ring(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
    {
        const mivoVector4& p = positions[i];
        RingVertex& r = ring[size_t(i)];
        r.u = plane == kYZ ? p.y : p.x;
        r.v = mirror * (plane == kXY ? p.y : p.z);
        r.next = (i + 1) % n;
        r.prev = (i + n - 1) % n;
    }

    int j = 0;
    int written = 0;
    int remaining = n;
    int stepsWithoutClip = 0;
    while (written < n - 3)
    {
        RingVertex& vertex = ring[size_t(j)];
        if (triangleCCW(vertex.next, j, ring, vertex.prev) && isEar(ring, j))
        {
            indices[3 * written + 0] = vertex.prev;
            indices[3 * written + 1] = j;
            indices[3 * written + 2] = vertex.next;
            ++written;
            ring[size_t(vertex.prev)].next = vertex.next;
            ring[size_t(vertex.next)].prev = vertex.prev;
            --remaining;
            stepsWithoutClip = 0;
            j = vertex.prev;
            continue;
        }
        if (++stepsWithoutClip >= remaining)
        {
            logError("mivoTriangulation::triangulate: no ear left to clip among " + std::to_string(remaining) +
                     (ringIsCollinear(ring, j) ? " vertices; they lie on one line"
                                               : " vertices; the polygon crosses itself"));
            return mivoStatus(mivoStatus::kFailure);
        }
        j = vertex.next;
    }
    indices[3 * written + 0] = ring[size_t(j)].prev;
    indices[3 * written + 1] = j;
    indices[3 * written + 2] = ring[size_t(j)].next;
    return mivoStatus(mivoStatus::kSuccess);
}
