#pragma once

#include "nodes/materials/mivoLightNode.h"

// A light from one direction ("mivoDirectionalLight"): its "ldr", the world
// direction of its -Z axis, enters the diffuse and specular terms as the
// vector towards the light, so a surface is lit where its normal points
// along the light's -Z axis. No position, decay or shadow.
class mivoDirectionalLightNode : public mivoLightNode
{
public:
    static constexpr int32_t kTypeId = kMivoEngineTypeIdBase + 16;

    mivoDirectionalLightNode(const std::string& name, mivoNodeContainer* container);
    ~mivoDirectionalLightNode() override;

    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    // The contribution for "lcd" and "lcs" alike; others go to the generic generator.
    void generateOutputCode(mivoStatus& status, mivoAttributeHandle plug, mivoShadingProgramContainer* program,
                            uint8_t inlineFlag) override;
    void drawLocator(mivoDagPath*) override {}
};
