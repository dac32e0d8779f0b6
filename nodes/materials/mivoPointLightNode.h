#pragma once

#include "nodes/materials/mivoLightNode.h"

// A light from its position "lps" in every direction ("mivoPointLight"),
// with an optional decay with distance ("decr": 1 linear, 2 quadratic,
// 3 cubic) that "aos" applies to the specular term as well.
class mivoPointLightNode : public mivoLightNode
{
public:
    static constexpr int32_t kTypeId = kMivoEngineTypeIdBase + 15;

    mivoPointLightNode(const std::string& name, mivoNodeContainer* container);
    ~mivoPointLightNode() override;

    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    void initializeAttributes() override;
    void releaseAttributes() override {}
    // The contribution for "lcd"; every other plug, "lcs" too, goes to the
    // generic generator.
    void generateOutputCode(mivoStatus& status, mivoAttributeHandle plug, mivoShadingProgramContainer* program,
                            uint8_t inlineFlag) override;
    void drawLocator(mivoDagPath*) override {}

    static inline mivoAttributeBlueprint* s_decay = nullptr;
    static inline mivoAttributeBlueprint* s_decaySpecular = nullptr;
};
