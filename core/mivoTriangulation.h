#pragma once

#include "core/mivoStatus.h"
#include "core/mivoVector4.h"

#include <vector>

// The size of the index array triangulate() fills: 3(n - 2), 0 below 3.
int triangulatedIndexCount(int n);

// Ear-clipping triangulation of a simple planar polygon in 3D. The polygon is
// projected onto the coordinate plane its normal faces most; the triangles
// keep the polygon's own winding, whichever way it faces.
class mivoTriangulation
{
public:
    // One ring record per vertex still to be clipped.
    struct RingVertex
    {
        float u;
        float v;
        int next;
        int prev;
    };
    using Ring = std::vector<RingVertex>;

    // Writes triangulatedIndexCount(n) indices, three per triangle. Fails for
    // fewer than 3 vertices and for a polygon in which no ear is left to clip
    // (one that crosses itself, or whose vertices lie on one line), after a
    // full pass round the ring without one.
    static mivoStatus triangulate(int* indices, const mivoVector4* positions, int n);

    // The polygon's unit normal by Newell's method ((0, 0, 0, 1) without area).
    static mivoVector4 NewellNormal(int n, const mivoVector4* positions);

    // True when k, j, i turn counter-clockwise in the projection plane.
    static bool triangleCCW(int i, int j, const Ring& ring, int k);

    // True when no concave vertex lies inside the triangle prev(j), j, next(j)
    // or on its edges.
    static bool isEar(const Ring& ring, int j);
};
