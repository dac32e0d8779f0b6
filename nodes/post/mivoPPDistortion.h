#pragma once

#include "nodes/post/mivoPPEffect.h"

// The distortions "waves", "twirl" and "ripples": one element (centre x,
// centre y, 1, texel x / texel y), the centre being the owner's position
// mapped into the output rect. They ask the vertex stage for
// "vertexWorldPos" twice, and a twirl's fragment program for "worldPos".
class mivoPPDistortion : public mivoPPEffect
{
public:
    static constexpr int32_t kWaves = 0;
    static constexpr int32_t kTwirl = 1;
    static constexpr int32_t kRipples = 2;

    mivoPPDistortion(mivoDependencyNode* owner, int32_t index, const std::string& fileName, int32_t type);

    void computeKernel(mivoStatus& status) override;
    void declareVaryings(mivoShadingProgramContainer* program) override;
    int32_t type() const override { return m_type; }

private:
    int32_t m_type;
};
