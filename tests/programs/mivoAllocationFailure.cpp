// Replaces the program's operator new and new[]: a block at or above the
// size that fails (tests/support/mivoAllocationFailure.h) is refused with
// std::bad_alloc; any other is made by the operator this one replaces (the
// sanitizer runtime's in the sanitized build, the C++ library's otherwise),
// which the matching delete then frees, so that the sanitizer still checks
// every pair.
#include "tests/support/mivoAllocationFailure.h"

#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <new>

namespace
{
// Blocks of at least this many bytes fail; 0 lets every block through.
std::atomic<size_t> s_failFrom{0};
std::atomic<size_t> s_refused{0};

using NewOperator = void* (*)(size_t);

void readTheEnvironment()
{
    const char* bytes = std::getenv("MIVO_ALLOCATIONS_FAIL_FROM");
    if (bytes && *bytes)
        s_failFrom.store(std::strtoull(bytes, nullptr, 10));
}

// The replaced operator of that mangled name. Looked up on the first call,
// which may come before the program's static objects are made.
NewOperator replaced(const char* name)
{
    NewOperator found = reinterpret_cast<NewOperator>(dlsym(RTLD_NEXT, name));
    if (!found)
        std::abort();
    return found;
}

void* allocate(size_t bytes, NewOperator next)
{
    static const bool environmentRead = (readTheEnvironment(), true);
    (void)environmentRead;
    const size_t failFrom = s_failFrom.load(std::memory_order_relaxed);
    if (failFrom != 0 && bytes >= failFrom)
    {
        s_refused.fetch_add(1, std::memory_order_relaxed);
        throw std::bad_alloc();
    }
    return next(bytes);
}
} // namespace

void* operator new(size_t bytes)
{
    static const NewOperator next = replaced("_Znwm");
    return allocate(bytes, next);
}

void* operator new[](size_t bytes)
{
    static const NewOperator next = replaced("_Znam");
    return allocate(bytes, next);
}

mivoAllocationFailure::mivoAllocationFailure(size_t bytes) : m_refusedBefore(s_refused.load())
{
    s_failFrom.store(bytes);
}

mivoAllocationFailure::~mivoAllocationFailure()
{
    s_failFrom.store(0);
}

size_t mivoAllocationFailure::refused() const
{
    return s_refused.load() - m_refusedBefore;
}
