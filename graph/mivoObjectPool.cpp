#include "graph/mivoObjectPool.h"

#include <cstdint>
#include <vector>

namespace
{
constexpr size_t kGrain = 16;
// Larger blocks come from the general heap.
constexpr size_t kLargestPooled = 1024;
constexpr size_t kChunkBytes = 256 * 1024;

struct FreeBlock
{
    FreeBlock* next;
};

struct Arena
{
    FreeBlock* freeLists[kLargestPooled / kGrain + 1] = {};
    uint8_t* next = nullptr;
    uint8_t* end = nullptr;
    // Every chunk stays listed, so that objects nobody points at any more
    // are still held (as in a pool), not lost.
    std::vector<void*> chunks;
};

Arena& arena()
{
    static Arena* made = new Arena();
    return *made;
}

size_t sizeClass(size_t size)
{
    return (size + kGrain - 1) / kGrain;
}
} // namespace

void* mivoGraphMemory::allocate(size_t size)
{
    if (size > kLargestPooled)
        return ::operator new(size);
    const size_t index = sizeClass(size == 0 ? 1 : size);
    Arena& memory = arena();
    if (FreeBlock* block = memory.freeLists[index])
    {
        memory.freeLists[index] = block->next;
        return block;
    }
    const size_t bytes = index * kGrain;
    if (static_cast<size_t>(memory.end - memory.next) < bytes)
    {
        // The rest of the old chunk is left unused.
        memory.next = static_cast<uint8_t*>(::operator new(kChunkBytes));
        memory.end = memory.next + kChunkBytes;
        memory.chunks.push_back(memory.next);
    }
    void* block = memory.next;
    memory.next += bytes;
    return block;
}

void mivoGraphMemory::release(void* block, size_t size)
{
    if (block == nullptr)
        return;
    if (size > kLargestPooled)
    {
        ::operator delete(block);
        return;
    }
    const size_t index = sizeClass(size == 0 ? 1 : size);
    Arena& memory = arena();
    FreeBlock* freed = static_cast<FreeBlock*>(block);
    freed->next = memory.freeLists[index];
    memory.freeLists[index] = freed;
}
