#include "nodes/materials/mivoSurfaceShaderNode.h"

#include "graph/mivoSurfaceShaderData.h"
#include "render/mivoTangentVertexAttribute.h"

mivoSurfaceShaderNode::mivoSurfaceShaderNode(const std::string& name, mivoNodeContainer* container)
    : mivoDependencyNode(name, container)
{
    registerNodeType<mivoSurfaceShaderNode>();
}

mivoSurfaceShaderNode::~mivoSurfaceShaderNode()
{
    unregisterNodeType<mivoSurfaceShaderNode>();
}

mivoSurfaceShaderData* mivoSurfaceShaderNode::createShaderData(const mivoVertexStreams&)
{
    return new mivoSurfaceShaderData(this);
}

mivoVertexAttribute* mivoSurfaceShaderNode::createVertexAttribute(mivoDagPath*, const std::string& streamName)
{
    return streamName == "tangent" ? new mivoTangentVertexAttribute : nullptr;
}
