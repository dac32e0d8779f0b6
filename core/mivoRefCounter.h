#pragma once

#include <cstdint>

// Base of every shared engine object. The count is a plain integer: one
// thread at a time changes an object's count.
class mivoRefCounter
{
public:
    explicit mivoRefCounter(int32_t initialCount = 1) : m_count(initialCount) {}
    // Reports a count above 1 (still referenced) or below 0; 0 and 1 are silent
    // so an owner may delete what it created without releasing it first.
    virtual ~mivoRefCounter();

    mivoRefCounter(const mivoRefCounter&) = delete;
    mivoRefCounter& operator=(const mivoRefCounter&) = delete;

    void addRef(int32_t n = 1) { m_count += n; }
    // Drops n references; at exactly 0 the object destroys itself. Going
    // below 0 is reported and destroys nothing.
    void release(int32_t n = 1);
    int32_t refCount() const { return m_count; }

protected:
    // Called when the count reaches 0. Overrides decide the object's fate;
    // the base deletes it.
    virtual void destroy();

private:
    int32_t m_count;
};
