#pragma once

#include "core/mivoMatrix.h"
#include "graph/mivoGeometryFilterNode.h"

#include <vector>

// A skin deformer ("skinCluster"): the influences "ma", one matrix element
// per bone connected from its joint, and the geometry matrix "gm". It
// computes nothing itself; the mesh node connected to it gathers the bone
// matrices through it.
class mivoSkinClusterNode : public mivoGeometryFilterNode
{
public:
    mivoSkinClusterNode(const std::string& name, mivoNodeContainer* container);
    ~mivoSkinClusterNode() override;

    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    void compute(mivoStatus& status, mivoAttributeHandle plug) override
    {
        mivoGeometryFilterNode::compute(status, plug);
    }
    void initializeAttributes() override;
    void releaseAttributes() override {}

    // One skinning matrix per "ma" index, G x inverse(bind pose) x joint
    // world x inverse(G). Vertices name their bones by
    // that index, so an index without a joint behind it keeps its place with
    // the identity.
    void collectBoneMatrices(std::vector<mivoMatrix>& matrices);

    static inline mivoAttributeBlueprint* s_matrix = nullptr;
    static inline mivoAttributeBlueprint* s_geometryMatrix = nullptr;
};
