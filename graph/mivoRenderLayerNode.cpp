/*
 * Holds the render-layer data and resolves the current layer in two steps. currentLayerPlug reads
 * the manager's index and follows that array element to the attribute it feeds; layerOfPlug then
 * takes the layer id from that plug and the global flag from the plug's node. A null plug passes
 * between the two as a valid result, meaning a global layer.
 */
#include "graph/mivoRenderLayerNode.h"

#include "graph/mivoAttributeBlueprint.h"

#include <string>

// --- renderLayerManager.

mivoRenderLayerManagerNode::mivoRenderLayerManagerNode(const std::string& name, mivoNodeContainer* container)
    : mivoDependencyNode(name, container)
{
    registerNodeType(kMivoRenderLayerManagerNodeId);
}

mivoRenderLayerManagerNode::~mivoRenderLayerManagerNode()
{
    unregisterNodeType(kMivoRenderLayerManagerNodeId);
}

mivoDependencyNode* mivoRenderLayerManagerNode::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivoRenderLayerManagerNode(name, container);
}

void mivoRenderLayerManagerNode::initializeAttributes()
{
    mivoStatus status;
    s_currentLayer = createIntBlueprint("crl", 0);
    s_layerIds = createIntBlueprint("rlmi", 0);
    s_layerIds->setArray(status, true);

    addAttribute(status, s_currentLayer);
    addAttribute(status, s_layerIds);
}

bool mivoRenderLayerManagerNode::currentLayerPlug(mivoDependencyNode* manager, int32_t& layerIndex,
                                                  mivoAttributeHandle& plug)
{
    const mivoAttributeHandle current = manager != nullptr ? manager->findAttribute("crl") : mivoAttributeHandle();
    if (current.isNull())
        return false;
    mivoStatus status;
    layerIndex = 0;
    current.getInt(status, layerIndex);
    // The index is used as an element number: "crl" at 2 looks up "rlmi[2]".
    const mivoAttributeHandle element = manager->findAttribute("rlmi[" + std::to_string(layerIndex) + "]");
    // Only the first destination counts when the element feeds several. A missing or unconnected
    // element still returns true with a null plug, so callers must check the plug as well as the
    // result.
    plug = element.isNull() || element.numDestinations() == 0 ? mivoAttributeHandle() : element.destination(0);
    return true;
}

void mivoRenderLayerManagerNode::layerOfPlug(mivoAttributeHandle plug, int32_t& layerId, int32_t& global)
{
    // Set before any read so that the early return leaves id 0 and global 1. The 1 also stays when
    // the plug's node has no "g".
    layerId = 0;
    global = 1;
    if (plug.isNull())
        return;
    mivoStatus status;
    plug.getInt(status, layerId);
    const mivoAttributeHandle layerGlobal = plug.node()->findAttribute("g");
    if (!layerGlobal.isNull())
        layerGlobal.getInt(status, global);
}

// --- renderLayer.

mivoRenderLayerNode::mivoRenderLayerNode(const std::string& name, mivoNodeContainer* container)
    : mivoDependencyNode(name, container)
{
    registerNodeType(kMivoRenderLayerNodeId);
}

mivoRenderLayerNode::~mivoRenderLayerNode()
{
    unregisterNodeType(kMivoRenderLayerNodeId);
}

mivoDependencyNode* mivoRenderLayerNode::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivoRenderLayerNode(name, container);
}

void mivoRenderLayerNode::initializeAttributes()
{
    mivoStatus status;
    s_global = createIntBlueprint("g", 0);
    s_renderInfo = createCompoundBlueprint("ri");
    s_renderInfo->addChild(status, createIntBlueprint("rlid", 0));
    s_renderInfo->addChild(status, createIntBlueprint("rndr", 1));
    s_adjustments = createCompoundBlueprint("oajs");
    s_adjustments->addChild(status, createIntBlueprint("opg", 0));
    s_adjustments->addChild(status, createIntBlueprint("ovl", 0));
    // Makes the whole compound an array, so each element has its own "opg" and "ovl".
    s_adjustments->setArray(status, true);
    s_adjustments->setStorable(status, false);

    addAttribute(status, s_global);
    addAttribute(status, s_renderInfo);
    addAttribute(status, s_adjustments);
}
