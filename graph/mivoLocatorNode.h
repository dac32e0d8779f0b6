#pragma once

#include "graph/mivoDagNode.h"

// The base of the engine's drawable leaves (lights, procedural geometry,
// screen-space passes, player-interface nodes): a DAG node that draws itself
// through drawLocator, with a box of its own. The script type "locator"
// makes a plain DAG node, not one of these.
class mivoLocatorNode : public mivoDagNode
{
public:
    ~mivoLocatorNode() override;

    void initializeAttributes() override {}
    void releaseAttributes() override {}
    // The node's own box (set by derived classes) placed by the parent
    // path's world matrix, as it is for a root path; empty while "pvis" is 0.
    void boundingBox(mivoStatus& status, mivoDagPath* path, mivoBoundingBox& box) override;
    void draw(mivoDagPath* path) override;

    // Draws the node for one instance path; called on the main thread while
    // a view renders, with the path's world matrix available through the path.
    virtual void drawLocator(mivoDagPath* path) = 0;

protected:
    mivoLocatorNode(const std::string& name, mivoNodeContainer* container);
};
