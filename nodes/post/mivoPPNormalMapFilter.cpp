/*
 * Builds the Sobel kernel from constant tables of pixel offsets and weights. Element 0 carries a
 * single value derived from the picture size, and the table taps follow it.
 */
#include "nodes/post/mivoPPNormalMapFilter.h"

#include <algorithm>

namespace
{
// Pixel offset x, y and the weights gx, gy of the taps after element 0.
struct Tap
{
    float ox, oy, gx, gy;
};

// The centre pixel has zero weight in both directions and is left out. Both weight columns sum to
// 0, so a flat area gives no gradient.
constexpr Tap kTaps3x3[8] = {
    {-1, -1, -1, 1}, {0, -1, 0, 2},   {1, -1, 1, 1}, {-1, 0, -2, 0},
    {1, 0, 2, 0},    {-1, 1, -1, -1}, {0, 1, 0, -2}, {1, 1, 1, -1},
};

constexpr Tap kTaps5x5[24] = {
    {-2, -2, 1, 1}, {-1, -2, 2, 4}, {0, -2, 0, 6},  {1, -2, -2, 4}, {2, -2, -1, 1}, {-2, -1, 4, 2},
    {-1, -1, 8, 8}, {0, -1, 0, 12}, {1, -1, -8, 8}, {2, -1, -4, 2}, {-2, 0, 6, 0},  {-1, 0, 12, 0},
    {1, 0, -12, 0}, {2, 0, -6, 0},  {-2, 1, 4, -2}, {-1, 1, 8, -8}, {0, 1, 0, -12}, {1, 1, -8, -8},
    {2, 1, -4, -2}, {-2, 2, 1, -1}, {-1, 2, 2, -4}, {0, 2, 0, -6},  {1, 2, -2, -4}, {2, 2, -1, -1},
};
} // namespace

mivoPPNormalMapFilter::mivoPPNormalMapFilter(mivoDependencyNode* owner, int32_t index, const std::string& fileName,
                                             int32_t type)
    : mivoPPEffect(owner, index, fileName), m_type(type)
{
    // One leading element plus 24 or 8 taps; computeKernel relies on these counts to stay inside
    // the tables.
    allocateKernel(type == kFiveByFive ? 25 : 9, 4);
}

void mivoPPNormalMapFilter::computeKernel(mivoStatus& status)
{
    const std::array<float, 3> p = parameters();
    // A zero picture size gives inf or NaN, as the divisions say.
    float* first = element(0);
    // A 1024 x 512 picture gives 6144 / 1024 = 6.
    first[0] = 6144.0f / std::max(p[0], p[1]);
    first[1] = first[2] = first[3] = 0.0f;
    const Tap* taps = m_type == kFiveByFive ? kTaps5x5 : kTaps3x3;
    for (int32_t i = 1; i < m_kernelCount; ++i)
    {
        // Shifted by one because element 0 is not a tap.
        const Tap& tap = taps[i - 1];
        float* out = element(i);
        out[0] = tap.ox / p[0];
        out[1] = tap.oy / p[1];
        out[2] = tap.gx * p[2];
        out[3] = tap.gy * p[2];
    }
    status.set(mivoStatus::kSuccess);
}
