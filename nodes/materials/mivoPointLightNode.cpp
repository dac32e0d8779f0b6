/*
 * Writes shader code for a light that shines from a point, with optional falloff by distance.
 * Integer attributes are read while the code is generated and choose which lines are emitted,
 * whereas position, colour and intensity enter as program parameters. generateOutputCode opens a
 * contribution, appends direction, distance, decay, diffuse and specular lines in that order, then
 * closes it; later lines read temporaries that earlier ones filled.
 */
#include "nodes/materials/mivoPointLightNode.h"

#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoTypeAttributes.h"
#include "render/mivoShadingProgramContainer.h"

mivoPointLightNode::mivoPointLightNode(const std::string& name, mivoNodeContainer* container)
    : mivoLightNode(name, container)
{
    registerNodeType<mivoPointLightNode>();
}

mivoPointLightNode::~mivoPointLightNode()
{
    unregisterNodeType<mivoPointLightNode>();
}

mivoDependencyNode* mivoPointLightNode::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivoPointLightNode(name, container);
}

void mivoPointLightNode::initializeAttributes()
{
    mivoTypeAttributes attributes;
    s_decay = attributes.add(createIntBlueprint("decr", 0));
    s_decaySpecular = attributes.add(createIntBlueprint("aos", 0));
    // These relations need the blueprints that the add calls above have just stored. The decay
    // mode is baked into the generated text, so changing it has to dirty the contributions.
    attributes.affects(s_decay, s_contributionDiffuse);
    attributes.affects(s_decay, s_contributionSpecular);
    attributes.affects(s_decaySpecular, s_contributionDiffuse);
}

void mivoPointLightNode::generateOutputCode(mivoStatus& status, mivoAttributeHandle plug,
                                            mivoShadingProgramContainer* program, uint8_t inlineFlag)
{
    // The fallback names mivoDependencyNode directly, so it bypasses any version in mivoLightNode.
    if (!program || !isContributionPlug(plug, false))
        return mivoDependencyNode::generateOutputCode(status, plug, program, inlineFlag);
    Contribution contribution;
    beginContribution(contribution, program);
    const std::string toLight = program->newTemporary("float3");
    const std::string distance = program->newTemporary("float");
    const std::string factor = program->newTemporary("float");
    const std::string decay = program->newTemporary("float");
    std::ostringstream& code = contribution.code;

    program->generateVertexCode("worldPos");
    code << toLight << "=" << parameter(program, s_position) << "-worldPos.xyz;\n";
    // The length must be taken before the next line normalizes the vector; afterwards it would be
    // 1 at every distance.
    code << distance << "=length(" << toLight << ");\n";
    code << toLight << "=normalize(" << toLight << ");\n";
    emitDiffuseFactor(contribution, factor, toLight, "= ");
    // At distance 4 the modes give 1/4, 1/16 and 1/64; any other value leaves the light undimmed.
    switch (intValue(s_decay))
    {
    case 1:
        code << decay << "=1.0/" << distance << ";\n";
        break;
    case 2:
        code << decay << "=1.0/(" << distance << "*" << distance << ");\n";
        break;
    case 3:
        code << decay << "=1.0/pow(" << distance << ",3.0);\n";
        break;
    default:
        code << decay << "=1.0;\n";
        break;
    }
    // Decay goes into the factor before the diffuse branches, so with a shadow colour the lerp
    // fades towards that colour, not towards black.
    code << factor << "*=" << decay << ";\n";

    if (intValue(s_emitDiffuse) != 0)
    {
        const std::string lit = parameter(program, s_color) + "*" + parameter(program, s_intensity);
        if (intValue(s_useShadowColor) != 0)
            code << contribution.diffuse << "=lerp(" << parameter(program, s_shadowColor) << "," << lit << "," << factor
                 << ");\n";
        else
            code << contribution.diffuse << "=" << lit << "*" << factor << ";\n";
    }
    else
        code << contribution.diffuse << "= float3(0.0,0.0,0.0);\n";
    if (intValue(s_emitSpecular) != 0)
    {
        emitSpecular(contribution, toLight, std::string());
        if (intValue(s_decaySpecular) != 0)
            code << contribution.specular << "*=" << decay << ";\n";
    }
    else
        code << contribution.specular << "= float3(0.0,0.0,0.0);\n";
    endContribution(status, contribution, inlineFlag);
}
