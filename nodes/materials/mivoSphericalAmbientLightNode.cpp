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
    attributes.affects(s_wm, s_spaceMatrix);
    attributes.affects(s_specularFromDiffuse, s_contributionDiffuse);
    attributes.affects(s_specularFromDiffuse, s_contributionSpecular);
}

void mivoSphericalAmbientLightNode::compute(mivoStatus& status, mivoAttributeHandle plug)
{
    if (plug.blueprint() != s_spaceMatrix)
        return mivoLightNode::compute(status, plug);
    plug.setMatrix(status, worldMatrix().inverse());
    status.set(mivoStatus::kSuccess);
}

void mivoSphericalAmbientLightNode::generateOutputCode(mivoStatus& status, mivoAttributeHandle plug,
                                                       mivoShadingProgramContainer* program, uint8_t inlineFlag)
{
    if (!program || !isContributionPlug(plug, true))
        return mivoDependencyNode::generateOutputCode(status, plug, program, inlineFlag);
    Contribution contribution;
    beginContribution(contribution, program);
    // The local position travels from the vertex program.
    const std::string local = program->interpolatedTemporary(4);
    const std::string factor = program->newTemporary("float");
    const std::string distance = program->newTemporary("float2");

    program->generateVertexCode("vertexWorldPos");
    if (mivoShadingProgramContainer* vertex = program->otherProgram(0))
    {
        std::ostringstream vertexCode;
        vertexCode << local << ".xyz=vertexWorldPos.xyz;\n" << local << ".w=1.0;\n";
        vertex->codeStream() << vertexCode.str();
    }

    const std::string attenuation = parameter(program, s_attenuation);
    std::ostringstream& code = contribution.code;
    code << local << ".xyz=mul(" << parameter(program, s_spaceMatrix) << "," << local << ").xyz;\n";
    code << distance << ".y=dot(" << local << ".xyz," << local << ".xyz);\n";
    code << distance << ".x=sqrt(" << distance << ".y);\n";
    code << factor << "=" << attenuation << ".x+" << attenuation << ".y*" << distance << ".x+" << attenuation << ".z*"
         << distance << ".y;\n";
    code << factor << "=1.0-saturate(" << factor << ");\n";
    const std::string color = parameter(program, s_color);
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
