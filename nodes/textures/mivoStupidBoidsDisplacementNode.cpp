#include "nodes/textures/mivoStupidBoidsDisplacementNode.h"

#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoTypeAttributes.h"
#include "media/mivoImage.h"
#include "render/mivoShaderParameter.h"
#include "render/mivoShadingProgramContainer.h"
#include "render/mivoTextureHolder.h"

#include <algorithm>
#include <ostream>

namespace
{
// Path image names are numbered per node: two live nodes never share a
// texture of the pool.
int32_t s_nextImageNumber = 0;
} // namespace

mivoStupidBoidsDisplacementNode::mivoStupidBoidsDisplacementNode(const std::string& name, mivoNodeContainer* container)
    : mivoDisplacementNode(name, container)
{
    registerNodeType<mivoStupidBoidsDisplacementNode>();
    m_imageName = "/internalImages/stupidBoidsDisplacement" + std::to_string(s_nextImageNumber++);
}

mivoStupidBoidsDisplacementNode::~mivoStupidBoidsDisplacementNode()
{
    delete m_holder;
    unregisterNodeType<mivoStupidBoidsDisplacementNode>();
}

mivoDependencyNode* mivoStupidBoidsDisplacementNode::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivoStupidBoidsDisplacementNode(name, container);
}

void mivoStupidBoidsDisplacementNode::initializeAttributes()
{
    mivoTypeAttributes attributes;
    s_pathSet = attributes.add(createIntBlueprint("pcnr", 0), mivoTypeAttributes::kNotStorable);
    s_resolution = attributes.add(createIntBlueprint("texr", 2));
    s_wrap = attributes.add(createIntBlueprint("texw", 1));
    mivoAttributeBlueprint* texture = createCompoundBlueprint("texattr");
    for (const char* channel : {"texattrr", "texattrg", "texattrb", "texattra"})
        attributes.addChild(texture, createFloatBlueprint(channel, 0.0f));
    s_texture = attributes.add(texture, mivoTypeAttributes::kOutput);
    s_travel = attributes.add(createFloatBlueprint("toff", 0.0f));
    s_rotate = attributes.add(createIntBlueprint("rotb", 0));
    s_scale = attributes.add(createFloatBlueprint("bs", 1.0f));
    s_rotationOffset = attributes.add(createFloatBlueprint("rotoff", 0.0f));
    s_turnLast = attributes.add(createIntBlueprint("ukd", 0));
    for (mivoAttributeBlueprint* input : {s_pathSet, s_resolution, s_wrap})
        attributes.affects(input, s_texture);
    attributes.affects(s_rotate, mivoDisplacementNode::s_output);
    attributes.affects(s_turnLast, mivoDisplacementNode::s_output);
}

int32_t mivoStupidBoidsDisplacementNode::intValue(const mivoAttributeBlueprint* blueprint) const
{
    int32_t value = 0;
    mivoStatus status;
    attribute(blueprint).getInt(status, value);
    return value;
}

void mivoStupidBoidsDisplacementNode::compute(mivoStatus& status, mivoAttributeHandle plug)
{
    if (plug.blueprint() != s_texture)
        return mivoDependencyNode::compute(status, plug);
    buildTexture();
    status.set(mivoStatus::kSuccess);
}

void mivoStupidBoidsDisplacementNode::buildPathCurves()
{
    const mivoAttributeHandle source = attribute(s_pathSet).source();
    m_path.build(source.isNull() ? nullptr : source.node(), name());
}

void mivoStupidBoidsDisplacementNode::buildTexture()
{
    static const int32_t kResolutions[] = {256, 512, 1024, 2048};
    const int32_t selector = intValue(s_resolution);
    if (selector >= 0 && selector < 4)
        m_resolution = kResolutions[selector];
    buildPathCurves();
    auto* image =
        new mivoImage(m_imageName, static_cast<uint32_t>(m_resolution), 4, 1, 4, UNCOMPRESSED_FLOAT32, false, 1);
    m_texels.assign(16 * static_cast<size_t>(m_resolution), 0.0f);
    m_path.fillRows(m_texels.data(), m_resolution, m_resolution);
    std::copy(m_texels.begin(), m_texels.end(), reinterpret_cast<float*>(image->levelData(0, 0)));
    if (!m_holder)
        m_holder = new mivoTextureHolder;
    mivoStatus status;
    m_holder->setImage(status, image, eMivoTexture2D, eMivoSourceRewrittenImage);
    m_holder->setSamplerState0(intValue(s_wrap));
    m_holder->setSamplerState1(mivoSamplerState::kClampToEdge);
    m_holder->setSamplerState2(mivoSamplerState::kClampToEdge);
    m_holder->setSamplerState3(mivoSamplerState::kNearest);
    m_holder->setSamplerState4(mivoSamplerState::kNearest);
    image->release();
}

mivoTextureHolder* mivoStupidBoidsDisplacementNode::textureForAttribute(const std::string& name)
{
    return name == "texattr" ? m_holder : nullptr;
}

void mivoStupidBoidsDisplacementNode::setProgramParameters(mivoStatus& status, mivoShaderParameter* parameter)
{
    mivoShadingProgramContainer* program = parameter ? parameter->container() : nullptr;
    if (!program || parameter->name() != "textureResolution")
    {
        status.set(mivoStatus::kFailure);
        return;
    }
    program->setFloatParameter("textureResolution", static_cast<float>(m_resolution));
    status.set(mivoStatus::kSuccess);
}

