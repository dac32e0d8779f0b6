/*
 * Appends one row per call; abstract and unbuilt types both carry a null creator, so only
 * isAbstract tells them apart.
 */
#include "graph/mivoNodeTypeList.h"

void mivoNodeTypeList::add(const char* name, int32_t typeId, mivoNodeCreator creator)
{
    m_rows.push_back({name, typeId, false, creator});
}

void mivoNodeTypeList::addAbstract(const char* name, int32_t typeId)
{
    m_rows.push_back({name, typeId, true, nullptr});
}

void mivoNodeTypeList::addUnbuilt(const char* name, int32_t typeId)
{
    m_rows.push_back({name, typeId, false, nullptr});
}
