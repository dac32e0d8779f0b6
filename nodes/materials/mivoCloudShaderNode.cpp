/*
 * Builds the material whose particle quads sample two atlas cells at once. createVertexAttribute
 * supplies "particleColor" from the two cell numbers, and expandParticleQuads lets the base make
 * four corners per particle, then shifts the cell origins to the matching cell corners.
 * generateVertexCode passes the resulting pairs, xy for the first layer and zw for the second, to
 * the fragment program as texCoord0 and texCoord1.
 */
#include "nodes/materials/mivoCloudShaderNode.h"

#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoAttributeHandle.h"
#include "graph/mivoSurfaceShaderData.h"
#include "graph/mivoTypeAttributes.h"
#include "render/mivoShadingProgramContainer.h"
#include "render/mivoVertexAttribute.h"

mivoCloudShaderNode::mivoCloudShaderNode(const std::string& name, mivoNodeContainer* container)
    : mivoParticleShaderNode(name, container)
{
    registerNodeType<mivoCloudShaderNode>();
    m_programPath = "shaders/cloudShader.cg";
}

mivoCloudShaderNode::~mivoCloudShaderNode()
{
    unregisterNodeType<mivoCloudShaderNode>();
}

mivoDependencyNode* mivoCloudShaderNode::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivoCloudShaderNode(name, container);
}

void mivoCloudShaderNode::initializeAttributes()
{
    mivoTypeAttributes attributes;
    s_secondCloudColor = attributes.add(createColorBlueprint("cl2", 0.25f, 0.25f, 0.25f));
    s_firstCell = attributes.add(createIntBlueprint("ctex", 0));
    s_secondCell = attributes.add(createIntBlueprint("cc", 0));
    // Both cell numbers are baked into the generated "particleColor" stream, so a change to either
    // has to reach the reset plug; "cl2" is not in the stream and has no such link.
    attributes.affects(s_firstCell, s_vertexAttributeReset);
    attributes.affects(s_secondCell, s_vertexAttributeReset);
}

mivoVertexAttribute* mivoCloudShaderNode::createVertexAttribute(mivoDagPath* path, const std::string& streamName)
{
    if (streamName == "particleColor")
        return new mivoParticleColorVertexAttribute(intValue(s_firstCell), intValue(s_secondCell));
    return mivoParticleShaderNode::createVertexAttribute(path, streamName);
}

void mivoCloudShaderNode::expandParticleQuads(const mivoVertexStreams& streams, mivoParticleShaderData* data)
{
    mivoParticleShaderNode::expandParticleQuads(streams, data);
    mivoVertexStream* cells = findVertexStream(data->streams(), "particleColor");
    const mivoVertexStream* position = findVertexStream(streams, "position");
    const int32_t n = position ? position->count() : 0;
    // The base must already have written four entries per particle; with fewer, the loop below
    // would run past the stream.
    if (!cells || n <= 0 || cells->count() < 4 * n)
        return;
    float* corners = cells->lock(4 * n, true);
    if (!corners)
        return;
    // Per corner block: which of x, y, z, w move a quarter (a cell's width).
    static const float kShift[4][4] = {
        {0, 0, 0, 0}, {0.25f, 0, 0.25f, 0}, {0.25f, 0.25f, 0.25f, 0.25f}, {0, 0.25f, 0, 0.25f}};
    for (int32_t k = 1; k < 4; ++k)
        for (int32_t i = 0; i < n; ++i)
        {
            // Corners lie in blocks of n, not particle by particle: with n = 100, corner 2 of
            // particle 7 is entry 207. Block 0 keeps the cell's origin, so the loop starts at k =
            // 1; an origin of (0.5, 0.25) becomes (0.75, 0.5) in block 2.
            float* e = corners + 4 * (static_cast<size_t>(k) * n + i);
            for (int c = 0; c < 4; ++c)
                e[c] += kShift[k][c];
        }
    cells->unlock();
}

void mivoCloudShaderNode::generateVertexCode(const std::string& name, mivoShadingProgramContainer* program)
{
    if (!program)
        return;
    mivoShadingProgramContainer* vertex = program->otherProgram(0);
    mivoShadingProgramContainer* fragment = program->otherProgram(1);
    if (name == "texCoord0" || name == "texCoord1")
    {
        program->generateVertexCode("particleColor");
        const bool first = name == "texCoord0";
        if (first && vertex)
            vertex->declareVertexInput("texCoord0", 4, "TEXCOORD");
        const std::string layer = vertex ? vertex->interpolatedTemporary(2) : program->interpolatedTemporary(2);
        if (vertex)
            vertex->codeStream() << layer << (first ? ".xy=particleColor.xy;\n" : "=particleColor.zw;\n");
        if (fragment)
            fragment->codeStream() << "float2 " << name << "=" << layer << ";\n";
        return;
    }
    if (name == "particleColor")
    {
        if (vertex)
            vertex->declareVertexInput("particleColor", 4, "TEXCOORD");
        return;
    }
    mivoParticleShaderNode::generateVertexCode(name, program);
}
