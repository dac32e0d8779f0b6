/*
 * Declares a node type with one float attribute, "o", starting at 0, and pairs a register call in
 * the constructor with an unregister call in the destructor.
 */
#include "graph/mivoTimeNode.h"

#include "graph/mivoAttributeBlueprint.h"

mivoTimeNode::mivoTimeNode(const std::string& name, mivoNodeContainer* container) : mivoDependencyNode(name, container)
{
    registerNodeType(kMivoTimeNodeId);
}

mivoTimeNode::~mivoTimeNode()
{
    unregisterNodeType(kMivoTimeNodeId);
}

mivoDependencyNode* mivoTimeNode::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivoTimeNode(name, container);
}

void mivoTimeNode::initializeAttributes()
{
    mivoStatus status;
    s_output = createFloatBlueprint("o", 0.0f);
    // Both settings are made before addAttribute hands the blueprint to the type.
    s_output->setStorable(status, false);
    s_output->setTimeDriven(status, true);

    addAttribute(status, s_output);
}
