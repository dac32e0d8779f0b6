/*
 * Runs a node's extra serialise methods in the order they were added, for writing and reading
 * alike, so each one meets the streams where the previous one left them.
 */
#include "graph/mivoSerializationContainer.h"

mivoSerializationContainer::~mivoSerializationContainer()
{
    for (mivoSerializeMethodBase* method : m_methods)
        delete method;
}

void mivoSerializationContainer::addSerializeMethod(mivoSerializeMethodBase* method)
{
    m_methods.push_back(method);
}

void mivoSerializationContainer::write(mivoStatus& status, std::ostream& script, std::ostream& binary)
{
    // An empty list therefore reports success, whatever the status held before.
    status.set(mivoStatus::kSuccess);
    for (mivoSerializeMethodBase* method : m_methods)
    {
        method->write(status, script, binary);
        // What earlier methods wrote stays in the streams.
        if (status.failed())
            return;
    }
}

void mivoSerializationContainer::read(mivoStatus& status, std::istream& script, mivoBinaryCursor& cursor)
{
    status.set(mivoStatus::kSuccess);
    for (mivoSerializeMethodBase* method : m_methods)
    {
        method->read(status, script, cursor, 0);
        if (status.failed())
            return;
    }
}
