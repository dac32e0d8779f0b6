#pragma once

#include "nodes/post/mivoPPEffect.h"

// The radial blur ("efp": scale of the first tap, step between taps): 8
// elements ((1 - s) x centre, s) with s = x - i y, so that element.xy + s u
// is the point at the fraction s of the way from the centre to u.
class mivoPPRadialBlur : public mivoPPEffect
{
public:
    mivoPPRadialBlur(mivoDependencyNode* owner, int32_t index, const std::string& fileName);

    void computeKernel(mivoStatus& status) override;
};
