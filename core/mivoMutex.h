#pragma once

#include "platform/mivoPlatformSemaphore.h"

// A lock made of a binary semaphore (count 1, maximum 1). Unlike a mutex it
// may be unlocked by a thread other than the one that locked it, which the
// task descriptors use as a completion signal.
class mivoMutex
{
public:
    mivoMutex() : m_semaphore(1, 1) {}

    void lock() { m_semaphore.wait(); }
    // False when it was not locked.
    bool unlock() { return m_semaphore.release(); }

private:
    mivoPlatformSemaphore m_semaphore;
};

// A word of flag bits behind a lock of its own.
template <typename T> class mivoLockableFlagT
{
public:
    void setFlags(T bits)
    {
        m_flagsLock.lock();
        m_flags |= bits;
        m_flagsLock.unlock();
    }
    // True when every one of the bits is set.
    bool hasFlags(T bits) const
    {
        m_flagsLock.lock();
        const bool set = (m_flags & bits) == bits;
        m_flagsLock.unlock();
        return set;
    }

private:
    mutable mivoMutex m_flagsLock;
    T m_flags = 0;
};
