/*
 * Places a mesh along a path that is baked into a four-row texture. buildTexture fills the
 * texture, setProgramParameters tells the program its width, and generateDisplacementCode emits
 * the code that reads it. That code comes in named blocks: "stupidBoidsData" defines the path
 * coordinate, frame vectors and matrix, and "vertexWorldPos" asks for that block before using
 * them. The resolution has to be the same in texture and program, so both take it from
 * m_resolution.
 */
#include "nodes/textures/mivoStupidBoidsDisplacementNode.h"

#include "graph/mivoTypeAttributes.h"
#include "render/mivoShaderParameter.h"
#include "render/mivoShadingProgramContainer.h"

#include <ostream>

namespace
{
// Path image names are numbered per node: two live nodes never share a
// texture of the pool.
int32_t s_nextBoidsImageNumber = 0;
} // namespace

mivoStupidBoidsDisplacementNode::mivoStupidBoidsDisplacementNode(const std::string& name, mivoNodeContainer* container)
    : mivoBoidsDisplacementNode(name, container, s_plugs,
                                "/internalImages/stupidBoidsDisplacement" + std::to_string(s_nextBoidsImageNumber++))
{
    registerNodeType<mivoStupidBoidsDisplacementNode>();
}

mivoStupidBoidsDisplacementNode::~mivoStupidBoidsDisplacementNode()
{
    unregisterNodeType<mivoStupidBoidsDisplacementNode>();
}

mivoDependencyNode* mivoStupidBoidsDisplacementNode::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivoStupidBoidsDisplacementNode(name, container);
}

void mivoStupidBoidsDisplacementNode::initializeAttributes()
{
    mivoTypeAttributes attributes;
    declareBoidsAttributes(attributes, s_plugs);
}

void mivoStupidBoidsDisplacementNode::compute(mivoStatus& status, mivoAttributeHandle plug)
{
    if (plug.blueprint() != s_plugs.texture)
        return mivoDependencyNode::compute(status, plug);
    buildTexture();
    status.set(mivoStatus::kSuccess);
}

void mivoStupidBoidsDisplacementNode::buildTexture()
{
    // Comes first, because the buffer, the rows and the texture below are sized by it.
    m_resolution = selectedResolution(m_resolution);
    buildPathCurves();
    // Four rows of four floats for each column: a resolution of 64 takes 1024 floats.
    m_texels.assign(16 * static_cast<size_t>(m_resolution), 0.0f);
    m_path.fillRows(m_texels.data(), m_resolution, m_resolution);
    setTexture(m_resolution, 4);
}

void mivoStupidBoidsDisplacementNode::setProgramParameters(mivoStatus& status, mivoShaderParameter* parameter)
{
    mivoShadingProgramContainer* program = parameter ? parameter->container() : nullptr;
    // A null parameter has already given a null program, so the name is asked only of a parameter
    // that exists.
    if (!program || parameter->name() != "textureResolution")
    {
        status.set(mivoStatus::kFailure);
        return;
    }
    program->setFloatParameter("textureResolution", static_cast<float>(m_resolution));
    status.set(mivoStatus::kSuccess);
}

