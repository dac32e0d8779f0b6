#pragma once

#include "nodes/post/mivoPPEffect.h"

// The radial blur ("efp": scale of the first tap, step between taps): 8
// elements ((1 - s) x centre, s) with s = x - i y, so that element.xy + s u
// is the point at the fraction s of the way from the centre to u. When every
// element is the same (a step of 0), every tap reads one point: the pass is
// a plain resample, drawn by the shader's one-tap pass where it has one,
// which reads that point ("tapPoint") once.
class mivoPPRadialBlur : public mivoPPEffect
{
public:
    mivoPPRadialBlur(mivoDependencyNode* owner, int32_t index, const std::string& fileName);

    void computeKernel(mivoStatus& status) override;
    void bind(mivoStatus& status) override;
    void unbind(mivoStatus& status) override;

    // The pass drawing one tap.
    static constexpr int32_t kOneTapPass = 1;

private:
    // The pass bound last: 0, or the one-tap pass.
    int32_t m_boundPass = 0;
};
