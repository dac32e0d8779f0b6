#pragma once

#include "core/mivoStatus.h"

#include <cstdint>
#include <iosfwd>
#include <vector>

class mivoBinaryCursor;

// Extra data a node stores beside its attributes (an animation curve's keys),
// written right after the node's create line and read back in the same place.
class mivoSerializeMethodBase
{
public:
    virtual ~mivoSerializeMethodBase() = default;

    // Writes the data to the script and its binary companion.
    virtual void write(mivoStatus& status, std::ostream& script, std::ostream& binary) = 0;
    // Reads what write wrote; the last argument is always 0.
    virtual void read(mivoStatus& status, std::istream& script, mivoBinaryCursor& cursor, int32_t unused) = 0;
};

// An owned, ordered list of serialise methods: the base of every node.
class mivoSerializationContainer
{
public:
    mivoSerializationContainer() = default;
    // Deletes every method.
    virtual ~mivoSerializationContainer();

    mivoSerializationContainer(const mivoSerializationContainer&) = delete;
    mivoSerializationContainer& operator=(const mivoSerializationContainer&) = delete;

    // Takes ownership; methods run in the order they were added.
    void addSerializeMethod(mivoSerializeMethodBase* method);

    // Each method in order; the first failure stops and is reported.
    void write(mivoStatus& status, std::ostream& script, std::ostream& binary);
    void read(mivoStatus& status, std::istream& script, mivoBinaryCursor& cursor);

private:
    std::vector<mivoSerializeMethodBase*> m_methods;
};
