#pragma once

#include <cstddef>

// A shortage of memory made on purpose: while one of these lives, every
// operator new (and new[]) of at least `bytes` bytes, on any thread, throws
// std::bad_alloc, as it does in a process whose address-space limit leaves no
// room for the block. Smaller blocks are made as usual. The sanitized build's
// allocator never throws (it ends the process), so only this reaches the
// code that answers a failed allocation. One at a time.
//
// The operators live in tests/programs/mivoAllocationFailure.cpp, which a
// program that uses this links (tests/cmake/allocationFailure.cmake). A
// program started with MIVO_ALLOCATIONS_FAIL_FROM=<bytes> in its environment
// refuses such blocks from its start.
class mivoAllocationFailure
{
public:
    explicit mivoAllocationFailure(size_t bytes);
    ~mivoAllocationFailure();
    mivoAllocationFailure(const mivoAllocationFailure&) = delete;
    mivoAllocationFailure& operator=(const mivoAllocationFailure&) = delete;

    // The blocks refused since this was made.
    size_t refused() const;

private:
    size_t m_refusedBefore;
};
