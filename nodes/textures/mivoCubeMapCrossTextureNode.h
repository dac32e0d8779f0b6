#pragma once

#include "nodes/textures/mivoTextureNode.h"

// A cube map from one picture laid out as a vertical cross
// ("mivoCubeMapCrossTexture"): the picture named by "fn" is turned into six
// faces in the image manager's copy, so every node on the same file shares
// the converted image, and always gets mip levels. A picture read from a
// Radiance file keeps RGBE bytes; the sampling code then decodes them.
// Main thread only.
class mivoCubeMapCrossTextureNode : public mivoTextureNode
{
public:
    static constexpr int32_t kTypeId = kMivoEngineTypeIdBase + 22;

    mivoCubeMapCrossTextureNode(const std::string& name, mivoNodeContainer* container);
    ~mivoCubeMapCrossTextureNode() override;

    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    void compute(mivoStatus& status, mivoAttributeHandle plug) override;
    // Declares "fn" and adds the renderer requirement "cubeMap".
    void initializeAttributes() override;
    void releaseAttributes() override;
    // "os": the cube lookup, with the RGBE decode for a Radiance picture.
    // Always statements: with the inline flag an error is logged and the
    // statements are emitted all the same.
    void generateOutputCode(mivoStatus& status, mivoAttributeHandle plug, mivoShadingProgramContainer* program,
                            uint8_t inlineFlag) override;

    // True when the last picture found came from a Radiance file.
    bool isHDR() const { return m_hdr != 0; }

    static inline mivoAttributeBlueprint* s_fileName = nullptr;

private:
    uint8_t m_hdr = 0;
};
