/*
 * Tests volumes against one plane at a time, so a box or sphere beyond a corner of the frustum,
 * yet not wholly behind any single plane, is not reported as outside.
 */
#include "core/mivoFrustum.h"

#include "core/mivoBoundingBox.h"

int mivoFrustum::classifyBox(const mivoBoundingBox& box) const
{
    if (!box.bounded)
        return kPartlyInside;
    if (!box.nonEmpty)
        return kOutside;

    bool partly = false;
    for (const mivoVector4& plane : planes)
    {
        int behind = 0;
        for (const mivoVector4& corner : box.corners)
        {
            if (distance(plane, corner) < 0.0f)
                ++behind;
        }
        if (behind == 8)
            return kOutside;
        if (behind > 0)
            partly = true;
    }
    return partly ? kPartlyInside : kInside;
}

int mivoFrustum::intersectsSphere(const mivoVector4& centre, float radius) const
{
    for (const mivoVector4& plane : planes)
    {
        // Comparing with the radius presumes planes of unit normal. For radius 2, a distance of -2
        // still passes and -2.5 does not.
        if (distance(plane, centre) < -radius)
            return 0;
    }
    return 1;
}
