/*
 * Computes eight taps scaled towards the centre and picks the shader pass when binding. If all the
 * taps coincide, bind chooses the one-tap pass and remembers it, so that unbind releases the same
 * pass.
 */
#include "nodes/post/mivoPPRadialBlur.h"

#include "render/mivoShader.h"
#include "render/mivoShadingProgramContainer.h"

#include <algorithm>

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
        // With p = (1, 0.1), s runs from 1 down to 0.3 at the eighth tap.
        const float s = p[0] - static_cast<float>(i) * p[1];
        float* out = element(i);
        out[0] = (1.0f - s) * cx;
        out[1] = (1.0f - s) * cy;
        out[2] = s;
    }
    status.set(mivoStatus::kSuccess);
}

void mivoPPRadialBlur::bind(mivoStatus& status)
{
    m_boundPass = 0;
    // The pass count is checked first, so a shader with a single pass takes the ordinary path.
    mivoShadingProgramContainer* oneTap =
        m_shader && m_shader->passCount() > kOneTapPass ? m_shader->program(1, kOneTapPass) : nullptr;
    if (oneTap)
    {
        mivoStatus computed;
        computeKernel(computed);
        const float* first = element(0);
        bool onePoint = true;
        // The comparison is exact. A NaN differs even from itself, so such a kernel goes to pass
        // 0.
        for (int32_t i = 1; i < m_kernelCount && onePoint; ++i)
            onePoint = std::equal(element(i), element(i) + m_kernelWidth, first);
        if (onePoint)
        {
            oneTap->setFloat3Parameter("tapPoint", first[0], first[1], first[2]);
            m_boundPass = kOneTapPass;
        }
    }
    if (m_boundPass == 0)
        return mivoPPEffect::bind(status);
    status = m_shader->bindPass(m_boundPass);
}

void mivoPPRadialBlur::unbind(mivoStatus& status)
{
    if (m_boundPass == 0)
        return mivoPPEffect::unbind(status);
    m_shader->unbindPass(m_boundPass);
    status.set(mivoStatus::kSuccess);
}
