/*
 * Drives the task queue from posting to result: a test takes a descriptor, fills in the task id,
 * arguments and buffer tables, submits it, waits, and gives its references back. Kernels run on a
 * worker and answer through pointers into the test's own variables, so those must outlive the
 * wait. The library, queue and descriptor pool are process-wide, so registered names, the posting
 * count and used-up descriptors carry over from one test to the next.
 */
#include "core/mivoLog.h"
#include "core/mivoTaskDesc.h"
#include "core/mivoTaskLibrary.h"
#include "core/mivoTaskQueue.h"
#include "platform/mivoPlatformSemaphore.h"
#include "platform/mivoPlatformThread.h"
#include "tests/support/mivoTestDirectory.h"

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <vector>

namespace
{
using TaskTest = mivoTestFixture;

// Registers a kernel (or finds the one a previous test registered) and gives its id.
uint32_t kernelId(mivoTaskKernel kernel, std::string_view name)
{
    // The result is not checked, because a name that is already registered is refused and
    // findTask() then gives the id it got the first time.
    mivoTaskLibrary::instance()->registerTask(kernel, name);
    return mivoTaskLibrary::instance()->findTask(name);
}

// The descriptor comes back with two references, one from acquireTaskDesc() and one from submit(),
// and the caller has to give back both. The input size stays zero; the kernels posted this way use
// the pointer at most.
mivoTaskDesc* post(uint32_t taskId, void* input0 = nullptr, uint32_t argument0 = 0)
{
    mivoTaskDesc* desc = acquireTaskDesc();
    desc->taskId = taskId;
    desc->arguments[0] = argument0;
    desc->inputCount = 1;
    desc->inputs.pointers[0] = input0;
    desc->submit();
    return desc;
}

// Fits a descriptor submitted exactly once. Each further submit() adds a reference, so a
// descriptor posted twice needs release(3) instead.
void waitAndRelease(mivoTaskDesc* desc)
{
    desc->wait();
    desc->release(2);
}

// Holds the worker in a kernel until the test opens the gate.
struct Gate
{
    // Released by the kernel as it starts, so a test that has waited on it knows that the worker
    // is held and that later postings pile up.
    mivoPlatformSemaphore entered{0, 1};
    mivoPlatformSemaphore open{0, 1};
    std::atomic<int> completed{0};
};

bool gateKernel(uint32_t*, mivoTaskBufferTable* inputs, uint32_t, mivoTaskBufferTable*, uint32_t, void*, uint32_t)
{
    auto* gate = static_cast<Gate*>(inputs->pointers[0]);
    gate->entered.release();
    gate->open.wait();
    // Raised only after the gate has opened, so the count tells finished runs from those still
    // held.
    ++gate->completed;
    return true;
}

bool appendArgument(uint32_t* arguments, mivoTaskBufferTable* inputs, uint32_t, mivoTaskBufferTable*, uint32_t, void*,
                    uint32_t)
{
    // The vector has no lock: postings run one after the other, and the test reads it only after
    // waiting for all of them.
    static_cast<std::vector<uint32_t>*>(inputs->pointers[0])->push_back(arguments[0]);
    return true;
}

bool throwRuntimeError(uint32_t*, mivoTaskBufferTable*, uint32_t, mivoTaskBufferTable*, uint32_t, void*, uint32_t)
{
    throw std::runtime_error("kernel failed");
}

bool throwInteger(uint32_t*, mivoTaskBufferTable*, uint32_t, mivoTaskBufferTable*, uint32_t, void*, uint32_t)
{
    // An int does not derive from std::exception, so a handler for that class alone would let it
    // through.
    throw 7;
}

float runCalcE(uint32_t n, uint32_t k)
{
    // Starts at a value that no call here expects, so a kernel that wrote nothing cannot pass.
    float result = -1.0f;
    mivoTaskDesc* desc = acquireTaskDesc();
    desc->taskId = mivoTaskLibrary::instance()->findTask("taskCalcE");
    desc->arguments[0] = n;
    desc->arguments[1] = k;
    desc->outputCount = 1;
    desc->outputs.pointers[0] = &result;
    desc->outputs.sizes[0] = sizeof(result);
    desc->submit();
    // The wait does not depend on this call: other tests submit and wait without it.
    mivoTaskQueue::instance()->kick();
    waitAndRelease(desc);
    return result;
}

TEST_F(TaskTest, LibraryRegistersEachNameOnce)
{
    mivoTaskLibrary* library = mivoTaskLibrary::instance();
    ASSERT_TRUE(library->registerTask(appendArgument, "libraryTestA"));
    ASSERT_TRUE(library->registerTask(gateKernel, "libraryTestB"));
    ASSERT_TRUE(library->registerTask(gateKernel, "libraryTestC"));
    const uint32_t first = library->findTask("libraryTestA");
    // Ids follow the order of registration without gaps, which is why the three names are
    // registered back to back.
    EXPECT_EQ(library->findTask("libraryTestB"), first + 1);
    EXPECT_EQ(library->findTask("libraryTestC"), first + 2);

    // A taken name is refused even with another kernel, and both its id and its first kernel stay
    // as they were.
    EXPECT_FALSE(library->registerTask(throwInteger, "libraryTestA"));
    EXPECT_EQ(library->findTask("libraryTestA"), first);
    EXPECT_EQ(library->kernel(first), &appendArgument);

    struct Case
    {
        std::string_view name;
        uint32_t id;
    };
    // Names match exactly by length and bytes. A prefix, a trailing blank, other case and an added
    // zero byte (10 bytes against 9) all give 0, the id of no task.
    const Case cases[] = {
        {"taskCalcE", 1}, {"taskCalc", 0}, {"taskCalcE ", 0},
        {"TASKCALCE", 0}, {"", 0},         {std::string_view("taskCalcE\0", 10), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(library->findTask(c.name), c.id) << c.name;
    EXPECT_EQ(library->kernel(0), nullptr);
    EXPECT_EQ(library->kernel(first + 1000), nullptr);
}

TEST_F(TaskTest, PostWaitReleaseRunsTheKernel)
{
    mivoTaskDesc* desc = acquireTaskDesc();
    EXPECT_EQ(desc->refCount(), 1);
    const mivoTaskDescData zero{};
    // Compares raw bytes, so a fresh descriptor has to be zero throughout. The other tests rely on
    // this when they set only the fields they need.
    EXPECT_EQ(std::memcmp(static_cast<mivoTaskDescData*>(desc), &zero, sizeof(zero)), 0);

    float result = 0.0f;
    desc->taskId = mivoTaskLibrary::instance()->findTask("taskCalcE");
    desc->arguments[0] = 1000;
    desc->arguments[1] = 1000;
    desc->outputCount = 1;
    desc->outputs.pointers[0] = &result;
    desc->outputs.sizes[0] = sizeof(result);
    desc->submit();
    // The posting holds a reference of its own beside the caller's, hence the release(2) below.
    EXPECT_EQ(desc->refCount(), 2);
    mivoTaskQueue::instance()->kick();
    desc->wait();
    desc->wait(); // a finished task does not block
    // The kernel gives (1 + 1/n)^k: for 1000 and 1000 that is about 2.71692, close to e.
    EXPECT_NEAR(result, 2.71692, 1e-3);
    desc->release(2);

    // With n = 1 the result is 2^10 = 1024, and k = 0 gives 1 for n = 4. Both are exact in a
    // float, so they are compared without a tolerance.
    EXPECT_EQ(runCalcE(1, 10), 1024.0f);
    EXPECT_EQ(runCalcE(4, 0), 1.0f);
    EXPECT_EQ(logText(), "");
}

TEST_F(TaskTest, SubmitWaitsForAnEarlierPostingOfTheSameDescriptor)
{
    Gate gate;
    mivoTaskDesc* desc = post(kernelId(gateKernel, "gateKernel"), &gate);
    // This thread is about to block in submit(), so another one has to open the gate. The pause
    // makes it likely that submit() is already waiting by then.
    std::thread opener(
        [&gate]
        {
            gate.entered.wait();
            mivoPlatformSleep(20);
            gate.open.release();
        });
    desc->submit(); // returns only once the first run has completed
    EXPECT_GE(gate.completed.load(), 1);
    // The second run stops at the gate as well and is let through from here.
    gate.entered.wait();
    gate.open.release();
    desc->wait();
    EXPECT_EQ(gate.completed.load(), 2);
    // One reference from acquiring and one from each of the two postings.
    desc->release(3);
    opener.join();
}

TEST_F(TaskTest, UnknownTaskIdsCompleteWithoutRunning)
{
    struct Case
    {
        uint32_t id;
        const char* log;
    };
    const char* unknown = "mivoEngine v2.8 ERROR: unknown task id<br>\n";
    // Id 0 logs two lines, the null id first and then the unknown task. An id that is merely out
    // of range logs the second line alone.
    const std::string nullAndUnknown =
        std::string("mivoEngine v2.8 ERROR: mivoFileSystem exception: eMivoNullTaskId<br>\n") + unknown;
    const Case cases[] = {
        {mivoTaskLibrary::instance()->findTask("neverRegistered"), nullAndUnknown.c_str()},
        {0, nullAndUnknown.c_str()},
        {1000000, unknown},
    };
    for (const Case& c : cases)
    {
        // Starts the log afresh, since logText() is compared as a whole and would otherwise still
        // hold the lines of the previous case.
        mivoLogReopen();
        float output = 42.0f;
        mivoTaskDesc* desc = acquireTaskDesc();
        desc->taskId = c.id;
        desc->outputCount = 1;
        desc->outputs.pointers[0] = &output;
        desc->submit();
        waitAndRelease(desc);
        // The wait has returned although no kernel ran, and the output buffer is untouched.
        EXPECT_EQ(output, 42.0f);
        EXPECT_EQ(logText(), c.log) << c.id;
    }
}

TEST_F(TaskTest, ThrowingKernelIsLoggedOnceAndItsWaiterWakes)
{
    const uint32_t ids[] = {kernelId(throwRuntimeError, "throwRuntimeError"), kernelId(throwInteger, "throwInteger")};
    for (uint32_t id : ids)
    {
        mivoLogReopen();
        waitAndRelease(post(id));
        EXPECT_EQ(logText(), "mivoEngine v2.8 ERROR: unhandled exception in task!<br>\n") << id;
    }
    EXPECT_NEAR(runCalcE(1000, 1000), 2.71692, 1e-3); // the worker goes on
}

struct KernelCall
{
    // The arguments are copied, while the tables are kept as addresses to be compared with those
    // inside the descriptor.
    uint32_t arguments[16];
    mivoTaskBufferTable* inputs;
    uint32_t inputCount;
    mivoTaskBufferTable* outputs;
    uint32_t outputCount;
    void* scratch;
    uint32_t scratchSize;
    unsigned char scratchFirstByte;
};

// Records what it was given into the KernelCall of outputs[0], then fills its scratch.
bool recordCall(uint32_t* arguments, mivoTaskBufferTable* inputs, uint32_t inputCount, mivoTaskBufferTable* outputs,
                uint32_t outputCount, void* scratch, uint32_t scratchSize)
{
    auto* call = static_cast<KernelCall*>(outputs->pointers[0]);
    std::memcpy(call->arguments, arguments, sizeof(call->arguments));
    call->inputs = inputs;
    call->inputCount = inputCount;
    call->outputs = outputs;
    call->outputCount = outputCount;
    call->scratch = scratch;
    call->scratchSize = scratchSize;
    if (scratch)
    {
        // Read before the fill below, so a call that gets the same memory again sees the 0xAB left
        // by the call before it.
        call->scratchFirstByte = *static_cast<unsigned char*>(scratch);
        std::memset(scratch, 0xAB, scratchSize);
    }
    return true;
}

TEST_F(TaskTest, KernelReceivesTheTablesAndAScratchAreaThatOnlyGrows)
{
    const uint32_t id = kernelId(recordCall, "recordCall");
    int buffers[3] = {};
    auto run = [&](uint32_t scratchSize)
    {
        KernelCall call{};
        mivoTaskDesc* desc = acquireTaskDesc();
        desc->taskId = id;
        for (uint32_t i = 0; i < 16; ++i)
            desc->arguments[i] = 100 + i;
        desc->inputCount = 2;
        desc->inputs.pointers[0] = &buffers[0];
        desc->inputs.sizes[0] = 4;
        desc->inputs.pointers[1] = &buffers[1];
        desc->inputs.sizes[1] = 8;
        desc->outputCount = 3;
        desc->outputs.pointers[0] = &call;
        desc->outputs.sizes[0] = sizeof(call);
        desc->scratchSize = scratchSize;
        desc->submit();
        desc->wait();
        // Checked before the release, because the tables are part of the descriptor.
        EXPECT_EQ(call.inputs, &desc->inputs);
        EXPECT_EQ(call.outputs, &desc->outputs);
        desc->release(2);
        EXPECT_EQ(call.inputCount, 2u);
        EXPECT_EQ(call.outputCount, 3u);
        EXPECT_EQ(call.arguments[0], 100u);
        EXPECT_EQ(call.arguments[15], 115u);
        EXPECT_EQ(call.scratchSize, scratchSize);
        return call;
    };

    // The larger request comes first, so the 40 bytes fit into the area made for 100 and the
    // address stays the same. A size of 0 gets a null pointer, whatever area exists by then.
    const KernelCall large = run(100);
    ASSERT_NE(large.scratch, nullptr);
    const KernelCall small = run(40);
    EXPECT_EQ(small.scratch, large.scratch);
    EXPECT_EQ(small.scratchFirstByte, 0xAB); // reused, not cleared
    EXPECT_EQ(run(0).scratch, nullptr);
    EXPECT_NE(run(1 << 20).scratch, nullptr);
}

TEST_F(TaskTest, ManyPostingsWhileTheWorkerIsBusyRunInOrder)
{
    constexpr uint32_t kTasks = 1000;
    Gate gate;
    std::vector<uint32_t> order;
    // The count runs on across tests, so only the difference is checked: 1000 tasks and the gate
    // make 1001.
    const uint64_t postedBefore = mivoTaskQueue::instance()->postedCount();
    std::vector<mivoTaskDesc*> descs{post(kernelId(gateKernel, "gateKernel"), &gate)};
    // From here on the worker is held, so all the appends are queued before the first one runs.
    gate.entered.wait();
    const uint32_t append = kernelId(appendArgument, "appendArgument");
    for (uint32_t i = 0; i < kTasks; ++i)
        descs.push_back(post(append, &order, i));
    mivoTaskQueue::instance()->kick();
    EXPECT_EQ(mivoTaskQueue::instance()->postedCount() - postedBefore, kTasks + 1);
    gate.open.release();
    for (mivoTaskDesc* desc : descs)
        waitAndRelease(desc);

    ASSERT_EQ(order.size(), kTasks);
    for (uint32_t i = 0; i < kTasks; ++i)
        ASSERT_EQ(order[i], i);
}

TEST_F(TaskTest, DescriptorsBeyondThePoolAreMadeAndWorkTheSame)
{
    mivoTaskDescPool& pool = mivoTaskDescPool::instance();
    std::vector<mivoTaskDesc*> descs;
    // Each acquire must take exactly one descriptor from the pool. If earlier tests in the process
    // have already emptied it, the loop is skipped and only the extra descriptor is tested.
    while (pool.size() > 0)
    {
        const size_t before = pool.size();
        descs.push_back(acquireTaskDesc());
        ASSERT_EQ(pool.size(), before - 1);
    }
    mivoTaskDesc* extra = acquireTaskDesc();
    EXPECT_EQ(pool.size(), 0u);
    EXPECT_EQ(extra->refCount(), 1);
    const mivoTaskDescData zero{};
    EXPECT_EQ(std::memcmp(static_cast<mivoTaskDescData*>(extra), &zero, sizeof(zero)), 0);
    descs.push_back(extra);

    // Sized once, before any submit, because the descriptors keep pointers to its elements and
    // growing it would move them.
    std::vector<float> results(descs.size());
    for (size_t i = 0; i < descs.size(); ++i)
    {
        descs[i]->taskId = mivoTaskLibrary::instance()->findTask("taskCalcE");
        descs[i]->arguments[0] = 1;
        // With n = 1 the result is 2^(i % 20), so descriptor 25 gives 2^5 = 32. The largest, 2^19,
        // is still exact in a float.
        descs[i]->arguments[1] = static_cast<uint32_t>(i % 20);
        descs[i]->outputCount = 1;
        descs[i]->outputs.pointers[0] = &results[i];
        descs[i]->submit();
    }
    for (mivoTaskDesc* desc : descs)
        waitAndRelease(desc);
    for (size_t i = 0; i < results.size(); ++i)
        EXPECT_EQ(results[i], static_cast<float>(1u << (i % 20))) << i;
    EXPECT_EQ(pool.size(), 0u); // used descriptors are not pooled again
}
} // namespace
