#pragma once

#include "graph/mivoDependencyNode.h"

// The base of deformers ("geometryFilter"): input geometries "ip" (each a
// compound with "ig") and output geometries "og". It computes nothing; the
// skin cluster derives from it.
class mivoGeometryFilterNode : public mivoDependencyNode
{
public:
    mivoGeometryFilterNode(const std::string& name, mivoNodeContainer* container);
    ~mivoGeometryFilterNode() override;

    // Nothing to compute: the base's success.
    void compute(mivoStatus& status, mivoAttributeHandle plug) override { mivoDependencyNode::compute(status, plug); }

    void initializeAttributes() override;
    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    static inline mivoAttributeBlueprint* s_input = nullptr;
    static inline mivoAttributeBlueprint* s_outputGeometry = nullptr;
};
