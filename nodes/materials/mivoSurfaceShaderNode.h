#pragma once

#include "graph/mivoDependencyNode.h"
#include "graph/mivoSurfaceShader.h"

#include <cstdint>
#include <string>

// The base of the materials ("surfaceShader", never created by name): a
// dependency node that implements the mesh draw's drawing contract
// (mivoSurfaceShader). Shader node types derive from it and implement the
// drawing operations, and declare the attributes "sp" (evaluating it loads
// and compiles the colour shader), "vac" (the vertex-attribute sources) and
// "dsp" (the depth shader). Main thread only.
class mivoSurfaceShaderNode : public mivoDependencyNode, public mivoSurfaceShader
{
public:
    static constexpr int32_t kTypeId = kMivoSurfaceShaderNodeId;

    mivoSurfaceShaderNode(const std::string& name, mivoNodeContainer* container);
    ~mivoSurfaceShaderNode() override;

    mivoDependencyNode* shaderNode() override { return this; }

    // The base makes a mivoSurfaceShaderData.
    mivoSurfaceShaderData* createShaderData(const mivoVertexStreams& meshStreams) override;
    // The base makes a mivoTangentVertexAttribute for "tangent"; subclasses
    // add names and fall back to it.
    mivoVertexAttribute* createVertexAttribute(mivoDagPath* path, const std::string& streamName) override;
};
