#pragma once

#include "core/mivoMutex.h"
#include "core/mivoRefCounter.h"

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr uint32_t kMivoTaskMaxBuffers = 8;

// The input or output table of a task: buffer pointers, then their sizes in bytes.
struct mivoTaskBufferTable
{
    void* pointers[kMivoTaskMaxBuffers];
    uint32_t sizes[kMivoTaskMaxBuffers];
};

// A task kernel: (argument block, input table, input count, output table,
// output count, scratch area or null, scratch size). Runs on the worker
// thread; the result is not read.
using mivoTaskKernel = bool (*)(uint32_t* arguments, mivoTaskBufferTable* inputs, uint32_t inputCount,
                                mivoTaskBufferTable* outputs, uint32_t outputCount, void* scratch,
                                uint32_t scratchSize);

// What a poster fills in; all of it is zero when a descriptor is acquired.
struct mivoTaskDescData
{
    uint32_t taskId;        // from mivoTaskLibrary::findTask; 0 = none
    uint32_t arguments[16]; // integers or float bit patterns, as the kernel expects
    uint32_t inputCount;    // at most kMivoTaskMaxBuffers
    uint32_t outputCount;   // at most kMivoTaskMaxBuffers
    uint32_t scratchSize;   // bytes of worker scratch the kernel needs
    mivoTaskBufferTable inputs;
    mivoTaskBufferTable outputs;
    uint32_t reserved[6]; // the poster's own: cleared on acquisition, otherwise never touched
};

// One task. Its lock is held from submit until the worker has run it.
// The poster's protocol: acquireTaskDesc, fill, submit (for every task),
// mivoTaskQueue::kick, then wait and release(2) for each.
class mivoTaskDesc : public mivoRefCounter, public mivoMutex, public mivoTaskDescData
{
public:
    mivoTaskDesc() : mivoTaskDescData() {}

    // Adds a reference, takes the lock (blocking while an earlier posting of
    // this descriptor still runs) and queues the task. Main thread only.
    void submit();
    // Returns once the worker has run the task.
    void wait();
};

// Takes a ready descriptor from the pool, or makes one when the pool is
// empty; cleared, with a count of 1 owned by the caller. Used descriptors are
// destroyed by their last release, never pooled again.
mivoTaskDesc* acquireTaskDesc();

// The descriptors made before the entry runs. Any thread may acquire.
class mivoTaskDescPool
{
public:
    static constexpr size_t kInitialSize = 64;

    static mivoTaskDescPool& instance();
    // Deletes the descriptors it still holds.
    ~mivoTaskDescPool();

    // The last pooled descriptor, or null when the pool is empty.
    mivoTaskDesc* take();
    // Takes back a queued descriptor that never ran (the queue's shutdown).
    void giveBack(mivoTaskDesc* desc);
    size_t size() const;

private:
    mivoTaskDescPool();

    mutable mivoMutex m_lock;
    std::vector<mivoTaskDesc*> m_descs;
};
