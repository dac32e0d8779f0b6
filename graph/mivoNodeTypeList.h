#pragma once

#include "graph/mivoDependencyNode.h"

#include <cstdint>
#include <span>
#include <vector>

// One row of a node-type registration: the type id, the script type name,
// and whether nodes of the type are made by name. A creatable row whose class
// is not part of the engine yet has no creator and registers like an abstract
// one until its class is added.
struct mivoNodeTypeRow
{
    const char* name;
    int32_t typeId;
    bool isAbstract;
    mivoNodeCreator creator;
};

// The node types of one registration, in registration order: the standard
// scene types (mivoBuiltinNodeTypes.h) or the engine's own. Each family of
// nodes/ adds its types in its one registration function, and app/ collects
// the families in a fixed order (app/mivoNodeTypeTable.cpp). A row takes the
// type id from its class's kTypeId, so the id is written once, in the class:
//
//   void registerPostNodeTypes(mivoNodeTypeList& types)
//   {
//       types.add<mivoKuwaharaFilterNode>("mivoKuwaharaFilter");
//       types.addUnbuilt("mivoSSAO", kMivoEngineTypeIdBase + 78);
//   }
class mivoNodeTypeList
{
public:
    // A type made by name: Node::creator under Node::kTypeId.
    template <class Node> void add(const char* name) { add(name, Node::kTypeId, &Node::creator); }
    // A type of Node's id whose nodes another class's creator makes.
    template <class Node> void add(const char* name, mivoNodeCreator creator) { add(name, Node::kTypeId, creator); }
    // A type without a class of its own, whose nodes another class's creator makes.
    void add(const char* name, int32_t typeId, mivoNodeCreator creator);
    // A base type, never created by name.
    template <class Node> void addAbstract(const char* name) { addAbstract(name, Node::kTypeId); }
    void addAbstract(const char* name, int32_t typeId);
    // A type whose class is not written yet: registered under the id the
    // class will declare, without a creator, so a scene that names it loads
    // without its nodes. Becomes add<ItsClass>(name) when the class lands.
    void addUnbuilt(const char* name, int32_t typeId);

    std::span<const mivoNodeTypeRow> rows() const { return m_rows; }

private:
    std::vector<mivoNodeTypeRow> m_rows;
};
