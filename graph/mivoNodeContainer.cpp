#include "graph/mivoNodeContainer.h"

#include "graph/mivoAttribute.h"
#include "graph/mivoDependencyNode.h"

#include <algorithm>

mivoNodeContainer::~mivoNodeContainer()
{
    clear();
}

void mivoNodeContainer::clear()
{
    m_rootNode = nullptr;
    m_renderLayerHandle = mivoAttributeHandle();
    while (!m_nodes.empty())
    {
        mivoDependencyNode* node = m_nodes.back();
        m_nodes.pop_back();
        delete node;
    }
    m_idMap.clear();
    m_timeDriven.clear();
}

void mivoNodeContainer::addNodeOfType(int32_t typeId, mivoDependencyNode* node)
{
    m_nodesOfType[typeId].push_back(node);
}

void mivoNodeContainer::removeNodeOfType(int32_t typeId, mivoDependencyNode* node)
{
    const auto list = m_nodesOfType.find(typeId);
    if (list == m_nodesOfType.end())
        return;
    const auto found = std::find(list->second.begin(), list->second.end(), node);
    if (found != list->second.end())
        list->second.erase(found);
}

void mivoNodeContainer::removeTimeDrivenAttributes(const mivoDependencyNode* node)
{
    std::erase_if(m_timeDriven, [node](const mivoAttributeHandle& attribute) { return attribute.node() == node; });
}
