/*
 * Supplies drawable leaves with a world-placed bounding box and hands drawing to the derived
 * class.
 */
#include "graph/mivoLocatorNode.h"

mivoLocatorNode::mivoLocatorNode(const std::string& name, mivoNodeContainer* container) : mivoDagNode(name, container)
{
    registerNodeType(kMivoLocatorNodeId);
}

mivoLocatorNode::~mivoLocatorNode()
{
    unregisterNodeType(kMivoLocatorNodeId);
}

void mivoLocatorNode::boundingBox(mivoStatus& status, mivoDagPath* path, mivoBoundingBox& box)
{
    status.set(mivoStatus::kSuccess);
    if (isHiddenBox(path, box))
        return;
    // Stored on the path first and then copied out, so the path and the caller hold the same box.
    path->boundingBox() = path->parent() != nullptr ? ownBox().transformed(path->parent()->worldMatrix()) : ownBox();
    box = path->boundingBox();
}

void mivoLocatorNode::draw(mivoDagPath* path)
{
    drawLocator(path);
}
