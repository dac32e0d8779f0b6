/*
 * Keeps set membership purely as connections: members() follows each array element back to the
 * node that feeds it. Each constructor registers its own class's type id and the matching
 * destructor unregisters it. A shading engine therefore registers under the set's id first and
 * then under its own, and leaves in reverse order.
 */
#include "graph/mivoObjectSetNode.h"

#include "graph/mivoAttributeBlueprint.h"

namespace
{
mivoAttributeBlueprint* unstoredInt(const char* name, int32_t value)
{
    mivoStatus status;
    mivoAttributeBlueprint* blueprint = createIntBlueprint(name, value);
    blueprint->setStorable(status, false);
    return blueprint;
}
} // namespace

mivoObjectSetNode::mivoObjectSetNode(const std::string& name, mivoNodeContainer* container)
    : mivoDependencyNode(name, container)
{
    registerNodeType(kMivoObjectSetNodeId);
}

mivoObjectSetNode::~mivoObjectSetNode()
{
    unregisterNodeType(kMivoObjectSetNodeId);
}

mivoDependencyNode* mivoObjectSetNode::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivoObjectSetNode(name, container);
}

void mivoObjectSetNode::initializeAttributes()
{
    mivoStatus status;
    s_partitionNumber = unstoredInt("pcnr", 0);
    s_memberships = unstoredInt("dsm", 0);
    s_memberships->setArray(status, true);

    addAttribute(status, s_partitionNumber);
    addAttribute(status, s_memberships);
    attributeAffects(status, s_memberships, s_partitionNumber);
}

void mivoObjectSetNode::members(mivoStatus& status, std::vector<mivoDependencyNode*>& nodes)
{
    const mivoAttributeHandle memberships(this, s_memberships);
    const int count = memberships.numElements();
    for (int position = 0; position < count; ++position)
    {
        // An unconnected element has a null source and is skipped. Nodes are appended without
        // clearing the caller's vector, and a node feeding two elements is listed twice.
        const mivoAttributeHandle source = memberships.elementAt(position).source();
        if (!source.isNull())
            nodes.push_back(source.node());
    }
    status.set(mivoStatus::kSuccess);
}

mivoShadingEngineNode::mivoShadingEngineNode(const std::string& name, mivoNodeContainer* container)
    : mivoObjectSetNode(name, container)
{
    registerNodeType(kMivoShadingEngineNodeId);
}

mivoShadingEngineNode::~mivoShadingEngineNode()
{
    unregisterNodeType(kMivoShadingEngineNodeId);
}

mivoDependencyNode* mivoShadingEngineNode::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivoShadingEngineNode(name, container);
}

void mivoShadingEngineNode::initializeAttributes()
{
    mivoStatus status;
    // Makes only what this class adds. Running the base version from here would overwrite the
    // static blueprint pointers that members() reads.
    s_surfaceShader = unstoredInt("ss", 1);

    addAttribute(status, s_surfaceShader);
}
