#pragma once

#include "core/mivoVector4.h"

#include <cstdint>

class mivoMatrix;

// A bounding volume of eight corners. A box built from (min, max) keeps its
// corners in this order, on which getMinMax and the rebuilding rely:
//   0 (min, min, min) = min with its w   4 (min, max, min)
//   1 (min, min, max)                    5 (min, max, max)
//   2 (max, min, max)                    6 (max, max, max) = max with its w
//   3 (max, min, min)                    7 (max, max, min)
// The other corners carry w = 1. A transformed box need not be axis-aligned.
class mivoBoundingBox
{
public:
    // 0: no known limits, every frustum test answers "partly visible".
    uint8_t bounded = 1;
    // 0: nothing inside, never visible.
    uint8_t nonEmpty = 1;
    mivoVector4 corners[8];

    mivoBoundingBox() = default;
    mivoBoundingBox(const mivoVector4& min, const mivoVector4& max);

    // Corners 0 and 6; meaningful for an axis-aligned box.
    void getMinMax(mivoVector4& min, mivoVector4& max) const
    {
        min = corners[0];
        max = corners[6];
    }

    // Every corner times M over all four components; flags copied.
    mivoBoundingBox transformed(const mivoMatrix& M) const;

    // Rebuilds the box around its own eight corners; both flags become 1.
    void makeAxisAligned();

    // Rebuilds the box around its corners 0 and 6 (so it must be axis-aligned)
    // and the other box's eight corners; both flags become 1 whatever either
    // box's flags were, so callers check the flags themselves.
    void merge(const mivoBoundingBox& other);
};
