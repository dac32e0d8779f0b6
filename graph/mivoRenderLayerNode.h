#pragma once

#include "graph/mivoDependencyNode.h"

// Render layers: the manager ("renderLayerManager") lists the layers'
// identification numbers in "rlmi", each element connected to the "rlid"
// of one layer ("renderLayer"), and "crl" picks the current one. A layer
// whose "g" is not 0 is global: every node is in it.

class mivoRenderLayerManagerNode : public mivoDependencyNode
{
public:
    mivoRenderLayerManagerNode(const std::string& name, mivoNodeContainer* container);
    ~mivoRenderLayerManagerNode() override;

    // Nothing to compute: the base's success.
    void compute(mivoStatus& status, mivoAttributeHandle plug) override { mivoDependencyNode::compute(status, plug); }

    void initializeAttributes() override;
    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    // The current render layer of a manager (the scene's node named
    // "renderLayerManager"): false when there is no such node or it has no
    // "crl"; otherwise layerIndex receives "crl" and plug the first
    // destination of that element of "rlmi", null when nothing is
    // connected there.
    static bool currentLayerPlug(mivoDependencyNode* manager, int32_t& layerIndex, mivoAttributeHandle& plug);
    // The layer id a plug carries and the "g" of its node; 0 and 1 (a global
    // layer) without a plug.
    static void layerOfPlug(mivoAttributeHandle plug, int32_t& layerId, int32_t& global);

    static inline mivoAttributeBlueprint* s_currentLayer = nullptr;
    static inline mivoAttributeBlueprint* s_layerIds = nullptr;
};

class mivoRenderLayerNode : public mivoDependencyNode
{
public:
    mivoRenderLayerNode(const std::string& name, mivoNodeContainer* container);
    ~mivoRenderLayerNode() override;

    // Nothing to compute: the base's success.
    void compute(mivoStatus& status, mivoAttributeHandle plug) override { mivoDependencyNode::compute(status, plug); }

    void initializeAttributes() override;
    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    static inline mivoAttributeBlueprint* s_global = nullptr;
    static inline mivoAttributeBlueprint* s_renderInfo = nullptr;
    static inline mivoAttributeBlueprint* s_adjustments = nullptr;
};
