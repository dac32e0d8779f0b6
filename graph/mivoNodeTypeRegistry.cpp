/*
 * Answers lookups from three maps: live counts and names go by type id, creators by type name. An
 * abstract type gets no creator entry, so asking for its creator gives null although its id and
 * name are known. Node ids come from one counter shared by all registries.
 */
#include "graph/mivoNodeTypeRegistry.h"

#include <algorithm>

namespace
{
int32_t s_nodeIdCounter = 0;
} // namespace

void mivoNodeTypeRegistry::registerType(int32_t typeId, const std::string& typeName, mivoNodeCreator creator)
{
    // Registered again while nodes of the type live, it keeps their count:
    // the last of them still releases the type's class-wide resources.
    m_typeInstanceCounts.try_emplace(typeId, 0);
    m_creators[typeName] = creator;
    m_typeNames[typeId] = typeName;
}

void mivoNodeTypeRegistry::registerAbstractType(int32_t typeId, const std::string& typeName)
{
    m_typeInstanceCounts.try_emplace(typeId, 0);
    m_typeNames[typeId] = typeName;
}

void mivoNodeTypeRegistry::unregisterType(int32_t typeId, const std::string& typeName)
{
    m_typeInstanceCounts.erase(typeId);
    m_creators.erase(typeName);
    m_typeNames.erase(typeId);
}

void mivoNodeTypeRegistry::unregisterAbstractType(int32_t typeId, const std::string&)
{
    m_typeInstanceCounts.erase(typeId);
    m_typeNames.erase(typeId);
}

mivoNodeCreator mivoNodeTypeRegistry::creator(const std::string& typeName) const
{
    const auto found = m_creators.find(typeName);
    return found == m_creators.end() ? nullptr : found->second;
}

std::string mivoNodeTypeRegistry::nodeTypeName(int32_t typeId) const
{
    const auto found = m_typeNames.find(typeId);
    return found == m_typeNames.end() ? std::string() : found->second;
}

bool mivoNodeTypeRegistry::isTypeNameRegistered(const std::string& typeName) const
{
    // Searches the names by value because the map is keyed by id; the creator map would miss
    // abstract types.
    return std::any_of(m_typeNames.begin(), m_typeNames.end(),
                       [&typeName](const auto& entry) { return entry.second == typeName; });
}

int32_t mivoNodeTypeRegistry::nextNodeId()
{
    return ++s_nodeIdCounter;
}

void mivoNodeTypeRegistry::noteNodeId(int32_t id)
{
    // The counter only rises here: at 10, noting 25 makes the next id 26, while noting 7 changes
    // nothing.
    if (s_nodeIdCounter < id)
        s_nodeIdCounter = id;
}
