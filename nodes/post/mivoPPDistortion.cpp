/*
 * Supplies the one-element kernel and the extra varyings of the distortion passes.
 */
#include "nodes/post/mivoPPDistortion.h"

#include "render/mivoShadingProgramContainer.h"

mivoPPDistortion::mivoPPDistortion(mivoDependencyNode* owner, int32_t index, const std::string& fileName, int32_t type)
    : mivoPPEffect(owner, index, fileName), m_type(type)
{
    allocateKernel(1, 4);
}

void mivoPPDistortion::computeKernel(mivoStatus& status)
{
    float* out = element(0);
    centre(out[0], out[1]);
    out[2] = 1.0f;
    // Texel sizes are reciprocals of the source size, so this is height over width: 1920 x 1080
    // gives 0.5625.
    out[3] = m_texelSize[0] / m_texelSize[1];
    status.set(mivoStatus::kSuccess);
}

void mivoPPDistortion::declareVaryings(mivoShadingProgramContainer* program)
{
    mivoPPEffect::declareVaryings(program);
    if (!program)
        return;
    if (program->kind() == 0)
        program->generateVertexCode("vertexWorldPos");
    else if (m_type == kTwirl)
        program->generateVertexCode("worldPos");
}
