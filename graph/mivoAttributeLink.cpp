/*
 * Takes links, link lists and connection records from object pools and returns them there, and
 * passes propagation across a link in either direction. A link's mark decides whether propagation
 * goes on: markTo and markFrom continue only if mark() accepts the kind.
 */
#include "graph/mivoAttributeLink.h"

#include "graph/mivoDirtyPropagation.h"
#include "graph/mivoObjectPool.h"

#include <algorithm>

mivoAttributeLink* mivoAttributeLink::create(mivoAttribute* from, mivoAttribute* to)
{
    return mivoObjectPool<mivoAttributeLink>::create(from, to);
}

void mivoAttributeLink::release(mivoAttributeLink* link)
{
    mivoObjectPool<mivoAttributeLink>::release(link);
}

// mark() runs before the null test, so a link without a far end is still marked.
void mivoAttributeLink::markTo(int kind)
{
    if (mark(kind) && m_to != nullptr)
        propagateDirty(m_to, kind);
}

void mivoAttributeLink::markFrom(int kind)
{
    if (mark(kind) && m_from != nullptr)
        propagateDirty(m_from, kind);
}

mivoArrayElementLink* mivoArrayElementLink::create(mivoAttribute* element, mivoAttribute* array, uint16_t position,
                                                   uint16_t logicalIndex)
{
    return mivoObjectPool<mivoArrayElementLink>::create(element, array, position, logicalIndex);
}

void mivoArrayElementLink::release(mivoArrayElementLink* link)
{
    mivoObjectPool<mivoArrayElementLink>::release(link);
}

mivoLinkList* createLinkList()
{
    return mivoObjectPool<mivoLinkList>::create();
}

void releaseLinkList(mivoLinkList* list)
{
    mivoObjectPool<mivoLinkList>::release(list);
}

// Compares pointers and removes the first match, keeping the order of the rest. The link itself is
// not released.
bool eraseLink(mivoLinkList& list, const mivoAttributeLink* link)
{
    const auto found = std::find(list.begin(), list.end(), link);
    if (found == list.end())
        return false;
    list.erase(found);
    return true;
}

mivoAttributeConnections* mivoAttributeConnections::create()
{
    return mivoObjectPool<mivoAttributeConnections>::create();
}

// The nested objects go first because their pointers are read from the record. The links in the
// two link lists are not released here.
void mivoAttributeConnections::release(mivoAttributeConnections* record)
{
    if (record == nullptr)
        return;
    if (record->arrayInfo != nullptr)
    {
        if (record->arrayInfo->elementLinks != nullptr)
            mivoObjectPool<mivoElementLinkList>::release(record->arrayInfo->elementLinks);
        mivoObjectPool<mivoArrayInfo>::release(record->arrayInfo);
    }
    releaseLinkList(record->outgoingConnections);
    releaseLinkList(record->incomingAffects);
    mivoObjectPool<mivoAttributeConnections>::release(record);
}

// Created on first use, so a record holds no array data until it is asked for.
mivoArrayInfo& mivoAttributeConnections::makeArrayInfo()
{
    if (arrayInfo == nullptr)
        arrayInfo = mivoObjectPool<mivoArrayInfo>::create();
    return *arrayInfo;
}
