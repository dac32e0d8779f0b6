#pragma once

#include <cstddef>
#include <new>
#include <utility>

// The memory of the graph's small objects: attributes, links, their records
// and the lists of links. Objects made one after another lie side by side, so
// that walking a graph in the order it was built reads memory in order and
// the processor can fetch ahead; a freed block is kept for the next object of
// its size. Blocks live as long as the process: objects may outlive every
// static destructor. Main thread only, like the graph.
class mivoGraphMemory
{
public:
    static void* allocate(size_t size);
    static void release(void* block, size_t size);
};

// Makes and destroys objects of one class in the graph's memory.
template <class T> class mivoObjectPool
{
public:
    template <class... Args> static T* create(Args&&... args)
    {
        return new (mivoGraphMemory::allocate(sizeof(T))) T(std::forward<Args>(args)...);
    }

    // Destroys the object and keeps its memory for the next create.
    static void release(T* object)
    {
        if (object == nullptr)
            return;
        object->~T();
        mivoGraphMemory::release(object, sizeof(T));
    }
};

// The allocator of the graph's containers, so that their contents lie next to
// the objects that own them.
template <class T> struct mivoGraphAllocator
{
    using value_type = T;

    mivoGraphAllocator() = default;
    template <class U> mivoGraphAllocator(const mivoGraphAllocator<U>&) {}

    T* allocate(size_t count) { return static_cast<T*>(mivoGraphMemory::allocate(count * sizeof(T))); }
    void deallocate(T* block, size_t count) { mivoGraphMemory::release(block, count * sizeof(T)); }

    template <class U> bool operator==(const mivoGraphAllocator<U>&) const { return true; }
};
