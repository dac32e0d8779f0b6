/*
 * Registers the pose type as one more level above the base constructor's, and gives that level
 * back before the base destructor runs.
 */
#include "graph/mivoDagPoseNode.h"

mivoDagPoseNode::mivoDagPoseNode(const std::string& name, mivoNodeContainer* container)
    : mivoDependencyNode(name, container)
{
    registerNodeType(kMivoDagPoseNodeId);
}

mivoDagPoseNode::~mivoDagPoseNode()
{
    unregisterNodeType(kMivoDagPoseNodeId);
}

mivoDependencyNode* mivoDagPoseNode::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivoDagPoseNode(name, container);
}
