#include "nodes/textures/mivoStupidSkinnedBoidsDisplacementNode.h"

#include "core/mivoLog.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoMeshNode.h"
#include "graph/mivoNodeContainer.h"
#include "graph/mivoTypeAttributes.h"
#include "media/mivoImage.h"
#include "render/mivoShaderParameter.h"
#include "render/mivoShadingProgramContainer.h"
#include "render/mivoTextureHolder.h"

#include <algorithm>
#include <ostream>

namespace
{
// Baked image names are numbered per node: two live nodes never share a
// texture of the pool.
int32_t s_nextImageNumber = 0;

void collect(mivoMeshNode* mesh, std::vector<mivoMatrix>& transposed, std::vector<mivoMatrix>& inverses)
{
    std::vector<mivoMatrix> matrices;
    mesh->collectSkinMatrices(matrices);
    transposed.clear();
    inverses.clear();
    for (const mivoMatrix& matrix : matrices)
    {
        transposed.push_back(matrix.transposed());
        inverses.push_back(matrix.transposed().inverse().transposed());
    }
}
} // namespace

mivoStupidSkinnedBoidsDisplacementNode::mivoStupidSkinnedBoidsDisplacementNode(const std::string& name,
                                                                               mivoNodeContainer* container)
    : mivoDisplacementNode(name, container)
{
    registerNodeType<mivoStupidSkinnedBoidsDisplacementNode>();
    m_imageName = "/internalImages/stupidSkinnedBoidsDisplacement" + std::to_string(s_nextImageNumber++);
}

mivoStupidSkinnedBoidsDisplacementNode::~mivoStupidSkinnedBoidsDisplacementNode()
{
    delete m_holder;
    unregisterNodeType<mivoStupidSkinnedBoidsDisplacementNode>();
}

mivoDependencyNode* mivoStupidSkinnedBoidsDisplacementNode::creator(const std::string& name,
                                                                    mivoNodeContainer* container)
{
    return new mivoStupidSkinnedBoidsDisplacementNode(name, container);
}

void mivoStupidSkinnedBoidsDisplacementNode::initializeAttributes()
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
    s_inputMesh = attributes.add(createMeshBlueprint("ig"), mivoTypeAttributes::kNotStorable);
    s_frames = attributes.add(createIntBlueprint("nof", 10));
    s_animationOffset = attributes.add(createFloatBlueprint("aoff", 0.0f));
    for (mivoAttributeBlueprint* input : {s_pathSet, s_resolution, s_wrap, s_inputMesh, s_frames})
        attributes.affects(input, s_texture);
    for (mivoAttributeBlueprint* input : {s_rotate, s_turnLast, s_inputMesh})
        attributes.affects(input, mivoDisplacementNode::s_output);
}

int32_t mivoStupidSkinnedBoidsDisplacementNode::intValue(const mivoAttributeBlueprint* blueprint) const
{
    int32_t value = 0;
    mivoStatus status;
    attribute(blueprint).getInt(status, value);
    return value;
}

void mivoStupidSkinnedBoidsDisplacementNode::compute(mivoStatus& status, mivoAttributeHandle plug)
{
    if (plug.blueprint() != s_texture)
        return mivoDependencyNode::compute(status, plug);
    bake();
    status.set(mivoStatus::kSuccess);
}

void mivoStupidSkinnedBoidsDisplacementNode::buildPathCurves()
{
    const mivoAttributeHandle source = attribute(s_pathSet).source();
    m_path.build(source.isNull() ? nullptr : source.node(), name());
}

void mivoStupidSkinnedBoidsDisplacementNode::dropTexture()
{
    delete m_holder;
    m_holder = nullptr;
    m_texels.clear();
}

