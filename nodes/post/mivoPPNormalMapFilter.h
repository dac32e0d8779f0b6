#pragma once

#include "nodes/post/mivoPPEffect.h"

// Sobel filters ("3x3 sobel", "5x5 sobel"; "efp": picture width and height in
// pixels, strength). Element 0 is (6144 / max(width, height), 0, 0, 0); every
// further element is (pixel offset / picture size, gx x strength,
// gy x strength) from the filter's weight table.
class mivoPPNormalMapFilter : public mivoPPEffect
{
public:
    static constexpr int32_t kThreeByThree = 0;
    static constexpr int32_t kFiveByFive = 1;

    mivoPPNormalMapFilter(mivoDependencyNode* owner, int32_t index, const std::string& fileName, int32_t type);

    void computeKernel(mivoStatus& status) override;
    int32_t type() const override { return m_type; }

private:
    int32_t m_type;
};
