#pragma once

#include "core/mivoStatus.h"
#include "graph/mivoAttributeHandle.h"

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

class mivoDependencyNode;
class mivoNodeContainer;

// An ordered collection of nodes, found by name and parent path or by id.
// It does not own its nodes; the scene container that derives from it does.
class mivoDependencyNodes
{
public:
    mivoDependencyNodes() = default;
    virtual ~mivoDependencyNodes() = default;

    mivoDependencyNodes(const mivoDependencyNodes&) = delete;
    mivoDependencyNodes& operator=(const mivoDependencyNodes&) = delete;

    const std::vector<mivoDependencyNode*>& nodes() const { return m_nodes; }
    size_t size() const { return m_nodes.size(); }

    // Appends the node and maps its id to it; a later node with the same id
    // takes over the id, the collection keeps both.
    void add(mivoDependencyNode* node);
    // The first node with that name whose path name (its parent's path for a
    // DAG node, else empty) equals path; null when none.
    mivoDependencyNode* findByName(const std::string& name, const std::string& path) const;
    mivoDependencyNode* findById(int32_t id) const;
    // Takes the node found by name out of the collection (its id stays mapped).
    mivoDependencyNode* removeByName(const std::string& name, const std::string& path);
    // Forgets the id, then takes out the first node with it.
    mivoDependencyNode* removeById(int32_t id);

    // The scene's root DAG node ("world"), or null.
    mivoDependencyNode* rootNode() const { return m_rootNode; }
    void setRootNode(mivoDependencyNode* node) { m_rootNode = node; }

    // "|parent|path|node.attribute" (a non-DAG node has the empty path:
    // "|node.attribute"); a null handle when the path has no "." or "|", or
    // names no node.
    mivoAttributeHandle findAttributeByPath(const std::string& fullPath) const;
    // The named attribute of the node with that id; null when no node has it.
    mivoAttributeHandle findAttribute(int32_t id, const std::string& attributeName) const;

    // Scene-writer helpers. Every node's connection lines, stopping at the
    // first failure.
    void writeConnections(mivoStatus& status, std::ostream& script) const;
    // The extra-parent lines of every DAG node.
    void writeParentLines(std::ostream& script) const;
    // The create blocks of every node outside the DAG.
    void writeNonDagNodes(std::ostream& script, std::ostream& binary) const;

protected:
    std::vector<mivoDependencyNode*> m_nodes;
    std::map<int32_t, mivoDependencyNode*> m_idMap;
    mivoDependencyNode* m_rootNode = nullptr;

private:
    std::vector<mivoDependencyNode*>::iterator findPosition(const std::string& name, const std::string& path);
};

// Walks a scene's nodes of one type id, subclasses included, in the order
// they were made. Without a container it is done at once.
class mivoDependencyNodeIterator
{
public:
    mivoDependencyNodeIterator(mivoNodeContainer* container, int32_t typeId);
    virtual ~mivoDependencyNodeIterator() = default;

    void next() { ++m_position; }
    bool isDone() const { return m_position >= m_nodes->size(); }
    void reset() { m_position = 0; }
    // The current node, null at the end.
    mivoDependencyNode* node() const { return isDone() ? nullptr : (*m_nodes)[m_position]; }

private:
    const std::vector<mivoDependencyNode*>* m_nodes;
    size_t m_position = 0;
};