void mivoStupidSkinnedBoidsDisplacementNode::bake()
{
    const mivoAttributeHandle source = attribute(s_inputMesh).source();
    if (source.isNull())
    {
        logWarning("please select inputMesh!");
        {
            dropTexture();
            return;
        }
    }
    mivoDependencyNode* node = source.node();
    if (!node || !node->isOfType(kMivoMeshNodeId))
    {
        logWarning("please select mesh for inputGeometry attribute!");
        {
            dropTexture();
            return;
        }
    }
    auto* mesh = static_cast<mivoMeshNode*>(node);
    std::vector<mivoMatrix> transposed, inverses;

    // No frames for a count below 1.
    const int32_t frames = std::max(intValue(s_frames), 0);
    static const int32_t kResolutions[] = {256, 512, 1024, 2048};
    const int32_t selector = intValue(s_resolution);
    const int32_t resolution = selector >= 0 && selector < 4 ? kResolutions[selector] : 1024;
    buildPathCurves();

    // The bone count is the skeleton's as it stands now.
    collect(mesh, transposed, inverses);
    const int32_t bones = static_cast<int32_t>(transposed.size());
    m_height = 8 * bones + 4;
    m_width = std::max(frames, resolution);
    m_texels.assign(4 * static_cast<size_t>(m_width) * static_cast<size_t>(m_height), 0.0f);
    m_path.fillRows(m_texels.data(), m_width, resolution);

    // Column m is the pose at m / 24 seconds, so that the loop of frames
    // starts at the animation's start whatever the scene's time is now.
    mivoNodeContainer* scene = container();
    const float start = scene ? scene->time() : 0.0f;
    for (int32_t m = 0; m < frames; ++m)
    {
        if (scene)
            scene->setTime(static_cast<float>(m) / static_cast<float>(kFramesPerSecond));
        collect(mesh, transposed, inverses);
        const int32_t count = std::min(bones, static_cast<int32_t>(transposed.size()));
        for (int32_t b = 0; b < count; ++b)
            for (int32_t k = 0; k < 4; ++k)
            {
                float* forward = &m_texels[4 * (static_cast<size_t>(4 + 8 * b + k) * m_width + m)];
                float* inverse = &m_texels[4 * (static_cast<size_t>(8 + 8 * b + k) * m_width + m)];
                for (int32_t c = 0; c < 4; ++c)
                {
                    forward[c] = transposed[b].m[4 * k + c];
                    inverse[c] = inverses[b].m[4 * k + c];
                }
            }
    }
    if (scene)
        scene->setTime(start);

    auto* image = new mivoImage(m_imageName, static_cast<uint32_t>(m_width), static_cast<uint32_t>(m_height), 1, 4,
                                UNCOMPRESSED_FLOAT32, false, 1);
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

mivoTextureHolder* mivoStupidSkinnedBoidsDisplacementNode::textureForAttribute(const std::string& name)
{
    return name == "texattr" ? m_holder : nullptr;
}

void mivoStupidSkinnedBoidsDisplacementNode::setProgramParameters(mivoStatus& status, mivoShaderParameter* parameter)
{
    mivoShadingProgramContainer* program = parameter ? parameter->container() : nullptr;
    const std::string name = parameter ? parameter->name() : std::string();
    if (!program)
    {
        status.set(mivoStatus::kFailure);
        return;
    }
    if (name == "skinnedBoidsTextureWidth")
        program->setFloatParameter(name, static_cast<float>(m_width));
    else if (name == "skinnedBoidsTextureWidthRatio")
    {
        // Before the first bake there is no width to divide by.
        const float frames = static_cast<float>(std::max(intValue(s_frames), 0));
        program->setFloatParameter(name, m_width > 0 ? frames / static_cast<float>(m_width) : 0.0f);
    }
    else if (name == "skinnedBoidsTextureHeight")
        program->setFloatParameter(name, static_cast<float>(m_height));
    else
    {
        status.set(mivoStatus::kFailure);
        return;
    }
    status.set(mivoStatus::kSuccess);
}

std::string mivoStupidSkinnedBoidsDisplacementNode::parameterName(mivoShadingProgramContainer* vertex,
                                                                  const mivoAttributeBlueprint* blueprint) const
{
    return vertex->samplerNameForAttribute(attribute(blueprint).attribute());
}

std::string mivoStupidSkinnedBoidsDisplacementNode::samplerName(mivoShadingProgramContainer* vertex) const
{
    std::string name;
    if (vertex->parameterNameForAttribute(attribute(s_texture).attribute(), name).ok())
        vertex->declareUniform(name, "sampler2D");
    return name;
}

void mivoStupidSkinnedBoidsDisplacementNode::emitSkinning(mivoShadingProgramContainer* vertex, const std::string& s,
                                                          bool normal)
{
    std::ostream& code = vertex->codeStream();
    const std::string i = vertex->newTemporary("float4");
    code << i << " = boneIndices0*16;\n";
    static const char* const kComponents[] = {"x", "y", "z", "w"};
    std::string j[4];
    for (int32_t c = 0; c < 4; ++c)
    {
        j[c] = vertex->newTemporary("float4");
        code << j[c] << " = float4(" << i << "." << kComponents[c] << ");\n";
        code << j[c] << (normal ? " += float4(9,11,13,15); " : " += float4(1,3,5,7); ") << "\n";
        code << j[c] << " *= div; \n";
    }
    static const char* const kPosition[] = {
        "vertexWorldPos = weights0.x * mul(float4x4(tex2D(", "vertexWorldPos += weights0.y * mul(float4x4(tex2D(",
        "vertexWorldPos += weights0.z * mul(float4x4(tex2D(", "vertexWorldPos += weights0.w * mul(float4x4(tex2D("};
    static const char* const kNormal[] = {
        "float4 normalS = weights0.x * mul(float4x4(tex2D(", "normalS += weights0.y * mul(float4x4(tex2D(",
        "normalS += weights0.z * mul(float4x4(tex2D(", "normalS += weights0.w * mul(float4x4(tex2D("};
    const std::string at = ",float2(stupidSkinnedBoidsCoordinates, 8.0 * div + ";
    for (int32_t c = 0; c < 4; ++c)
        code << (normal ? kNormal[c] : kPosition[c]) << s << at << j[c] << ".x)),tex2D(" << s << at << j[c]
             << ".y)),tex2D(" << s << at << j[c] << ".z)),tex2D(" << s << at << j[c] << ".w))), "
             << (normal ? "normal" : "position") << ");\n";
    if (normal)
        code << "normal = normalS;\n";
}

void mivoStupidSkinnedBoidsDisplacementNode::generateDisplacementCode(mivoStatus& status, const std::string& name,
                                                                      mivoShadingProgramContainer* program)
{
    mivoShadingProgramContainer* vertex = program ? program->otherProgram(0) : nullptr;
    if (!vertex || (name != "stupidBoidsData" && name != "vertexWorldPos" && name != "normal"))
    {
        status.set(mivoStatus::kFailure);
        return;
    }
    // The bake decides whether the program skins.
    attribute(s_texture).texture();
    const bool textured = m_holder != nullptr;
    const std::string s = samplerName(vertex);
    const bool rotate = intValue(s_rotate) != 0;
    const bool turnLast = intValue(s_turnLast) != 0;
    std::ostream& code = vertex->codeStream();

    if (name == "stupidBoidsData")
    {
        vertex->declareVertexInput("boidsAttributes1", 4, "TEXCOORD");
        // The path lookups read the texture height with or without a bake.
        for (const char* uniform :
             {"skinnedBoidsTextureWidth", "skinnedBoidsTextureWidthRatio", "skinnedBoidsTextureHeight"})
            vertex->declareUniform(uniform, "float");
        if (textured)
        {
            vertex->declareVertexInput("weights0", 4, "TEXCOORD");
            vertex->declareVertexInput("boneIndices0", 4, "TEXCOORD");
            const std::string ao = parameterName(vertex, s_animationOffset);
            code << "float div = 1.0 / (skinnedBoidsTextureHeight * 2.0);\n";
            code << "float stupidSkinnedBoidsCoordinates = boidsAttributes1.w+(1.0 + boidsAttributes1.w+ "
                    "boidsAttributes1.y/3)/2.0*"
                 << ao << ";\n";
            code << "stupidSkinnedBoidsCoordinates = stupidSkinnedBoidsCoordinates / 64 ;\n";
            code << "stupidSkinnedBoidsCoordinates /= skinnedBoidsTextureWidthRatio;\n";
            code << "stupidSkinnedBoidsCoordinates -= floor( stupidSkinnedBoidsCoordinates );\n";
            code << "stupidSkinnedBoidsCoordinates *= skinnedBoidsTextureWidthRatio;\n";
            code << "stupidSkinnedBoidsCoordinates += 0.5/skinnedBoidsTextureWidth;\n";
            code << "stupidSkinnedBoidsCoordinates = min( stupidSkinnedBoidsCoordinates, "
                    "skinnedBoidsTextureWidthRatio - 0.5/skinnedBoidsTextureWidth );\n";
        }
        const std::string o = parameterName(vertex, s_travel);
        code << "float stupidBoidsCoordinates = boidsAttributes1.x + (1.0 + boidsAttributes1.w+ "
                "boidsAttributes1.y/3)/2.0*"
             << o << ";\n";
        code << "float4 futureStupidBoidsUpVector = tex2D(" << s
             << ",float2(stupidBoidsCoordinates + 0.005, 3.0/(2.0*skinnedBoidsTextureHeight) ));\n";
        code << "float4 futureStupidBoidsBiVector = tex2D(" << s
             << ",float2(stupidBoidsCoordinates + 0.005, 5.0/(2.0*skinnedBoidsTextureHeight) ));\n";
        code << "float3 futureStupidBoidsPos = tex2D(" << s
             << ",float2(stupidBoidsCoordinates + 0.005, 1.0/(2.0*skinnedBoidsTextureHeight))).xyz + "
                "boidsAttributes1.z*(cos(boidsAttributes1.y)*futureStupidBoidsBiVector.xyz*futureStupidBoidsBiVector."
                "w + sin(boidsAttributes1.y)*futureStupidBoidsUpVector.xyz*futureStupidBoidsUpVector.w);\n";
        code << "futureStupidBoidsUpVector = tex2D(" << s
             << ",float2(stupidBoidsCoordinates, 3.0/(2.0*skinnedBoidsTextureHeight) ));\n";
        code << "futureStupidBoidsBiVector = tex2D(" << s
             << ",float2(stupidBoidsCoordinates, 5.0/(2.0*skinnedBoidsTextureHeight) ));\n";
        code << "float3 stupidBoidsUpVector = "
                "boidsAttributes1.z*(cos(boidsAttributes1.y)*futureStupidBoidsBiVector.xyz*futureStupidBoidsBiVector."
                "w + sin(boidsAttributes1.y)*futureStupidBoidsUpVector.xyz*futureStupidBoidsUpVector.w);\n";
        code << "float3 stupidBoidsPos = tex2D(" << s
             << ",float2(stupidBoidsCoordinates, 1.0/(2.0*skinnedBoidsTextureHeight))).xyz + stupidBoidsUpVector;\n";
        code << "float3 stupidBoidsTanVector = normalize( futureStupidBoidsPos - stupidBoidsPos );\n";
        code << "if( abs( boidsAttributes1.z ) > 0.001 ) stupidBoidsUpVector = normalize( stupidBoidsUpVector );\n";
        code << "else stupidBoidsUpVector = futureStupidBoidsUpVector;\n";
        code << "float3 stupidBoidsBiVector = normalize(cross( stupidBoidsUpVector, stupidBoidsTanVector ));\n";
        code << "stupidBoidsUpVector = cross( stupidBoidsBiVector, stupidBoidsTanVector );\n";
        code << "float4x4 stupidBoidsMatrixT = "
                "float4x4(float4(stupidBoidsTanVector.x,stupidBoidsUpVector.x,stupidBoidsBiVector.x,0.0),"
             << "float4(stupidBoidsTanVector.y,stupidBoidsUpVector.y,stupidBoidsBiVector.y,0.0),"
             << "float4(stupidBoidsTanVector.z,stupidBoidsUpVector.z,stupidBoidsBiVector.z,0.0),float4(0,0,0,1));\n";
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
        code << "float4 vertexWorldPos = position;\n";
        vertex->generateVertexCode("stupidBoidsData");
        if (textured)
            emitSkinning(vertex, s, false);
        code << "vertexWorldPos.xyz *= (2.0+boidsAttributes1.w)/3.0*" << parameterName(vertex, s_scale) << ";\n";
        const auto frameAndMove = [&]
        {
            code << "vertexWorldPos = mul(stupidBoidsMatrixT,vertexWorldPos);\n";
            code << "vertexWorldPos.xyz += stupidBoidsPos;\n";
        };
        if (turnLast)
        {
            frameAndMove();
            if (rotate)
                mivoBoidsCode::emitRotation(vertex, "vertexWorldPos");
        }
        else
        {
            if (rotate)
                mivoBoidsCode::emitRotation(vertex, "vertexWorldPos");
            frameAndMove();
            code << "vertexWorldPos = mul(mivoModelView,vertexWorldPos);\n";
        }
        {
            status.set(mivoStatus::kSuccess);
            return;
        }
    }

    vertex->generateVertexCode("stupidBoidsData");
    vertex->declareVertexInput("normal", 4, "COLOR");
    vertex->declareUniform("mivoModelViewIT", "float4x4");
    if (textured)
        emitSkinning(vertex, s, true);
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
