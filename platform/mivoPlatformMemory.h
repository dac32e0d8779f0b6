#pragma once

#include <cstdint>

// Hands the memory the C allocator holds free back to the system, so that a
// large working set that has been given up (a pack's bytes, once held
// compressed) no longer counts in the process's resident memory. Freed heap
// memory is otherwise kept for later allocations.
void mivoPlatformReturnFreeMemory();
// How many times the free memory has been handed back since the program
// started, so that a test can see which steps hand it back.
uint64_t mivoPlatformFreeMemoryReturns();

// The address-space limit the process runs under (ulimit -v, prlimit --as),
// in bytes; 0 when none is set.
uint64_t mivoPlatformAddressSpaceLimit();
