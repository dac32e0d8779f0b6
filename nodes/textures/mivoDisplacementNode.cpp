/*
 * Common base for displacement nodes: it registers the type, declares the integer output "ssc",
 * which is not storable, and ignores the drawn surface unless a derived class does something with
 * it.
 */
#include "nodes/textures/mivoDisplacementNode.h"

#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoTypeAttributes.h"

mivoDisplacementNode::mivoDisplacementNode(const std::string& name, mivoNodeContainer* container)
    : mivoDependencyNode(name, container)
{
    registerNodeType<mivoDisplacementNode>();
}

mivoDisplacementNode::~mivoDisplacementNode()
{
    unregisterNodeType<mivoDisplacementNode>();
}

void mivoDisplacementNode::initializeAttributes()
{
    mivoTypeAttributes attributes;
    s_output = attributes.add(createIntBlueprint("ssc", 0), mivoTypeAttributes::kNotStorable);
}

void mivoDisplacementNode::setDrawnSurface(mivoDependencyNode*) {}
