#pragma once

#include "core/mivoVector4.h"

class mivoBoundingBox;

// A viewing volume of six planes (a, b, c, d). A point p is on a plane's inner
// side when a·p.x + b·p.y + c·p.z + d >= 0, and inside the volume when it is on
// the inner side of all six. A frustum of zero planes contains everything.
class mivoFrustum
{
public:
    static constexpr int kOutside = 0;
    static constexpr int kInside = 1;
    static constexpr int kPartlyInside = 2;

    mivoVector4 planes[6];

    constexpr mivoFrustum()
        : planes{{0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f},
                 {0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}}
    {
    }

    // kOutside, kInside or kPartlyInside. An unbounded box is always partly
    // inside, an empty one always outside; a distance of exactly 0 is inside.
    int classifyBox(const mivoBoundingBox& box) const;

    // 0 when the centre lies more than radius behind any plane, else 1.
    int intersectsSphere(const mivoVector4& centre, float radius) const;

    // Signed distance of p from plane (p's w is ignored).
    static float distance(const mivoVector4& plane, const mivoVector4& p)
    {
        return plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.w;
    }
};
