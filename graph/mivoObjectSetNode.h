#pragma once

#include "graph/mivoDependencyNode.h"

// A set of nodes ("objectSet"): each element of "dsm" is connected from an
// attribute of a member node.
class mivoObjectSetNode : public mivoDependencyNode
{
public:
    mivoObjectSetNode(const std::string& name, mivoNodeContainer* container);
    ~mivoObjectSetNode() override;

    // Nothing to compute: the base's success.
    void compute(mivoStatus& status, mivoAttributeHandle plug) override { mivoDependencyNode::compute(status, plug); }

    void initializeAttributes() override;
    // The nodes at the sources of the connected "dsm" elements, in element order.
    void members(mivoStatus& status, std::vector<mivoDependencyNode*>& nodes) override;
    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    static inline mivoAttributeBlueprint* s_partitionNumber = nullptr;
    static inline mivoAttributeBlueprint* s_memberships = nullptr;
};

// The set of geometry drawn with one surface shader ("shadingEngine"); the
// shader node is connected to "ss".
class mivoShadingEngineNode : public mivoObjectSetNode
{
public:
    mivoShadingEngineNode(const std::string& name, mivoNodeContainer* container);
    ~mivoShadingEngineNode() override;

    void initializeAttributes() override;
    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    static inline mivoAttributeBlueprint* s_surfaceShader = nullptr;
};
