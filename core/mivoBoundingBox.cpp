/*
 * Refits a box by seeding min and max from opposite corners, widening them over eight corners and
 * laying all eight out again in the fixed order.
 */
#include "core/mivoBoundingBox.h"

#include "core/mivoMatrix.h"

namespace
{
// Widens [min, max] in x, y and z to hold each corner; w never takes part.
void foldCorners(const mivoVector4 (&corners)[8], mivoVector4& min, mivoVector4& max)
{
    for (const mivoVector4& p : corners)
    {
        if (p.x < min.x)
            min.x = p.x;
        if (p.x > max.x)
            max.x = p.x;
        if (p.y < min.y)
            min.y = p.y;
        if (p.y > max.y)
            max.y = p.y;
        if (p.z < min.z)
            min.z = p.z;
        if (p.z > max.z)
            max.z = p.z;
    }
}
} // namespace

mivoBoundingBox::mivoBoundingBox(const mivoVector4& min, const mivoVector4& max)
    : corners{min,
              {min.x, min.y, max.z, 1.0f},
              {max.x, min.y, max.z, 1.0f},
              {max.x, min.y, min.z, 1.0f},
              {min.x, max.y, min.z, 1.0f},
              {min.x, max.y, max.z, 1.0f},
              max,
              {max.x, max.y, min.z, 1.0f}}
{
}

mivoBoundingBox mivoBoundingBox::transformed(const mivoMatrix& M) const
{
    mivoBoundingBox out(*this);
    for (mivoVector4& corner : out.corners)
        corner = M.transformVector(corner);
    return out;
}

void mivoBoundingBox::makeAxisAligned()
{
    // After a rotation or mirroring corner 0 need not be the smallest, but folding all eight
    // corners corrects any seed: x of 2 in corner 0 and -1 in corner 6 ends as min -1, max 2. The
    // seeds still supply w.
    mivoVector4 min = corners[0];
    mivoVector4 max = corners[6];
    foldCorners(corners, min, max);
    *this = mivoBoundingBox(min, max);
}

void mivoBoundingBox::merge(const mivoBoundingBox& other)
{
    // Copies, since the assignment below overwrites the corners. With x from 0 to 1 here and -2 to
    // 0.5 in the other box, the result spans -2 to 1.
    mivoVector4 min = corners[0];
    mivoVector4 max = corners[6];
    foldCorners(other.corners, min, max);
    *this = mivoBoundingBox(min, max);
}
