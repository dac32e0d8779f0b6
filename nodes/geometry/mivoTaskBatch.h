#pragma once

#include "core/mivoTaskDesc.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// What one posting hands a kernel: up to 16 argument words, 8 input and 8
// output blocks (pointer and size in bytes) and the worker scratch it needs.
// Filling past a table's end is recorded and makes the posting refused.
class mivoTaskPosting
{
public:
    mivoTaskPosting& argument(uint32_t index, uint32_t value);
    mivoTaskPosting& argument(uint32_t index, int32_t value) { return argument(index, static_cast<uint32_t>(value)); }
    mivoTaskPosting& argument(uint32_t index, float value);
    mivoTaskPosting& input(const void* block, size_t bytes);
    mivoTaskPosting& output(void* block, size_t bytes);
    mivoTaskPosting& scratch(size_t bytes);

    // False once anything did not fit (an index past 15, a ninth block, a
    // size past 32 bits).
    bool valid() const { return m_valid; }
    const mivoTaskDescData& data() const { return m_data; }

private:
    mivoTaskDescData m_data = {};
    bool m_valid = true;
};

// The hand-off of a node's kernels to the task worker, the same for every
// procedural node: post the tasks of a pass in order, then join them, which
// waits for each in posting order and releases it; compute carries on only
// after the join, so evaluation stays synchronous.
//
//   mivoTaskBatch batch;
//   for (Region& r : regions)
//       batch.post("computeTask", mivoTaskPosting().argument(0, count).input(&r.record, 60).output(r.samples, bytes));
//   batch.join();
//
// Kernels are registered by the node class's task base (one
// mivoTaskRegistrar per kernel name); a posting looks the id up by name each
// time. The blocks handed over belong to the tasks until the join returns.
// The inline mode runs each kernel on the calling thread as it is posted,
// with a scratch area of the batch's own, for comparing both paths. Main
// thread only.
class mivoTaskBatch
{
public:
    enum Mode
    {
        kWorker,
        kInline,
    };

    explicit mivoTaskBatch(Mode mode = kWorker) : m_mode(mode) {}
    // Joins whatever is still posted.
    ~mivoTaskBatch();

    mivoTaskBatch(const mivoTaskBatch&) = delete;
    mivoTaskBatch& operator=(const mivoTaskBatch&) = delete;

    // Acquires a descriptor, fills it from the posting and the id of the
    // kernel name, and submits it (or, inline, runs it). A posting that did
    // not fit is refused: logged with the kernel's name, nothing posted, false.
    bool post(std::string_view kernel, const mivoTaskPosting& posting);
    // Kicks the queue, then waits for every posted task in posting order and
    // releases each by 2 (the poster's reference and the one submit added).
    void join();

    // Tasks posted and not yet joined.
    size_t pending() const { return m_posted.size(); }
    Mode mode() const { return m_mode; }

private:
    Mode m_mode;
    std::vector<mivoTaskDesc*> m_posted;
    std::vector<unsigned char> m_inlineScratch;
};
