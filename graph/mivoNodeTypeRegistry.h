#pragma once

#include "graph/mivoDependencyNode.h"

#include <cstdint>
#include <map>
#include <string>

// The node types a running production knows: for every registered type id
// its script type name and the count of its live instances across every
// loaded scene, and for every creatable type name the creator of its nodes.
// The preview pipeline owns one; engine code reaches it through
// mivoEngineServices::nodeTypes, and the node-type lists (mivoNodeTypeList)
// fill it. It also hands out the ids of the nodes the engine makes itself.
// Main thread only.
class mivoNodeTypeRegistry
{
public:
    // The type id gets the instance count 0, the name gets the creator, the
    // type id gets the name.
    void registerType(int32_t typeId, const std::string& typeName, mivoNodeCreator creator);
    // A type whose nodes are never created by name.
    void registerAbstractType(int32_t typeId, const std::string& typeName);
    // Each removes what the registration made, what is there of it.
    void unregisterType(int32_t typeId, const std::string& typeName);
    void unregisterAbstractType(int32_t typeId, const std::string& typeName);

    // The creator registered under a type name; null when none.
    mivoNodeCreator creator(const std::string& typeName) const;
    // The registered name of a node type id; empty when not registered.
    std::string nodeTypeName(int32_t typeId) const;
    void setNodeTypeName(int32_t typeId, const std::string& name) { m_typeNames[typeId] = name; }
    // Live instances of the type; 0 on first access.
    int32_t& typeInstanceCount(int32_t typeId) { return m_typeInstanceCounts[typeId]; }
    bool isTypeRegistered(int32_t typeId) const { return m_typeInstanceCounts.count(typeId) != 0; }
    // True when a type of that name is registered, with or without a creator.
    bool isTypeNameRegistered(const std::string& typeName) const;

    // Ids for nodes the engine makes itself: one more than the largest id
    // handed out or noted so far, so never a script's id. Process-wide.
    static int32_t nextNodeId();
    // Every node a scene script creates notes its id.
    static void noteNodeId(int32_t id);

private:
    std::map<int32_t, int32_t> m_typeInstanceCounts;
    std::map<std::string, mivoNodeCreator> m_creators;
    std::map<int32_t, std::string> m_typeNames;
};
