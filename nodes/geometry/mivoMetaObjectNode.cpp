/*
 * Gathers field sources for a consumer: the node feeding the plug yields its members, their DAG
 * subtrees yield metaobject nodes, and each of those appends its own sources to one list.
 */
#include "nodes/geometry/mivoMetaObjectNode.h"

#include "nodes/geometry/mivoMetaObject.h"

mivoMetaObjectNode::mivoMetaObjectNode(const std::string& name, mivoNodeContainer* container)
    : mivoLocatorNode(name, container)
{
    registerNodeType<mivoMetaObjectNode>();
}

mivoMetaObjectNode::~mivoMetaObjectNode()
{
    unregisterNodeType<mivoMetaObjectNode>();
}

void mivoMetaObjectNode::computeAttribute(mivoStatus& status, mivoAttributeHandle attribute)
{
    mivoDagNode::compute(status, attribute);
}

void collectSceneMetaObjects(mivoAttributeHandle plug, std::vector<mivoMetaObject*>& list)
{
    // A null plug is not asked for its source; it takes the same path as an unconnected one and
    // leaves the list empty.
    const mivoAttributeHandle source = plug.isNull() ? mivoAttributeHandle() : plug.source();
    if (source.isNull() || source.node() == nullptr)
    {
        list.clear();
        return;
    }
    std::vector<mivoDependencyNode*> members;
    mivoStatus status;
    source.node()->members(status, members);

    std::vector<mivoDagNode*> sources;
    for (mivoDependencyNode* member : members)
        if (member != nullptr && member->isOfType(kMivoDagNodeId))
            static_cast<mivoDagNode*>(member)->collectDescendantsOfType(sources, mivoMetaObjectNode::kTypeId);

    list.clear();
    // The downcast relies on the search above having selected nodes by kTypeId.
    for (mivoDagNode* node : sources)
        static_cast<mivoMetaObjectNode*>(node)->appendMetaObjects(list);
}
