#pragma once

#include "graph/mivoDependencyNode.h"

// A stored pose of the authoring tool ("dagPose"): loaded, never used.
class mivoDagPoseNode : public mivoDependencyNode
{
public:
    mivoDagPoseNode(const std::string& name, mivoNodeContainer* container);
    ~mivoDagPoseNode() override;

    // Nothing to compute: the base's success.
    void compute(mivoStatus& status, mivoAttributeHandle plug) override { mivoDependencyNode::compute(status, plug); }

    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);
};
