#pragma once

#include "nodes/materials/mivoLightNode.h"

// An ambient light bounded by a sphere ("mivoSphericalAmbientLight"): it adds
// its colour "lc" independent of the surface orientation, weighted by
// 1 - saturate(a + b r + c r^2) with r the distance from the light's centre
// measured in the light's own space ("sm", the inverse world matrix), so its
// transform shapes the lit volume into an ellipsoid. Ignores "i", "ed",
// "es", "udls" and the material's brdf; "affs" makes the specular sum take
// the diffuse contribution too.
class mivoSphericalAmbientLightNode : public mivoLightNode
{
public:
    static constexpr int32_t kTypeId = kMivoEngineTypeIdBase + 63;

    mivoSphericalAmbientLightNode(const std::string& name, mivoNodeContainer* container);
    ~mivoSphericalAmbientLightNode() override;

    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    // "sm"; every other plug goes to the light base.
    void compute(mivoStatus& status, mivoAttributeHandle plug) override;
    void initializeAttributes() override;
    void releaseAttributes() override {}
    // The contribution for "lcd" and "lcs" alike; others go to the generic generator.
    void generateOutputCode(mivoStatus& status, mivoAttributeHandle plug, mivoShadingProgramContainer* program,
                            uint8_t inlineFlag) override;
    void drawLocator(mivoDagPath*) override {}

    static inline mivoAttributeBlueprint* s_attenuation = nullptr;
    static inline mivoAttributeBlueprint* s_specularFromDiffuse = nullptr;
    static inline mivoAttributeBlueprint* s_spaceMatrix = nullptr;
};
