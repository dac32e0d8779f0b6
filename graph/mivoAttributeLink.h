#pragma once

#include "graph/mivoObjectPool.h"

#include <cstdint>
#include <string>
#include <vector>

class mivoAttribute;

// A directed edge between two attributes. One record type serves every
// relation of the graph:
//   connection          source  -> destination
//   affects             input   -> output of the same node
//   compound membership child   -> compound
//   array membership    element -> array (mivoArrayElementLink)
// Dirtiness lives on links, never on attributes.
class mivoAttributeLink
{
public:
    enum Flags : uint32_t
    {
        kDirty = 1u << 0,
        kStructuralMark = 1u << 1,
        kDynamicAffect = 1u << 2,
    };

    mivoAttributeLink(mivoAttribute* from, mivoAttribute* to) : m_from(from), m_to(to) {}

    static mivoAttributeLink* create(mivoAttribute* from, mivoAttribute* to);
    // Every link comes from a pool; release returns it there.
    static void release(mivoAttributeLink* link);

    mivoAttribute* from() const { return m_from; }
    mivoAttribute* to() const { return m_to; }

    bool isDirty() const { return (m_flags & kDirty) != 0; }
    bool isStructuralMarked() const { return (m_flags & kStructuralMark) != 0; }
    // Clears the dirty bit and the structural mark; the dynamic-affect bit stays.
    void clean() { m_flags &= ~(kDirty | kStructuralMark); }
    void setDynamicAffect() { m_flags |= kDynamicAffect; }
    bool isDynamicAffect() const { return (m_flags & kDynamicAffect) != 0; }

    // Marks the link and propagates to its head (markTo) or its tail
    // (markFrom). Kind 0 is a plain propagation and stops at a link that is
    // already dirty; kind 1 is structural and walks once through every link
    // whose structural mark is still clear.
    void markTo(int kind);
    void markFrom(int kind);
    // Marks the link alone; true when propagation continues past it.
    bool mark(int kind)
    {
        if (kind != 0 && !isStructuralMarked())
        {
            m_flags |= kStructuralMark;
            return true;
        }
        if (isDirty())
            return false;
        m_flags |= kDirty;
        return true;
    }

protected:
    uint32_t m_flags = 0;
    mivoAttribute* m_from;
    mivoAttribute* m_to;
};

// The link from an array element to its array, with the element's place.
class mivoArrayElementLink : public mivoAttributeLink
{
public:
    mivoArrayElementLink(mivoAttribute* element, mivoAttribute* array, uint16_t position, uint16_t logicalIndex)
        : mivoAttributeLink(element, array), m_position(position), m_logicalIndex(logicalIndex)
    {
    }

    static mivoArrayElementLink* create(mivoAttribute* element, mivoAttribute* array, uint16_t position,
                                        uint16_t logicalIndex);
    static void release(mivoArrayElementLink* link);

    mivoAttribute* element() const { return m_from; }
    mivoAttribute* array() const { return m_to; }
    // The number of elements the array had when this one was added.
    uint16_t position() const { return m_position; }
    // The index in the element's name.
    uint16_t logicalIndex() const { return m_logicalIndex; }

private:
    uint16_t m_position;
    uint16_t m_logicalIndex;
};

// Ordered lists of links, pooled like the links themselves.
using mivoLinkList = std::vector<mivoAttributeLink*, mivoGraphAllocator<mivoAttributeLink*>>;
using mivoElementLinkList = std::vector<mivoArrayElementLink*, mivoGraphAllocator<mivoArrayElementLink*>>;

mivoLinkList* createLinkList();
void releaseLinkList(mivoLinkList* list);
// Removes the first occurrence of the link; false when it is not there.
bool eraseLink(mivoLinkList& list, const mivoAttributeLink* link);

// An array attribute's elements, or an element's array.
struct mivoArrayInfo
{
    mivoArrayElementLink* arrayParentLink = nullptr;
    mivoElementLinkList* elementLinks = nullptr;
};

// The relations of an attribute beyond its fixed fields, made the first time
// the attribute is named, connected, given elements or incoming affects.
struct mivoAttributeConnections
{
    // Null, the interned name override, or the "named" marker, which means
    // no override of its own while children are still given names.
    const std::string* nameOverride = nullptr;
    mivoArrayInfo* arrayInfo = nullptr;
    mivoLinkList* outgoingConnections = nullptr;
    mivoAttributeLink* incomingConnection = nullptr;
    mivoLinkList* incomingAffects = nullptr;

    static mivoAttributeConnections* create();
    static void release(mivoAttributeConnections* record);
    mivoArrayInfo& makeArrayInfo();
};
