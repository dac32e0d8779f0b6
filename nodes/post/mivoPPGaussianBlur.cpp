/*
 * Computes the offsets and weights of the Gaussian passes. The type chosen at construction fixes
 * both the number of taps and which of the two routines fills them, so the allocated count and the
 * loop bounds must stay in step.
 */
#include "nodes/post/mivoPPGaussianBlur.h"

#include <cmath>

namespace
{
// sqrt(2 pi) as a 32-bit float.
constexpr float kSqrtTwoPi = 2.5066282749176025f;
// Six taps on either side of the centre one.
constexpr int32_t kLineTaps = 13;
constexpr int32_t kSquareTaps = 9;
} // namespace

mivoPPGaussianBlur::mivoPPGaussianBlur(mivoDependencyNode* owner, int32_t index, const std::string& fileName,
                                       int32_t type)
    : mivoPPEffect(owner, index, fileName), m_type(type)
{
    allocateKernel(type == kSquare ? kSquareTaps : kLineTaps, 3);
}

void mivoPPGaussianBlur::computeKernel(mivoStatus& status)
{
    if (m_type == kSquare)
        computeSquare();
    else
        computeLine();
    status.set(mivoStatus::kSuccess);
}

void mivoPPGaussianBlur::computeLine()
{
    const std::array<float, 3> p = parameters();
    const float sigma = p[0];
    const float amplitude = p[1];
    // A zero deviation gives weights of inf or NaN, as the division says.
    const float norm = 1.0f / (sigma * kSqrtTwoPi);
    if (m_sizeFactor[0] > 1.0f)
        m_sizeFactor[0] = 1.0f;
    if (m_type == kVertical && m_sizeFactor[1] > 1.0f)
        m_sizeFactor[1] = 1.0f;
    for (int32_t i = 0; i < kLineTaps; ++i)
    {
        // Runs from -6 to 6, with the centre at i = 6.
        const float k = static_cast<float>(i - 6);
        const float e = -(k * k) / (sigma * 2.0f * sigma);
        const float g = static_cast<float>(std::exp(static_cast<double>(e)));
        float* out = element(i);
        // For sigma 2 and amplitude 1, norm is about 0.1995; at k = 2 the exponent is -0.5, g
        // about 0.607 and the weight about 0.121.
        out[2] = g * norm * amplitude;
        if (m_type == kVertical)
        {
            out[0] = 0.0f;
            // A size factor of 0.5 doubles the offset, so k = 3 reaches 6 texels.
            out[1] = k * m_texelSize[1] / m_sizeFactor[1];
        }
        else
        {
            out[0] = k * m_texelSize[0] / m_sizeFactor[0];
            out[1] = 0.0f;
        }
    }
}

void mivoPPGaussianBlur::computeSquare()
{
    static const float kDirections[kSquareTaps][2] = {{0, 0}, {1, 0},  {0, 1},   {-1, 0}, {0, -1},
                                                      {1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
    const std::array<float, 3> p = parameters();
    const float sa = m_pictureScale[0];
    const float sb = m_pictureScale[1];
    // The radius along y that matches p[0] along x in pixels.
    const float q = (sa / m_texelSize[0]) * p[0] / (sb / m_texelSize[1]);
    const float c = std::cos(p[1]);
    const float s = std::sin(p[1]);
    const float ex = p[0] * sa;
    // With scales of 1, a 200 x 100 source and p[0] = 0.1, q is 0.2, and both radii come to 20
    // pixels.
    const float ey = q * sb;
    for (int32_t i = 0; i < kSquareTaps; ++i)
    {
        const float dx = kDirections[i][0];
        const float dy = kDirections[i][1];
        float* out = element(i);
        // The direction is turned before it is scaled, so the angle is not skewed by unequal
        // radii. The diagonal directions are not normalised and reach about 1.41 times as far.
        out[0] = (c * dx + s * dy) * ex;
        out[1] = (-s * dx + c * dy) * ey;
        out[2] = p[2];
    }
}
