/*
 * Keeps nodes in a vector, in the order they were added, and in a map from id to node. Searches by
 * name and the script writers walk the vector, while a lookup by id goes straight to the map.
 * Attribute lookups first resolve the node, by path or by id, and then hand the attribute name to
 * that node. The iterator at the end walks a list that belongs to the container.
 */
#include "graph/mivoDependencyNodes.h"

#include "graph/mivoDagNode.h"
#include "graph/mivoDagPath.h"
#include "graph/mivoDependencyNode.h"
#include "graph/mivoNodeContainer.h"

#include <algorithm>
#include <ostream>

void mivoDependencyNodes::add(mivoDependencyNode* node)
{
    m_nodes.push_back(node);
    m_idMap[node->id()] = node;
}

std::vector<mivoDependencyNode*>::iterator mivoDependencyNodes::findPosition(const std::string& name,
                                                                             const std::string& path)
{
    // A linear scan, so the earliest added match wins. Name and path must both agree, which keeps
    // nodes of the same name under different parents apart.
    return std::find_if(m_nodes.begin(), m_nodes.end(),
                        [&](const mivoDependencyNode* node)
                        { return node->name() == name && node->pathName() == path; });
}

mivoDependencyNode* mivoDependencyNodes::findByName(const std::string& name, const std::string& path) const
{
    const auto found = const_cast<mivoDependencyNodes*>(this)->findPosition(name, path);
    return found == m_nodes.end() ? nullptr : *found;
}

mivoDependencyNode* mivoDependencyNodes::findById(int32_t id) const
{
    const auto found = m_idMap.find(id);
    return found == m_idMap.end() ? nullptr : found->second;
}

mivoDependencyNode* mivoDependencyNodes::removeByName(const std::string& name, const std::string& path)
{
    const auto found = findPosition(name, path);
    if (found == m_nodes.end())
        return nullptr;
    // The pointer is read out first because erasing invalidates the iterator.
    mivoDependencyNode* node = *found;
    m_nodes.erase(found);
    return node;
}

mivoDependencyNode* mivoDependencyNodes::removeById(int32_t id)
{
    m_idMap.erase(id);
    const auto found =
        std::find_if(m_nodes.begin(), m_nodes.end(), [id](const mivoDependencyNode* node) { return node->id() == id; });
    if (found == m_nodes.end())
        return nullptr;
    mivoDependencyNode* node = *found;
    m_nodes.erase(found);
    return node;
}

mivoAttributeHandle mivoDependencyNodes::findAttributeByPath(const std::string& fullPath) const
{
    // The first dot ends the node path and the last bar before it starts the node name. "|a|b.c.d"
    // gives node "b" under path "|a" and attribute "c.d"; "|b.c" gives node "b" under the empty
    // path.
    const size_t dot = fullPath.find('.');
    if (dot == std::string::npos)
        return mivoAttributeHandle();
    const std::string nodePath = fullPath.substr(0, dot);
    const size_t bar = nodePath.rfind('|');
    if (bar == std::string::npos)
        return mivoAttributeHandle();
    mivoDependencyNode* node = findByName(nodePath.substr(bar + 1), nodePath.substr(0, bar));
    return node == nullptr ? mivoAttributeHandle() : node->findAttribute(fullPath.substr(dot + 1));
}

mivoAttributeHandle mivoDependencyNodes::findAttribute(int32_t id, const std::string& attributeName) const
{
    mivoDependencyNode* node = findById(id);
    return node == nullptr ? mivoAttributeHandle() : node->findAttribute(attributeName);
}

void mivoDependencyNodes::writeConnections(mivoStatus& status, std::ostream& script) const
{
    // Set up front so that an empty collection reports success.
    status.set(mivoStatus::kSuccess);
    for (mivoDependencyNode* node : m_nodes)
    {
        node->writeConnectionLines(status, script);
        if (status.failed())
            return;
    }
}

void mivoDependencyNodes::writeParentLines(std::ostream& script) const
{
    for (mivoDependencyNode* node : m_nodes)
    {
        if (mivoDagPath* path = node->dagPath())
            path->node()->writeParentLines(script);
    }
}

void mivoDependencyNodes::writeNonDagNodes(std::ostream& script, std::ostream& binary) const
{
    for (mivoDependencyNode* node : m_nodes)
    {
        if (node->dagPath() == nullptr)
        {
            // A fresh status for each node: a failure here neither stops the loop nor reaches the
            // caller.
            mivoStatus ignored;
            node->writeCreateNodeLine(ignored, script, binary);
        }
    }
}

mivoDependencyNodeIterator::mivoDependencyNodeIterator(mivoNodeContainer* container, int32_t typeId)
{
    // The shared empty list keeps m_nodes non-null, since isDone() dereferences it unchecked.
    // Otherwise the container's own list is pointed at, so the container must outlive the
    // iterator.
    static const std::vector<mivoDependencyNode*> none;
    m_nodes = container ? &container->nodesOfType(typeId) : &none;
}
