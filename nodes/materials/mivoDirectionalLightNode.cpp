/*
 * Emits shader code for a light with one fixed direction. A contribution plug opens a
 * contribution, computes the diffuse factor from that direction, writes the diffuse and specular
 * parts that the emit attributes switch on, and closes the contribution; the helpers for these
 * steps are inherited.
 */
#include "nodes/materials/mivoDirectionalLightNode.h"

#include "render/mivoShadingProgramContainer.h"

mivoDirectionalLightNode::mivoDirectionalLightNode(const std::string& name, mivoNodeContainer* container)
    : mivoLightNode(name, container)
{
    registerNodeType<mivoDirectionalLightNode>();
}

mivoDirectionalLightNode::~mivoDirectionalLightNode()
{
    unregisterNodeType<mivoDirectionalLightNode>();
}

mivoDependencyNode* mivoDirectionalLightNode::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivoDirectionalLightNode(name, container);
}

void mivoDirectionalLightNode::generateOutputCode(mivoStatus& status, mivoAttributeHandle plug,
                                                  mivoShadingProgramContainer* program, uint8_t inlineFlag)
{
    if (!program || !isContributionPlug(plug, true))
        return mivoDependencyNode::generateOutputCode(status, plug, program, inlineFlag);
    Contribution contribution;
    beginContribution(contribution, program);
    const std::string factor = program->newTemporary("float");
    const std::string direction = parameter(program, s_direction);
    emitDiffuseFactor(contribution, factor, direction + ".xyz", "=");
    if (intValue(s_emitDiffuse) != 0)
    {
        const std::string lit = parameter(program, s_color) + "*" + parameter(program, s_intensity);
        // The factor picks between two colours here instead of fading to black: 0 gives the shadow
        // colour, 1 the lit one, and 0.25 a mix with three quarters shadow colour.
        if (intValue(s_useShadowColor) != 0)
            contribution.code << contribution.diffuse << "=lerp(" << parameter(program, s_shadowColor) << "," << lit
                              << "," << factor << ");\n";
        else
            contribution.code << contribution.diffuse << "=" << lit << "*" << factor << ";\n";
    }
    if (intValue(s_emitSpecular) != 0)
        emitSpecular(contribution, direction, std::string());
    endContribution(status, contribution, inlineFlag);
}
