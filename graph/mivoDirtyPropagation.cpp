#include "graph/mivoDirtyPropagation.h"

#include "graph/mivoAttribute.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoAttributeHandle.h"
#include "graph/mivoAttributeMessage.h"
#include "graph/mivoDependencyNode.h"

void addToStructuralSet(mivoAttribute* attribute)
{
    attribute->m_inStructuralSet = 1;
}

void removeFromStructuralSet(mivoAttribute* attribute)
{
    attribute->m_inStructuralSet = 0;
}

bool inStructuralSet(const mivoAttribute* attribute)
{
    return attribute->inStructuralSet();
}

// Lists are indexed afresh at every step: callbacks run inside the walk and
// may add relations.
void propagateDirty(mivoAttribute* attribute, int kind)
{
    mivoStatus status;
    if (attribute->blueprint()->dirtiedCallbacks() != nullptr)
        mivoAttributeMessage::runDirtiedCallbacks(status, attribute);

    if (const mivoLinkList* affects = attribute->outgoingAffects())
    {
        for (size_t i = 0; i < affects->size(); ++i)
            (*affects)[i]->markTo(kind);
    }
    if (const mivoLinkList* connections = attribute->outgoingConnections())
    {
        for (size_t i = 0; i < connections->size(); ++i)
            (*connections)[i]->markTo(kind);
    }
    if (mivoAttributeLink* parent = attribute->compoundParentLink())
        parent->markTo(kind);
    if (const mivoLinkList* children = attribute->childLinks())
    {
        for (size_t i = 0; i < children->size(); ++i)
            (*children)[i]->markFrom(kind);
    }
    if (mivoArrayElementLink* array = attribute->arrayParentLink())
        array->markTo(kind);
    if (const mivoElementLinkList* elements = attribute->elementLinks())
    {
        for (size_t i = 0; i < elements->size(); ++i)
            (*elements)[i]->markFrom(kind);
    }
    if (kind != kMivoPlainPropagation && attribute->blueprint()->isStructural())
        addToStructuralSet(attribute);
}

bool isDirty(const mivoAttribute* attribute)
{
    if (const mivoAttributeLink* parent = attribute->compoundParentLink(); parent && parent->isDirty())
        return true;
    if (const mivoLinkList* children = attribute->childLinks())
    {
        for (const mivoAttributeLink* link : *children)
        {
            if (link->isDirty())
                return true;
        }
    }
    const mivoAttributeConnections* record = attribute->connections();
    if (record == nullptr)
        return false;
    if (const mivoArrayInfo* info = record->arrayInfo)
    {
        if (info->arrayParentLink != nullptr && info->arrayParentLink->isDirty())
            return true;
        if (info->elementLinks != nullptr)
        {
            for (const mivoArrayElementLink* link : *info->elementLinks)
            {
                if (link->isDirty())
                    return true;
            }
        }
    }
    if (record->incomingAffects != nullptr)
    {
        for (const mivoAttributeLink* link : *record->incomingAffects)
        {
            if (link->isDirty())
                return true;
        }
    }
    return record->incomingConnection != nullptr && record->incomingConnection->isDirty();
}

namespace
{
// Evaluates the far end of one dirty incoming link and cleans the link.
bool pull(mivoAttributeLink* link, mivoAttribute* end)
{
    if (!link->isDirty())
        return true;
    mivoStatus status;
    evaluate(status, end);
    if (status.failed())
        return false;
    link->clean();
    return true;
}

template <class List> bool pullFrom(const List* links)
{
    if (links == nullptr)
        return true;
    for (size_t i = 0; i < links->size(); ++i)
    {
        if (!pull((*links)[i], (*links)[i]->from()))
            return false;
    }
    return true;
}

bool pullInputs(mivoAttribute* attribute)
{
    if (!pullFrom(attribute->incomingAffects()))
        return false;
    if (mivoAttributeLink* parent = attribute->compoundParentLink(); parent && !pull(parent, parent->to()))
        return false;
    if (!pullFrom(attribute->childLinks()))
        return false;
    if (mivoArrayElementLink* array = attribute->arrayParentLink(); array && !pull(array, array->to()))
        return false;
    return pullFrom(attribute->elementLinks());
}
} // namespace

void evaluate(mivoStatus& status, mivoAttribute* attribute)
{
    status.set(mivoStatus::kSuccess);
    const bool stale = isDirty(attribute) && attribute->m_evaluating == 0;
    if (!stale && attribute->m_neverEvaluated == 0)
        return;
    attribute->m_neverEvaluated = 0;
    attribute->m_evaluating = 1;

    if (attribute->connections() != nullptr && !attribute->isWritable())
    {
        mivoStatus computed;
        if (!attribute->blueprint()->isStructural())
        {
            attribute->node()->compute(computed, mivoAttributeHandle(attribute));
        }
        else if (attribute->inStructuralSet())
        {
            attribute->node()->compute(computed, mivoAttributeHandle(attribute));
            removeFromStructuralSet(attribute);
        }
    }

    if (!pullInputs(attribute))
    {
        attribute->m_evaluating = 0;
        status.set(mivoStatus::kFailure);
        return;
    }

    if (mivoAttributeLink* connection = attribute->incomingConnection(); connection && connection->isDirty())
    {
        connection->from()->copyValueTo(attribute);
        connection->clean();
    }
    attribute->m_evaluating = 0;
}
