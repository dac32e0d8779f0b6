#pragma once

#include "graph/mivoSerializationContainer.h"

#include <iosfwd>

// A serialise method that calls two member operations of one node: the
// writer gets the binary companion, the reader the cursor into it.
template <class Node> class mivoSerializeMethod : public mivoSerializeMethodBase
{
public:
    using WriteOperation = void (Node::*)(mivoStatus& status, std::ostream& binary);
    using ReadOperation = void (Node::*)(mivoStatus& status, mivoBinaryCursor& cursor);

    mivoSerializeMethod(Node* node, WriteOperation write, ReadOperation read)
        : m_write(write), m_read(read), m_node(node)
    {
    }

    void write(mivoStatus& status, std::ostream&, std::ostream& binary) override { (m_node->*m_write)(status, binary); }
    void read(mivoStatus& status, std::istream&, mivoBinaryCursor& cursor, int32_t) override
    {
        (m_node->*m_read)(status, cursor);
    }

private:
    WriteOperation m_write;
    ReadOperation m_read;
    Node* m_node;
};
