#pragma once

#include "graph/mivoTransformNode.h"

// A skeleton joint ("joint"): a transform without pivots whose matrix adds
// the joint orientation "jo" after the rotation and, with "ssc" set, undoes
// the parent's scale "is" before the translation. "bps" holds the joint's
// world matrix at bind time, which skinning reads.
class mivoJointNode : public mivoTransformNode
{
public:
    mivoJointNode(const std::string& name, mivoNodeContainer* container);
    ~mivoJointNode() override;

    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    // Computes "m"; every other plug goes to the DAG node.
    void compute(mivoStatus& status, mivoAttributeHandle attribute) override;
    void initializeAttributes() override;
    void releaseAttributes() override {}
    // The local matrix the attributes describe.
    mivoMatrix jointMatrix() const;

    static inline mivoAttributeBlueprint* s_jointOrient = nullptr;
    static inline mivoAttributeBlueprint* s_segmentScaleCompensate = nullptr;
    static inline mivoAttributeBlueprint* s_inverseScale = nullptr;
    static inline mivoAttributeBlueprint* s_bindPose = nullptr;

protected:
    // A unit cube at the joint joined with its children's boxes; a joint
    // without children has no limits, so it and its ancestors are never
    // culled.
    void joinChildBoxes(mivoDagPath* path) override;
};
