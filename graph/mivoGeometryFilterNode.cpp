/*
 * Gives deformer node types their common plugs, an array of input compounds and an array of output
 * geometries, and registers each instance's type for the span of its life.
 */
#include "graph/mivoGeometryFilterNode.h"

#include "graph/mivoAttributeBlueprint.h"

mivoGeometryFilterNode::mivoGeometryFilterNode(const std::string& name, mivoNodeContainer* container)
    : mivoDependencyNode(name, container)
{
    registerNodeType(kMivoGeometryFilterNodeId);
}

mivoGeometryFilterNode::~mivoGeometryFilterNode()
{
    unregisterNodeType(kMivoGeometryFilterNodeId);
}

mivoDependencyNode* mivoGeometryFilterNode::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivoGeometryFilterNode(name, container);
}

void mivoGeometryFilterNode::initializeAttributes()
{
    mivoStatus status;
    s_input = createCompoundBlueprint("ip");
    s_input->addChild(status, createIntBlueprint("ig", 0));
    s_input->setArray(status, true);
    s_outputGeometry = createIntBlueprint("og", 0);
    s_outputGeometry->setStorable(status, false);
    s_outputGeometry->setArray(status, true);

    addAttribute(status, s_input);
    addAttribute(status, s_outputGeometry);
    // Declared on the whole "ip" compound array, not only on "ig", so the outputs depend on
    // everything an input element carries.
    attributeAffects(status, s_input, s_outputGeometry);
}
