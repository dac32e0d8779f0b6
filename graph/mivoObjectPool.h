#pragma once

#include <boost/pool/pool.hpp>
#include <new>
#include <utility>

// A process-wide pool of objects of one class, growing 32 objects at a time.
// Attributes, links and their records are made by the thousand while scenes
// load; a pool keeps them together and makes each one cheap.
template <class T> class mivoObjectPool
{
public:
    template <class... Args> static T* create(Args&&... args)
    {
        return new (storage().malloc()) T(std::forward<Args>(args)...);
    }

    // Destroys the object and keeps its memory for the next create.
    static void release(T* object)
    {
        if (object == nullptr)
            return;
        object->~T();
        storage().free(object);
    }

private:
    // Made on first use and never destroyed: objects may outlive every
    // static destructor.
    static boost::pool<>& storage()
    {
        static boost::pool<>* pool = new boost::pool<>(sizeof(T), 32, 32);
        return *pool;
    }
};