void mivoStupidBoidsDisplacementNode::generateDisplacementCode(mivoStatus& status, const std::string& name,
                                                               mivoShadingProgramContainer* program)
{
    mivoShadingProgramContainer* vertex = boidsVertexProgram(status, name, program);
    // The status stays as boidsVertexProgram left it.
    if (!vertex)
        return;
    const std::string s = parameterName(vertex, s_plugs.texture);
    std::ostream& code = vertex->codeStream();

    if (name == "stupidBoidsData")
    {
        vertex->declareVertexInput("boidsAttributes1", 4, "TEXCOORD");
        const std::string o = parameterName(vertex, s_plugs.travel);
        // The travel value shifts the whole mesh along the path without new code: a vertex at 0.1
        // with a travel of 0.25 reads the path at 0.35.
        code << "float stupidBoidsCoordinates = boidsAttributes1.x+" << o << ";\n";
        // The second coordinate is the middle of a row, (row + 0.5) / 4, so 3/8 reads row 1 and
        // 5/8 reads row 2, with no blending between rows.
        code << "float4 stupidBoidsUpVector = tex2D(" << s << ",float2(stupidBoidsCoordinates,3.0/8.0));\n";
        code << "float4 stupidBoidsBiVector = tex2D(" << s << ",float2(stupidBoidsCoordinates,5.0/8.0));\n";
        const std::string g = vertex->newTemporary("float3");
        code << g << "=cross(stupidBoidsUpVector.xyz,stupidBoidsBiVector.xyz);\n";
        // The cross product, up and bi vectors form the columns, so multiplying a vector on the
        // right sends its x, y and z along them in that order. There is no translation; the path
        // position is added separately.
        code << "float4x4 stupidBoidsMatrixT = float4x4(float4(" << g
             << ".x,stupidBoidsUpVector.x,stupidBoidsBiVector.x,0.0),"
             << "float4(" << g << ".y,stupidBoidsUpVector.y,stupidBoidsBiVector.y,0.0),"
             << "float4(" << g << ".z,stupidBoidsUpVector.z,stupidBoidsBiVector.z,0.0),float4(0,0,0,1));\n";
        // Tested while generating, so the quaternion code is left out of the program when rotation
        // is off.
        if (intValue(s_plugs.rotate) != 0)
            mivoBoidsCode::emitQuaternion(vertex, parameterName(vertex, s_plugs.rotationOffset));
        status.set(mivoStatus::kSuccess);
        return;
    }

    if (name == "vertexWorldPos")
    {
        vertex->generateVertexCode("position");
        vertex->declareUniform("mivoModelView", "float4x4");
        // Has to come before the lines below, which use its coordinate, matrix and vectors.
        vertex->generateVertexCode("stupidBoidsData");
        code << "float4 vertexWorldPos = mul(mivoModelView,position);\n";
        // Scaling before the placement sizes the mesh without scaling its position on the path.
        code << "vertexWorldPos.xyz *= " << parameterName(vertex, s_plugs.scale) << ";\n";
        vertex->declareUniform("textureResolution", "float");
        const std::string t1 = vertex->newTemporary("float");
        const std::string t2 = vertex->newTemporary("float");
        const std::string t3 = vertex->newTemporary("float4");
        const std::string t4 = vertex->newTemporary("float4");
        const std::string t5 = vertex->newTemporary("float4");
        // Blends two neighbouring columns by hand. At resolution 64 a coordinate of 0.2 gives
        // 12.8: columns 12 and 13, with weight 0.8 on the second.
        code << t1 << "= stupidBoidsCoordinates * textureResolution;\n";
        code << t2 << "=floor(" << t1 << ");\n";
        // The last column has no neighbour to its right, so its position is read directly, without
        // a blend.
        code << "if(" << t2 << " == textureResolution - 1){\n";
        code << t3 << "=tex2D(" << s << ",float2(stupidBoidsCoordinates,1.0/8.0));\n";
        code << "}\n"
             << "else{\n";
        code << t4 << "=tex2D(" << s << ",float2(" << t2 << "/textureResolution,1.0/8.0));\n";
        code << t5 << "=tex2D(" << s << ",float2((" << t2 << "+1)/textureResolution,1.0/8.0));\n";
        code << t3 << "=lerp(" << t4 << "," << t5 << "," << t1 << "-" << t2 << ");\n";
        code << "}\n";
        emitPlacedAndTurned(vertex, "vertexWorldPos",
                            [&]
                            {
                                // Turning comes before the path position is added, because the
                                // matrix turns about the origin.
                                code << "vertexWorldPos = mul(stupidBoidsMatrixT,vertexWorldPos);\n";
                                // Besides the path position, the vertex moves out on a ring across
                                // the path: y is the angle, z the radius, and each vector's w
                                // stretches its direction. Angle 0 with radius 2 moves it by 2
                                // times the bi vector times its w.
                                code << "vertexWorldPos.xyz +=" << t3
                                     << ".xyz + boidsAttributes1.z*(cos(boidsAttributes1.y)*stupidBoidsBiVector.xyz*"
                                        "stupidBoidsBiVector.w + "
                                        "sin(boidsAttributes1.y)*stupidBoidsUpVector.xyz*stupidBoidsUpVector.w);\n";
                            });
        status.set(mivoStatus::kSuccess);
        return;
    }

    // Reached for any other name that boidsVertexProgram accepts. Nothing is emitted between the
    // two calls, so the normal is whatever they produce themselves.
    beginNormal(vertex);
    endNormal(vertex);
    status.set(mivoStatus::kSuccess);
}
