#pragma once

#include "graph/mivoLocatorNode.h"

#include <vector>

class mivoMetaObject;

// The base of the nodes that place field sources in a scene (script type
// "mivoMetaObject", which scripts create as a plain DAG node). Consumers
// collect them through an object set (collectSceneMetaObjects).
class mivoMetaObjectNode : public mivoLocatorNode
{
public:
    static constexpr int32_t kTypeId = kMivoEngineTypeIdBase + 41;

    ~mivoMetaObjectNode() override;

    // mivoDagNode::compute for the attribute.
    virtual void computeAttribute(mivoStatus& status, mivoAttributeHandle attribute);
    // Appends the node's sources; they stay owned by the node and valid
    // until its next appendMetaObjects or its destruction.
    virtual void appendMetaObjects(std::vector<mivoMetaObject*>& list) = 0;

protected:
    mivoMetaObjectNode(const std::string& name, mivoNodeContainer* container);
};

// Fills list with the sources of every metaobject node that is a member of
// the object set feeding plug, or lies below such a member in the DAG, in
// member order. An unconnected plug empties the list.
void collectSceneMetaObjects(mivoAttributeHandle plug, std::vector<mivoMetaObject*>& list);
