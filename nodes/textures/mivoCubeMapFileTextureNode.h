#pragma once

#include "nodes/textures/mivoTextureNode.h"

// A cube map from a picture file that already holds six faces, such as a
// DDS cube map ("mivoCubeMapFileTexture"). A picture of another face count
// is handed over as it is, and the holder shows its 1 x 1 fallback. Main
// thread only.
class mivoCubeMapFileTextureNode : public mivoTextureNode
{
public:
    static constexpr int32_t kTypeId = kMivoEngineTypeIdBase + 4;

    mivoCubeMapFileTextureNode(const std::string& name, mivoNodeContainer* container);
    ~mivoCubeMapFileTextureNode() override;

    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    void compute(mivoStatus& status, mivoAttributeHandle plug) override;
    // Declares "fn" and adds the renderer requirement "cubeMap".
    void initializeAttributes() override;
    void releaseAttributes() override;
    // "os": the cube lookup, as an expression when inline.
    void generateOutputCode(mivoStatus& status, mivoAttributeHandle plug, mivoShadingProgramContainer* program,
                            uint8_t inlineFlag) override;

    static inline mivoAttributeBlueprint* s_fileName = nullptr;
};