std::string mivoStupidBoidsDisplacementNode::parameterName(mivoShadingProgramContainer* vertex,
                                                           const mivoAttributeBlueprint* blueprint) const
{
    return vertex->samplerNameForAttribute(attribute(blueprint).attribute());
}

void mivoStupidBoidsDisplacementNode::generateDisplacementCode(mivoStatus& status, const std::string& name,
                                                               mivoShadingProgramContainer* program)
{
    mivoShadingProgramContainer* vertex = program ? program->otherProgram(0) : nullptr;
    if (!vertex || (name != "stupidBoidsData" && name != "vertexWorldPos" && name != "normal"))
    {
        status.set(mivoStatus::kFailure);
        return;
    }
    const std::string s = parameterName(vertex, s_texture);
    const bool rotate = intValue(s_rotate) != 0;
    const bool turnLast = intValue(s_turnLast) != 0;
    std::ostream& code = vertex->codeStream();

    if (name == "stupidBoidsData")
    {
        vertex->declareVertexInput("boidsAttributes1", 4, "TEXCOORD");
        const std::string o = parameterName(vertex, s_travel);
        code << "float stupidBoidsCoordinates = boidsAttributes1.x+" << o << ";\n";
        code << "float4 stupidBoidsUpVector = tex2D(" << s << ",float2(stupidBoidsCoordinates,3.0/8.0));\n";
        code << "float4 stupidBoidsBiVector = tex2D(" << s << ",float2(stupidBoidsCoordinates,5.0/8.0));\n";
        const std::string g = vertex->newTemporary("float3");
        code << g << "=cross(stupidBoidsUpVector.xyz,stupidBoidsBiVector.xyz);\n";
        code << "float4x4 stupidBoidsMatrixT = float4x4(float4(" << g
             << ".x,stupidBoidsUpVector.x,stupidBoidsBiVector.x,0.0),"
             << "float4(" << g << ".y,stupidBoidsUpVector.y,stupidBoidsBiVector.y,0.0),"
             << "float4(" << g << ".z,stupidBoidsUpVector.z,stupidBoidsBiVector.z,0.0),float4(0,0,0,1));\n";
        if (rotate)
            mivoBoidsCode::emitQuaternion(vertex, parameterName(vertex, s_rotationOffset));
        {
            status.set(mivoStatus::kSuccess);
            return;
        }
    }

    if (name == "vertexWorldPos")
    {
        vertex->generateVertexCode("position");
        vertex->declareUniform("mivoModelView", "float4x4");
        vertex->generateVertexCode("stupidBoidsData");
        code << "float4 vertexWorldPos = mul(mivoModelView,position);\n";
        code << "vertexWorldPos.xyz *= " << parameterName(vertex, s_scale) << ";\n";
        vertex->declareUniform("textureResolution", "float");
        const std::string t1 = vertex->newTemporary("float");
        const std::string t2 = vertex->newTemporary("float");
        const std::string t3 = vertex->newTemporary("float4");
        const std::string t4 = vertex->newTemporary("float4");
        const std::string t5 = vertex->newTemporary("float4");
        code << t1 << "= stupidBoidsCoordinates * textureResolution;\n";
        code << t2 << "=floor(" << t1 << ");\n";
        code << "if(" << t2 << " == textureResolution - 1){\n";
        code << t3 << "=tex2D(" << s << ",float2(stupidBoidsCoordinates,1.0/8.0));\n";
        code << "}\n"
             << "else{\n";
        code << t4 << "=tex2D(" << s << ",float2(" << t2 << "/textureResolution,1.0/8.0));\n";
        code << t5 << "=tex2D(" << s << ",float2((" << t2 << "+1)/textureResolution,1.0/8.0));\n";
        code << t3 << "=lerp(" << t4 << "," << t5 << "," << t1 << "-" << t2 << ");\n";
        code << "}\n";
        const auto frame = [&] { code << "vertexWorldPos = mul(stupidBoidsMatrixT,vertexWorldPos);\n"; };
        const auto move = [&]
        {
            code << "vertexWorldPos.xyz +=" << t3
                 << ".xyz + boidsAttributes1.z*(cos(boidsAttributes1.y)*stupidBoidsBiVector.xyz*stupidBoidsBiVector.w "
                    "+ sin(boidsAttributes1.y)*stupidBoidsUpVector.xyz*stupidBoidsUpVector.w);\n";
        };
        if (turnLast)
        {
            frame();
            move();
            if (rotate)
                mivoBoidsCode::emitRotation(vertex, "vertexWorldPos");
        }
        else
        {
            if (rotate)
                mivoBoidsCode::emitRotation(vertex, "vertexWorldPos");
            frame();
            move();
        }
        {
            status.set(mivoStatus::kSuccess);
            return;
        }
    }

    vertex->generateVertexCode("stupidBoidsData");
    vertex->declareVertexInput("normal", 4, "COLOR");
    vertex->declareUniform("mivoModelViewIT", "float4x4");
    code << "outNormal = mul(mivoModelViewIT,normal).xyz;\n";
    const auto frame = [&] { code << "outNormal = mul(stupidBoidsMatrixT,float4(outNormal,0.0));\n"; };
    if (turnLast)
    {
        frame();
        if (rotate)
            mivoBoidsCode::emitRotation(vertex, "outNormal");
    }
    else
    {
        if (rotate)
            mivoBoidsCode::emitRotation(vertex, "outNormal");
        frame();
    }
    vertex->declareVarying("outNormal", "inNormal", 3);
    if (mivoShadingProgramContainer* fragment = vertex->otherProgram(1))
        fragment->codeStream() << "float3 normal=normalize(inNormal);\n";
    status.set(mivoStatus::kSuccess);
}
