#pragma once

#include <memory>

class mivoDependencyNode;

// A reference to a node that turns null when the node is destroyed: for a
// node that remembers another one it neither owns nor is connected to, such
// as the surface drawn last. Copies share what they know of the node's life;
// the node keeps one small shared slot once it has been referenced. Main
// thread only.
class mivoNodeReference
{
public:
    mivoNodeReference() = default;
    // Null for a null node.
    explicit mivoNodeReference(mivoDependencyNode* node);

    // The node, or null when none was given or it has been destroyed since.
    mivoDependencyNode* get() const { return m_slot ? *m_slot : nullptr; }

private:
    std::shared_ptr<mivoDependencyNode*> m_slot;
};
