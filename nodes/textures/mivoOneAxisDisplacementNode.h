#pragma once

#include "nodes/textures/mivoDisplacementNode.h"

#include <cstdint>
#include <string>

// Bends a mesh with a sine wave along one eye-space axis
// ("mivoOneAxisDisplacement"): the two coordinates across the axis "ua" move
// away from the centre "sc" by "p1" times the sine of "p2" times the distance
// along the axis. Only "vertexWorldPos" is answered; the normal stays as it
// is. "sc", "p1" and "p2" reach the program as uniforms, "ua" changes the
// code and so reloads the surface shader's programs.
class mivoOneAxisDisplacementNode : public mivoDisplacementNode
{
public:
    static constexpr int32_t kTypeId = kMivoEngineTypeIdBase + 84;

    mivoOneAxisDisplacementNode(const std::string& name, mivoNodeContainer* container);
    ~mivoOneAxisDisplacementNode() override;

    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    void compute(mivoStatus& status, mivoAttributeHandle plug) override;
    void initializeAttributes() override;
    void generateDisplacementCode(mivoStatus& status, const std::string& name,
                                  mivoShadingProgramContainer* program) override;

    static inline mivoAttributeBlueprint* s_centre = nullptr;
    static inline mivoAttributeBlueprint* s_axis = nullptr;
    static inline mivoAttributeBlueprint* s_amplitude = nullptr;
    static inline mivoAttributeBlueprint* s_frequency = nullptr;
};
