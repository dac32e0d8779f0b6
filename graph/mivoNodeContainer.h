#pragma once

#include "graph/mivoAttributeHandle.h"
#include "graph/mivoDependencyNodes.h"

#include <cstdint>
#include <map>
#include <vector>

// One scene: owns its nodes, knows them by id, name and type, keeps the
// attributes that follow the scene time and the render-layer choice of the
// moment. Nodes made with the container join its per-type lists by
// themselves; add() hands their ownership to it.
class mivoNodeContainer : public mivoDependencyNodes
{
public:
    mivoNodeContainer() = default;
    // Deletes every node.
    ~mivoNodeContainer() override;

    // Deletes every node, the last made first, and forgets the root, the
    // render-layer plug and the time-driven attributes.
    void clear();

    // The per-type lists: a node is in the list of every id of its type chain.
    void addNodeOfType(int32_t typeId, mivoDependencyNode* node);
    void removeNodeOfType(int32_t typeId, mivoDependencyNode* node);
    // The list for a type id, made empty when the type has none.
    std::vector<mivoDependencyNode*>& nodesOfType(int32_t typeId) { return m_nodesOfType[typeId]; }

    void addTimeDrivenAttribute(mivoAttributeHandle attribute) { m_timeDriven.push_back(attribute); }
    // Drops every time-driven attribute of the node.
    void removeTimeDrivenAttributes(const mivoDependencyNode* node);
    const std::vector<mivoAttributeHandle>& timeDrivenAttributes() const { return m_timeDriven; }

    // The render layer drawing compares against: its id and its global flag.
    int32_t renderLayerId() const { return m_renderLayerId; }
    void setRenderLayerId(int32_t id) { m_renderLayerId = id; }
    int32_t renderLayerAttribute() const { return m_renderLayerAttribute; }
    void setRenderLayerAttribute(int32_t global) { m_renderLayerAttribute = global; }
    mivoAttributeHandle renderLayerHandle() const { return m_renderLayerHandle; }
    void setRenderLayerHandle(mivoAttributeHandle layer) { m_renderLayerHandle = layer; }

private:
    std::map<int32_t, std::vector<mivoDependencyNode*>> m_nodesOfType;
    std::vector<mivoAttributeHandle> m_timeDriven;
    mivoAttributeHandle m_renderLayerHandle;
    int32_t m_renderLayerAttribute = 0;
    int32_t m_renderLayerId = 0;
};
