/*
 * Writes vertex program code that bends a straight mesh along a curve, reading the curve's frames
 * from a texture that another node supplies. The node calculates no values of its own: its output
 * attribute names the sampler, and the texture behind it is chosen at each request, from the
 * surface set for the draw or from a placeholder. The position and normal code share one block,
 * which finds the two frames around a vertex, and both blend between those frames by its fraction.
 */
#include "nodes/textures/mivoTentacleDisplacementNode.h"

#include "core/mivoEngineServices.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoTypeAttributes.h"
#include "media/mivoImage.h"
#include "render/mivoRenderer.h"
#include "render/mivoShadingProgramContainer.h"
#include "render/mivoTextureHolder.h"

#include <cstring>
#include <ostream>

mivoTentacleDisplacementNode::mivoTentacleDisplacementNode(const std::string& name, mivoNodeContainer* container)
    : mivoDisplacementNode(name, container)
{
    registerNodeType<mivoTentacleDisplacementNode>();
    m_holder = new mivoTextureHolder;
    mivoRenderer* renderer = mivoEngineServices::currentRenderer();
    // Without a renderer the placeholder is still made, just with no context switch around it.
    if (renderer)
        renderer->makeCurrent();
    auto* image = new mivoImage("mivo2DAllocator", 1, 1, 1, 4, UNCOMPRESSED_BYTES, false, 1);
    std::memset(image->levelData(0, 0), 0, 4);
    mivoStatus status;
    m_holder->setImage(status, image, eMivoTexture2D, eMivoSourceImage);
    if (renderer)
        renderer->restoreContext();
    image->release();
}

mivoTentacleDisplacementNode::~mivoTentacleDisplacementNode()
{
    delete m_holder;
    unregisterNodeType<mivoTentacleDisplacementNode>();
}

mivoDependencyNode* mivoTentacleDisplacementNode::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivoTentacleDisplacementNode(name, container);
}

void mivoTentacleDisplacementNode::initializeAttributes()
{
    mivoTypeAttributes attributes;
    mivoAttributeBlueprint* frames = createCompoundBlueprint("dattr");
    for (const char* channel : {"dattrr", "dattrg", "dattrb", "dattra"})
        attributes.addChild(frames, createFloatBlueprint(channel, 0.0f));
    s_frames = attributes.add(frames, mivoTypeAttributes::kOutput);
}

void mivoTentacleDisplacementNode::compute(mivoStatus& status, mivoAttributeHandle plug)
{
    mivoDependencyNode::compute(status, plug);
}

mivoTextureHolder* mivoTentacleDisplacementNode::textureForAttribute(const std::string& name)
{
    if (name != "dattr")
        return nullptr;
    mivoDependencyNode* tentacle = m_tentacle.get();
    if (!tentacle)
        return m_holder;
    // A live surface without "tattr" yields null; the placeholder stands in only when there is no
    // surface.
    const mivoAttributeHandle frames = tentacle->findAttribute("tattr");
    return frames.isNull() ? nullptr : frames.texture();
}

