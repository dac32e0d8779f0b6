/*
 * Bakes a path and the animation of a skinned mesh into one float texture, and writes the vertex
 * program code that places, orients and skins each copy from it. A request for the texture
 * attribute leads to the bake; the code generator makes that request first, because the presence
 * of a texture decides what it writes. The block that sets up a boid's frame also declares the
 * coordinates read by the skinning code, so it has to come earlier in the program. The row and
 * column arithmetic of the bake and of the shader text must stay in step.
 */
#include "nodes/textures/mivoStupidSkinnedBoidsDisplacementNode.h"

#include "core/mivoLog.h"
#include "core/mivoMatrix.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoMeshNode.h"
#include "graph/mivoNodeContainer.h"
#include "graph/mivoTypeAttributes.h"
#include "nodes/textures/mivoTextureNode.h"
#include "render/mivoShaderParameter.h"
#include "render/mivoShadingProgramContainer.h"

#include <algorithm>
#include <ostream>
#include <vector>

namespace
{
// Baked image names are numbered per node: two live nodes never share a
// texture of the pool.
int32_t s_nextSkinnedBoidsImageNumber = 0;

// Replaces both lists with one entry per bone, in the mesh's order. The program multiplies rows
// from the texture by a column vector, so positions take the transpose. Normals take the inverse
// transpose of that, which is the plain inverse of the mesh's own matrix.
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
    : mivoBoidsDisplacementNode(name, container, s_plugs,
                                "/internalImages/stupidSkinnedBoidsDisplacement" +
                                    std::to_string(s_nextSkinnedBoidsImageNumber++))
{
    registerNodeType<mivoStupidSkinnedBoidsDisplacementNode>();
}

mivoStupidSkinnedBoidsDisplacementNode::~mivoStupidSkinnedBoidsDisplacementNode()
{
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
    // Fills s_plugs, so it has to run before s_plugs.texture is read below.
    declareBoidsAttributes(attributes, s_plugs);
    s_inputMesh = attributes.add(createMeshBlueprint("ig"), mivoTypeAttributes::kNotStorable);
    s_frames = attributes.add(createIntBlueprint("nof", 10));
    s_animationOffset = attributes.add(createFloatBlueprint("aoff", 0.0f));
    // "aoff" is left out: it reaches the program as a parameter and changes no baked texel, while
    // another mesh or frame count needs a new bake.
    for (mivoAttributeBlueprint* input : {s_inputMesh, s_frames})
        attributes.affects(input, s_plugs.texture);
    attributes.affects(s_inputMesh, mivoDisplacementNode::s_output);
}

void mivoStupidSkinnedBoidsDisplacementNode::compute(mivoStatus& status, mivoAttributeHandle plug)
{
    if (plug.blueprint() != s_plugs.texture)
        return mivoDependencyNode::compute(status, plug);
    bake();
    status.set(mivoStatus::kSuccess);
}

// The input checks come before the scene's time is touched. After them the order is fixed: sizes,
// zeroed texels, path rows, matrix rows, and setTexture once the texels are complete.
void mivoStupidSkinnedBoidsDisplacementNode::bake()
{
    const mivoAttributeHandle source = attribute(s_inputMesh).source();
    if (source.isNull())
    {
        logWarning("please select inputMesh!");
        dropTexture();
        return;
    }
    mivoDependencyNode* node = source.node();
    if (!node || !node->isOfType(kMivoMeshNodeId))
    {
        logWarning("please select mesh for inputGeometry attribute!");
        dropTexture();
        return;
    }
    auto* mesh = static_cast<mivoMeshNode*>(node);
    std::vector<mivoMatrix> transposed, inverses;

    // The bone count is the skeleton's as it stands now.
    collect(mesh, transposed, inverses);
    const int32_t bones = static_cast<int32_t>(transposed.size());

    // No frames for a count below 1. A frame is a column of the texture: a
    // count wider than the driver's textures, or than the texel budget
    // allows for the skeleton's rows, bakes nothing.
    const int32_t frames = std::max(intValue(s_frames), 0);
    // Four path rows plus eight per bone: 100 bones give 804 rows, and 8388608 / 804 allows 10433
    // frames. Without bones the divisor is still 4.
    const int64_t rows = 8 * int64_t{bones} + 4;
    const int64_t cap = std::min<int64_t>(mivoTextureNode::maxTextureSide(), kMaxBakedTexels / rows);
    if (!withinLimit("nof", static_cast<int64_t>(frames), cap))
    {
        dropTexture();
        m_width = m_height = 0;
        return;
    }
    const int32_t resolution = selectedResolution(1024);
    buildPathCurves();
    m_height = 8 * bones + 4;
    // Path samples and frames share the columns. 10 frames with a resolution of 1024 give 1024
    // columns, and the matrix rows fill the first 10 and stay zero in the others.
    m_width = std::max(frames, resolution);
    m_texels.assign(4 * static_cast<size_t>(m_width) * static_cast<size_t>(m_height), 0.0f);
    m_path.fillRows(m_texels.data(), m_width, resolution);

    // Column m is the pose at m / 24 seconds, so that the loop of frames
    // starts at the animation's start whatever the scene's time is now.
    mivoNodeContainer* scene = container();
    const float start = scene ? scene->time() : 0.0f;
    for (int32_t m = 0; m < frames; ++m)
    {
        // Without a container the time cannot be stepped, so the columns are all collected at the
        // same time.
        if (scene)
            scene->setTime(static_cast<float>(m) / static_cast<float>(kFramesPerSecond));
        collect(mesh, transposed, inverses);
        // The rows were sized for the first bone count. Should the mesh report more bones at
        // another time, the extra ones are ignored; missing ones leave zeros.
        const int32_t count = std::min(bones, static_cast<int32_t>(transposed.size()));
        for (int32_t b = 0; b < count; ++b)
            for (int32_t k = 0; k < 4; ++k)
            {
                // Four floats a texel, row after row. For bone 2, k = 1, column 5 and width 1024,
                // the forward row is 21 and the inverse row 25, so forward starts at float 4 * (21
                // * 1024 + 5) = 86036.
                float* forward = &m_texels[4 * (static_cast<size_t>(4 + 8 * b + k) * m_width + m)];
                float* inverse = &m_texels[4 * (static_cast<size_t>(8 + 8 * b + k) * m_width + m)];
                for (int32_t c = 0; c < 4; ++c)
                {
                    forward[c] = transposed[b].m[4 * k + c];
                    inverse[c] = inverses[b].m[4 * k + c];
                }
            }
    }
    // The loop has moved the time of the whole scene, so an early exit added to it would have to
    // restore the time as well.
    if (scene)
        scene->setTime(start);

    setTexture(m_width, m_height);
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
        // The share of the columns that holds frames, such as 10 / 1024. The program wraps the
        // animation phase inside it.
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

std::string mivoStupidSkinnedBoidsDisplacementNode::samplerName(mivoShadingProgramContainer* vertex) const
{
    std::string name;
    if (vertex->parameterNameForAttribute(attribute(s_plugs.texture).attribute(), name).ok())
        vertex->declareUniform(name, "sampler2D");
    return name;
}

// Writes the weighted sum over four bones. It relies on div, stupidSkinnedBoidsCoordinates,
// weights0 and boneIndices0 from the "stupidBoidsData" block. The weights are not divided by their
// sum, so the mesh has to supply weights that add up to 1.
void mivoStupidSkinnedBoidsDisplacementNode::emitSkinning(mivoShadingProgramContainer* vertex, const std::string& s,
                                                          bool normal)
{
    std::ostream& code = vertex->codeStream();
    const std::string i = vertex->newTemporary("float4");
    // Heights count in half rows: a bone's 8 rows are 16 steps, and the centre of row r is 2r + 1.
    // For bone 1 the position starts at 16 + 1, plus 8 for the path rows: 25, the centre of row
    // 12. The normal starts at 16 + 9 + 8 = 33, the centre of row 16, where the inverse begins.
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
    // Gathered in normalS because each term reads the unskinned normal; summing into normal itself
    // would feed later bones a changed input.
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
    mivoShadingProgramContainer* vertex = boidsVertexProgram(status, name, program);
    if (!vertex)
        return;
    // The bake decides whether the program skins.
    attribute(s_plugs.texture).texture();
    // Read after the texture request above, since that request may run the bake and change the
    // holder.
    const bool textured = m_holder != nullptr;
    const std::string s = samplerName(vertex);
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
            // The offset is multiplied by a pace of (1 + w + y / 3) / 2: w = 0.5 and y = 1.5 give
            // 1, w = 1 and y = 3 give 1.5. Travel uses the same pace, so a boid that moves faster
            // also animates faster.
            code << "float stupidSkinnedBoidsCoordinates = boidsAttributes1.w+(1.0 + boidsAttributes1.w+ "
                    "boidsAttributes1.y/3)/2.0*"
                 << ao << ";\n";
            // Wraps the phase into the columns that hold frames. With 1024 columns and 10 frames a
            // phase of 1 is 16 columns, or 1.6 loops; the fraction 0.6 selects column 6, and the
            // half texel moves the lookup to its centre.
            code << "stupidSkinnedBoidsCoordinates = stupidSkinnedBoidsCoordinates / 64 ;\n";
            code << "stupidSkinnedBoidsCoordinates /= skinnedBoidsTextureWidthRatio;\n";
            code << "stupidSkinnedBoidsCoordinates -= floor( stupidSkinnedBoidsCoordinates );\n";
            code << "stupidSkinnedBoidsCoordinates *= skinnedBoidsTextureWidthRatio;\n";
            code << "stupidSkinnedBoidsCoordinates += 0.5/skinnedBoidsTextureWidth;\n";
            // With 10 frames a fraction of 0.95 would land on 10 / 1024, the border of column 10,
            // where filtering could mix in a column without a pose. The limit is 9.5 / 1024, the
            // centre of the last frame.
            code << "stupidSkinnedBoidsCoordinates = min( stupidSkinnedBoidsCoordinates, "
                    "skinnedBoidsTextureWidthRatio - 0.5/skinnedBoidsTextureWidth );\n";
        }
        const std::string o = parameterName(vertex, s_plugs.travel);
        code << "float stupidBoidsCoordinates = boidsAttributes1.x + (1.0 + boidsAttributes1.w+ "
                "boidsAttributes1.y/3)/2.0*"
             << o << ";\n";
        // Builds the boid's place 0.005 further along, with its own angle and distance, so that
        // its heading follows its own track and not the centre line. The two axis variables are
        // then reloaded for the present place, so futureStupidBoidsPos must be finished first.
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
        // Close to the path the offset has no usable direction to normalize, so the path's up axis
        // at the present place is used.
        code << "if( abs( boidsAttributes1.z ) > 0.001 ) stupidBoidsUpVector = normalize( stupidBoidsUpVector );\n";
        code << "else stupidBoidsUpVector = futureStupidBoidsUpVector;\n";
        // Makes the three axes perpendicular. Up (0,1,0) and tangent (1,0,0) give the bivector
        // (0,0,-1) and then up (0,-1,0): the new up is opposite to the old one, and the frame is a
        // rotation without mirroring.
        code << "float3 stupidBoidsBiVector = normalize(cross( stupidBoidsUpVector, stupidBoidsTanVector ));\n";
        code << "stupidBoidsUpVector = cross( stupidBoidsBiVector, stupidBoidsTanVector );\n";
        // The axes are the columns, so the mesh's x axis turns into the direction of travel.
        code << "float4x4 stupidBoidsMatrixT = "
                "float4x4(float4(stupidBoidsTanVector.x,stupidBoidsUpVector.x,stupidBoidsBiVector.x,0.0),"
             << "float4(stupidBoidsTanVector.y,stupidBoidsUpVector.y,stupidBoidsBiVector.y,0.0),"
             << "float4(stupidBoidsTanVector.z,stupidBoidsUpVector.z,stupidBoidsBiVector.z,0.0),float4(0,0,0,1));\n";
        if (intValue(s_plugs.rotate) != 0)
            mivoBoidsCode::emitQuaternion(vertex, parameterName(vertex, s_plugs.rotationOffset));
        status.set(mivoStatus::kSuccess);
        return;
    }

