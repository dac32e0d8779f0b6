#pragma once

#include "graph/mivoDependencyNode.h"

// The scene's clock ("time"): the container sets "o" to the scene time in
// seconds whenever the time changes; animated nodes connect to it.
class mivoTimeNode : public mivoDependencyNode
{
public:
    mivoTimeNode(const std::string& name, mivoNodeContainer* container);
    ~mivoTimeNode() override;

    // Nothing to compute: the base's success.
    void compute(mivoStatus& status, mivoAttributeHandle plug) override { mivoDependencyNode::compute(status, plug); }

    void initializeAttributes() override;
    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    static inline mivoAttributeBlueprint* s_output = nullptr;
};
