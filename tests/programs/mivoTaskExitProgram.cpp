// Run by the task tests as a child process. "entry" reports what exists when
// the entry runs; "clean" and "stuck" end the program after a finished task or
// with a kernel that never returns; "repeating" ends it while the log counts
// the repeats of an error and of a line.

#include "core/mivoLog.h"
#include "core/mivoTaskDesc.h"
#include "core/mivoTaskLibrary.h"
#include "core/mivoTaskQueue.h"
#include "platform/mivoPlatformSemaphore.h"

#include <cstdio>
#include <string>
#include <vector>

namespace
{
// Stands for an object built during the run that logs when destroyed at exit.
struct ExitLogger
{
    ~ExitLogger() { logInfo("exit-time line"); }
};

void buildExitLogger()
{
    static ExitLogger logger;
}

// Stands for pools that report each of their leftovers when destroyed at
// exit: one with an error, counted after its first, one with a plain line,
// counted after its first ten thousand in a row.
struct RepeatingExitLogger
{
    ~RepeatingExitLogger()
    {
        for (int i = 0; i < 10003; ++i)
            logError("an object has not been deleted");
        for (int i = 0; i < 10003; ++i)
            logInfo("a buffer is left");
    }
};

int exitWhileRepeating()
{
    static RepeatingExitLogger logger;
    logInfo("run");
    return 0;
}

// inputs[0]: a semaphore to release once running; inputs[1]: one never released.
bool blockForever(uint32_t*, mivoTaskBufferTable* inputs, uint32_t, mivoTaskBufferTable*, uint32_t, void*, uint32_t)
{
    static_cast<mivoPlatformSemaphore*>(inputs->pointers[0])->release();
    static_cast<mivoPlatformSemaphore*>(inputs->pointers[1])->wait();
    return true;
}

mivoTaskDesc* postCalcE(float* result)
{
    mivoTaskDesc* desc = acquireTaskDesc();
    desc->taskId = mivoTaskLibrary::instance()->findTask("taskCalcE");
    desc->arguments[0] = 1000;
    desc->arguments[1] = 1000;
    desc->outputCount = 1;
    desc->outputs.pointers[0] = result;
    desc->outputs.sizes[0] = sizeof(float);
    desc->submit();
    return desc;
}

int reportEntry()
{
    mivoTaskDescPool& pool = mivoTaskDescPool::instance();
    const size_t pooled = pool.size();
    std::vector<mivoTaskDesc*> descs;
    size_t fromPool = 0;
    for (size_t i = 0; i < mivoTaskDescPool::kInitialSize; ++i)
    {
        const size_t before = pool.size();
        descs.push_back(acquireTaskDesc());
        if (pool.size() + 1 == before)
            ++fromPool;
    }
    std::printf("taskCalcE=%u tasks=%zu pooled=%zu fromPool=%zu left=%zu\n",
                mivoTaskLibrary::instance()->findTask("taskCalcE"), mivoTaskLibrary::instance()->taskCount(), pooled,
                fromPool, pool.size());
    for (mivoTaskDesc* desc : descs)
        desc->release();
    return 0;
}

int exitAfterCleanRun()
{
    buildExitLogger();
    float result = 0.0f;
    mivoTaskDesc* desc = postCalcE(&result);
    mivoTaskQueue::instance()->kick();
    desc->wait();
    desc->release(2);
    std::printf("%.3f\n", result);
    return 0;
}

int exitWithStuckKernel()
{
    buildExitLogger();
    mivoTaskLibrary::instance()->registerTask(blockForever, "blockForever");
    // Left allocated: the stuck kernel holds them until the process ends.
    static auto* started = new mivoPlatformSemaphore(0, 1);
    static auto* never = new mivoPlatformSemaphore(0, 1);
    mivoTaskDesc* stuck = acquireTaskDesc();
    stuck->taskId = mivoTaskLibrary::instance()->findTask("blockForever");
    stuck->inputCount = 2;
    stuck->inputs.pointers[0] = started;
    stuck->inputs.pointers[1] = never;
    stuck->submit();
    started->wait();
    // Queued behind the stuck one: it never runs.
    static float result = 0.0f;
    postCalcE(&result);
    mivoTaskQueue::instance()->kick();
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "entry")
        return reportEntry();
    if (mode == "clean")
        return exitAfterCleanRun();
    if (mode == "stuck")
        return exitWithStuckKernel();
    if (mode == "repeating")
        return exitWhileRepeating();
    return 2;
}