    if (name == "vertexWorldPos")
    {
        vertex->generateVertexCode("position");
        vertex->declareUniform("mivoModelView", "float4x4");
        code << "float4 vertexWorldPos = position;\n";
        // Has to precede the skinning, scaling and placing below, which use the variables it
        // declares.
        vertex->generateVertexCode("stupidBoidsData");
        if (textured)
            emitSkinning(vertex, s, false);
        // Scaling after skinning but before the move resizes the boid about its mesh's origin and
        // leaves its place on the path alone. A w of 1 gives the full "bs", 0 gives two thirds.
        code << "vertexWorldPos.xyz *= (2.0+boidsAttributes1.w)/3.0*" << parameterName(vertex, s_plugs.scale) << ";\n";
        emitPlacedAndTurned(vertex, "vertexWorldPos",
                            [&]
                            {
                                code << "vertexWorldPos = mul(stupidBoidsMatrixT,vertexWorldPos);\n";
                                code << "vertexWorldPos.xyz += stupidBoidsPos;\n";
                            });
        // Turned last, the boid stays in the space the frame and path give it.
        if (intValue(s_plugs.turnLast) == 0)
            code << "vertexWorldPos = mul(mivoModelView,vertexWorldPos);\n";
        status.set(mivoStatus::kSuccess);
        return;
    }

    // emitSkinning reads and rewrites the shader's normal, so it stands between the call that
    // introduces the normal and the one that finishes it.
    beginNormal(vertex);
    if (textured)
        emitSkinning(vertex, s, true);
    endNormal(vertex);
    status.set(mivoStatus::kSuccess);
}
