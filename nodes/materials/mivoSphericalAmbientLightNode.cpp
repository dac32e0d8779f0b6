/*
 * Writes shader code for an ambient light whose strength depends on the distance from its centre,
 * measured in the light's own space. compute supplies the matrix into that space, and
 * generateOutputCode emits code that maps the shared world position through it, evaluates a
 * quadratic in the distance and scales or blends the colour by the result. The specular term is
 * either a copy of the finished diffuse term or zero, so diffuse has to be written first.
 */
#include "nodes/materials/mivoSphericalAmbientLightNode.h"

#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoTypeAttributes.h"
#include "render/mivoShaderParameter.h"
#include "render/mivoShadingProgramContainer.h"

mivoSphericalAmbientLightNode::mivoSphericalAmbientLightNode(const std::string& name, mivoNodeContainer* container)
    : mivoLightNode(name, container)
{
    registerNodeType<mivoSphericalAmbientLightNode>();
}

mivoSphericalAmbientLightNode::~mivoSphericalAmbientLightNode()
{
    unregisterNodeType<mivoSphericalAmbientLightNode>();
}

mivoDependencyNode* mivoSphericalAmbientLightNode::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivoSphericalAmbientLightNode(name, container);
}

void mivoSphericalAmbientLightNode::initializeAttributes()
{
    mivoTypeAttributes attributes;
    s_attenuation = attributes.add(createFloat3Blueprint("att", 0.0f, 0.0f, 1.0f));
    s_specularFromDiffuse = attributes.add(createIntBlueprint("affs", 0));
    s_spaceMatrix = attributes.add(createMatrixBlueprint("sm", mivoMatrix::identity), mivoTypeAttributes::kOutput);
    // Moving, rotating or scaling the light dirties the matrix, which compute then derives again
    // from the world matrix.
    attributes.affects(s_wm, s_spaceMatrix);
    attributes.affects(s_specularFromDiffuse, s_contributionDiffuse);
    attributes.affects(s_specularFromDiffuse, s_contributionSpecular);
}

void mivoSphericalAmbientLightNode::compute(mivoStatus& status, mivoAttributeHandle plug)
{
    if (plug.blueprint() != s_spaceMatrix)
        return mivoLightNode::compute(status, plug);
    // The inverse turns world positions into light space. With a scale of 2 along x, a point 2
    // units away on that axis lands at distance 1.
    plug.setMatrix(status, worldMatrix().inverse());
    status.set(mivoStatus::kSuccess);
}

void mivoSphericalAmbientLightNode::generateOutputCode(mivoStatus& status, mivoAttributeHandle plug,
                                                       mivoShadingProgramContainer* program, uint8_t inlineFlag)
{
    // Without a program there is nothing to append to, so that case takes the generic path as
    // well.
    if (!program || !isContributionPlug(plug, true))
        return mivoDependencyNode::generateOutputCode(status, plug, program, inlineFlag);
    Contribution contribution;
    beginContribution(contribution, program);
    // The position comes from the one "worldPos" the fragment program shares
    // with the other lights, not from an interpolator of this light's own:
    // the fragment profile has eight, and a material with four or more of
    // these lights would not compile. The light's space is an affine map, so
    // taking the interpolated position into it gives what interpolating the
    // mapped one would.
    const std::string local = program->newTemporary("float4");
    const std::string factor = program->newTemporary("float");
    const std::string distance = program->newTemporary("float2");
    program->generateVertexCode("worldPos");

    const std::string attenuation = parameter(program, s_attenuation);
    std::ostringstream& code = contribution.code;
    code << local << "=mul(" << parameter(program, s_spaceMatrix) << ",float4(worldPos.xyz,1.0));\n";
    // The squared distance goes into y first because x is its root; the quadratic then uses x for
    // its linear term and y for its square term.
    code << distance << ".y=dot(" << local << ".xyz," << local << ".xyz);\n";
    code << distance << ".x=sqrt(" << distance << ".y);\n";
    code << factor << "=" << attenuation << ".x+" << attenuation << ".y*" << distance << ".x+" << attenuation << ".z*"
         << distance << ".y;\n";
    // With the default coefficients 0, 0, 1 a distance of 0.5 gives 1 - 0.25 = 0.75, and from
    // distance 1 outwards the factor is 0. The saturate also keeps a negative polynomial from
    // raising the factor above 1.
    code << factor << "=1.0-saturate(" << factor << ");\n";
    const std::string color = parameter(program, s_color);
    // A factor of 0 yields the shadow colour here, so the region outside the volume receives that
    // colour, whereas the other branch yields black there.
    if (intValue(s_useShadowColor) != 0)
        code << contribution.diffuse << "=lerp(" << parameter(program, s_shadowColor) << "," << color << "," << factor
             << ");\n";
    else
        code << contribution.diffuse << "=" << color << "*" << factor << ";\n";
    if (intValue(s_specularFromDiffuse) != 0)
        code << contribution.specular << "=" << contribution.diffuse << ";\n";
    else
        code << contribution.specular << "=" << shaderParameterTypeName(kMivoShaderParameterFloat3)
             << "(0.0,0.0,0.0);\n";
    endContribution(status, contribution, inlineFlag);
}
