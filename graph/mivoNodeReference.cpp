/*
 * Gives every reference to one node the same shared slot, made when the node is first referenced.
 */
#include "graph/mivoNodeReference.h"

#include "graph/mivoDependencyNode.h"

mivoNodeReference::mivoNodeReference(mivoDependencyNode* node)
{
    if (node == nullptr)
        return;
    if (!node->m_referenceSlot)
        node->m_referenceSlot = std::make_shared<mivoDependencyNode*>(node);
    m_slot = node->m_referenceSlot;
}
