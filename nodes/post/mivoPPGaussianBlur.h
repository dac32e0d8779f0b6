#pragma once

#include "nodes/post/mivoPPEffect.h"

// Gaussian blur passes ("efp": x, y, z). Types 0 and 1 blur along x or y
// with 13 taps of standard deviation x texels and amplitude y, the offsets
// stretched by 1 / size factor (clamped to at most 1 and stored back);
// type 2 samples 9 directions of radius x turned by the angle y, each with
// weight z. Kernel elements are (offset x, offset y, weight).
class mivoPPGaussianBlur : public mivoPPEffect
{
public:
    static constexpr int32_t kHorizontal = 0;
    static constexpr int32_t kVertical = 1;
    static constexpr int32_t kSquare = 2;

    mivoPPGaussianBlur(mivoDependencyNode* owner, int32_t index, const std::string& fileName, int32_t type);

    void computeKernel(mivoStatus& status) override;
    int32_t type() const override { return m_type; }

private:
    void computeLine();
    void computeSquare();

    int32_t m_type;
};