void mivoTentacleDisplacementNode::generateDisplacementCode(mivoStatus& status, const std::string& name,
                                                            mivoShadingProgramContainer* program)
{
    mivoShadingProgramContainer* vertex = program ? program->otherProgram(0) : nullptr;
    if (!vertex || (name != "displacementData" && name != "vertexWorldPos" && name != "normal"))
    {
        status.set(mivoStatus::kFailure);
        return;
    }
    const std::string d = vertex->samplerNameForAttribute(attribute(s_frames).attribute());
    std::ostream& code = vertex->codeStream();

    if (name == "displacementData")
    {
        // Finds the frames on either side of the vertex. A y of 0.51 gives 16.32: frame 16 at 16 /
        // 32, the next at 17 / 32 and a fraction of 0.32. The heights 3/8, 5/8 and 7/8 are the
        // centres of rows 1 to 3 of four.
        code << "float texResName = " << kFrames << ";\n";
        code << "float texelFloatName = position.y * texResName;\n";
        code << "float texelName = floor(texelFloatName);\n";
        code << "float fraction = texelFloatName - texelName;\n";
        code << "float segment = texelName/texResName;\n";
        code << "float segmentNext = (texelName+1)/texResName;\n";
        code << "float4 prevNormal = tex2D(" << d << ",float2(segment,3.0/8.0));\n";
        code << "float4 tangent = tex2D(" << d << ",float2(segment,5.0/8.0));\n";
        code << "float4 binormal = tex2D(" << d << ",float2(segment,7.0/8.0));\n";
        // The axes are the columns, so mesh x runs along the normal, y along the tangent and z
        // along the binormal.
        code << "float4x4 displacementMatrix = float4x4(float4(prevNormal.x, tangent.x, binormal.x, 0.0),"
             << "float4(prevNormal.y, tangent.y, binormal.y, 0.0),"
             << "float4(prevNormal.z, tangent.z, binormal.z, 0.0),"
             << "float4(0,0,0,1));\n";
        code << "float4 futureNormal = tex2D(" << d << ",float2(segmentNext,3.0/8.0));\n";
        code << "float4 futureTangent = tex2D(" << d << ",float2(segmentNext,5.0/8.0));\n";
        code << "float4 futureBinormal = tex2D(" << d << ",float2(segmentNext,7.0/8.0));\n";
        code << "float4x4 futureMatrix = float4x4(float4(futureNormal.x, futureTangent.x, futureBinormal.x, 0.0),"
             << "float4(futureNormal.y, futureTangent.y, futureBinormal.y, 0.0),"
             << "float4(futureNormal.z, futureTangent.z, futureBinormal.z, 0.0),"
             << "float4(0,0,0,1));\n";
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
        // The height only selects the frame. Left in, it would also push the vertex along the
        // tangent, on top of the centre added below. The frame lookup reads position.y, so
        // clearing this copy does not disturb it.
        code << "vertexWorldPos.y = 0.0;\n";
        vertex->generateVertexCode("displacementData");
        const std::string p0 = vertex->newTemporary("float4");
        const std::string p1 = vertex->newTemporary("float4");
        code << p0 << "=tex2D(" << d << ",float2(segment,1.0/8.0));\n";
        code << p1 << "=tex2D(" << d << ",float2(segmentNext,1.0/8.0));\n";
        // Placing the vertex in both frames and blending the results bends the surface gradually
        // instead of in 32 steps.
        code << "vertexWorldPos = lerp(mul(displacementMatrix,vertexWorldPos), mul(futureMatrix,vertexWorldPos), "
                "fraction);\n";
        code << "vertexWorldPos += lerp(" << p0 << "," << p1 << ",fraction);\n";
        // The sum above also added the centre texel's fourth channel to w, and the model view
        // matrix needs a point with w = 1.
        code << "vertexWorldPos.w = 1.0;\n";
        code << "vertexWorldPos = mul(mivoModelView,vertexWorldPos);\n";
        {
            status.set(mivoStatus::kSuccess);
            return;
        }
    }

    vertex->declareVertexInput("normal", 4, "COLOR");
    vertex->declareUniform("mivoModelViewIT", "float4x4");
    code << "outNormal = mul(mivoModelViewIT,normal).xyz;\n";
    // Has to come before the blend, which uses its two matrices and fraction.
    vertex->generateVertexCode("displacementData");
    code << "outNormal = lerp(mul(displacementMatrix,float4(outNormal.x,outNormal.y,outNormal.z,0.0)), "
            "mul(futureMatrix,float4(outNormal.x,outNormal.y,outNormal.z,0.0)), fraction);\n";
    vertex->declareVarying("outNormal", "inNormal", 3);
    // Blending shortens normals: halfway between two unit vectors at right angles the length is
    // about 0.71. The fragment program, if there is one, brings it back to 1.
    if (mivoShadingProgramContainer* fragment = vertex->otherProgram(1))
        fragment->codeStream() << "float3 normal=normalize(inNormal);\n";
    status.set(mivoStatus::kSuccess);
}
