/*
 * Turns a picture region into quad corners and maps picture fractions into it, with both computing
 * the far edge as origin plus size.
 */
#include "nodes/post/mivoPictureRegion.h"

namespace mivoPictureRegion
{
void corners(const float region[4], float out[16])
{
    const float right = region[0] + region[2];
    const float top = region[1] + region[3];
    const float xs[4] = {region[0], right, right, region[0]};
    const float ys[4] = {region[1], region[1], top, top};
    for (int i = 0; i < 4; ++i)
    {
        out[4 * i] = xs[i];
        out[4 * i + 1] = ys[i];
        out[4 * i + 2] = 0.0f;
        out[4 * i + 3] = 1.0f;
    }
}

void toTexture(const float region[4], float& u, float& v)
{
    // A region with x 0.25 and width 0.5 takes u = 1 to 0.75.
    u = region[0] + u * region[2];
    v = region[1] + v * region[3];
}
} // namespace mivoPictureRegion
