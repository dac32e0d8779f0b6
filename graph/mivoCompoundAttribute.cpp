/*
 * Holds a compound's children through links that are recorded twice, in this list and as the
 * child's compound parent link. Adding, removing and destroying must keep both records in step.
 * The list is made only when first needed, so null means that no child was added or reserved for.
 */
#include "graph/mivoCompoundAttribute.h"

#include "graph/mivoDirtyPropagation.h"
#include "graph/mivoObjectPool.h"

mivoCompoundAttribute::mivoCompoundAttribute()
{
    incrementCounter("totalCompoundAttributes");
}

mivoCompoundAttribute::~mivoCompoundAttribute()
{
    if (m_childLinks != nullptr)
    {
        for (mivoAttributeLink* link : *m_childLinks)
        {
            // The child may have been given another compound's link since; only a pointer to this
            // link is cleared, before the link is released.
            if (link->from()->compoundParentLink() == link)
                link->from()->setCompoundParentLink(nullptr);
            mivoAttributeLink::release(link);
        }
        releaseLinkList(m_childLinks);
        m_childLinks = nullptr;
    }
    decrementCounter("totalCompoundAttributes");
}

void mivoCompoundAttribute::copyValueTo(mivoAttribute* destination)
{
    mivoStatus status;
    evaluate(status, this);
    if (destination->kind() != kMivoCompoundAttribute)
        return;
    // Children pair by position, not name; with 3 against 2, the third is left alone.
    const int count = std::min(numChildren(), destination->numChildren());
    for (int i = 0; i < count; ++i)
        child(i)->copyValueTo(destination->child(i));
}

void mivoCompoundAttribute::addChild(mivoAttribute* child)
{
    mivoAttributeLink* link = mivoAttributeLink::create(child, this);
    child->setCompoundParentLink(link);
    if (m_childLinks == nullptr)
        m_childLinks = createLinkList();
    m_childLinks->push_back(link);
    if (hasNameOverride())
        child->setName(name() + "." + child->shortName());
}

void mivoCompoundAttribute::removeChild(mivoAttribute* child)
{
    if (m_childLinks == nullptr)
        return;
    for (auto it = m_childLinks->begin(); it != m_childLinks->end(); ++it)
    {
        mivoAttributeLink* link = *it;
        if (link->from() != child)
            continue;
        if (child->compoundParentLink() == link)
            child->setCompoundParentLink(nullptr);
        // Erasing invalidates the iterator, so the loop ends here; a child added twice loses only
        // its first link.
        m_childLinks->erase(it);
        mivoAttributeLink::release(link);
        return;
    }
}

void mivoCompoundAttribute::reserveChildren(int count)
{
    // Has an effect only before the first child is added.
    if (m_childLinks == nullptr)
    {
        m_childLinks = createLinkList();
        m_childLinks->reserve(count);
    }
}

void mivoCompoundAttribute::returnToPool()
{
    mivoObjectPool<mivoCompoundAttribute>::release(this);
}
