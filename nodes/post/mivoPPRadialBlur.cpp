#include "nodes/post/mivoPPRadialBlur.h"

mivoPPRadialBlur::mivoPPRadialBlur(mivoDependencyNode* owner, int32_t index, const std::string& fileName)
    : mivoPPEffect(owner, index, fileName)
{
    allocateKernel(8, 3);
}

void mivoPPRadialBlur::computeKernel(mivoStatus& status)
{
    const std::array<float, 3> p = parameters();
    float cx = 0.0f;
    float cy = 0.0f;
    centre(cx, cy);
    for (int32_t i = 0; i < m_kernelCount; ++i)
    {
        const float s = p[0] - static_cast<float>(i) * p[1];
        float* out = element(i);
        out[0] = (1.0f - s) * cx;
        out[1] = (1.0f - s) * cy;
        out[2] = s;
    }
    status.set(mivoStatus::kSuccess);
}
