#pragma once

#include "core/mivoMutex.h"
#include "platform/mivoPlatformSemaphore.h"
#include "platform/mivoPlatformThread.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <vector>

class mivoTaskDesc;

// The queue of posted tasks, first in first out, served by worker threads.
// Its lock (the mivoMutex base) guards the queue and the posted count.
class mivoTaskQueue : public mivoMutex
{
public:
    // The one queue, made with its worker on first use and stopped at exit.
    static mivoTaskQueue* instance();

    virtual ~mivoTaskQueue();

    // Called by posters after their last submit, before they wait.
    virtual void kick() {}

    // Queues a submitted descriptor and signals the workers.
    void post(mivoTaskDesc* desc);
    // The front descriptor, or null when the queue is empty. Worker side.
    mivoTaskDesc* takeNext();
    // Blocks until something may have been posted. Worker side.
    void waitForItems() { m_itemsAvailable.wait(); }
    void signalItems() { m_itemsAvailable.release(); }
    uint64_t postedCount();

    // Stops every worker. False when one could not be stopped in time: it was
    // left running, and the queue must then never be deleted. Called once,
    // before deletion; queued tasks that never ran go back to the pool.
    virtual bool shutdown() = 0;

protected:
    mivoTaskQueue() : m_itemsAvailable(1, 1) {}
    // Hands every queued descriptor back to the pool.
    void returnQueuedToPool();

private:
    mivoPlatformSemaphore m_itemsAvailable;
    std::deque<mivoTaskDesc*> m_queue;
    uint64_t m_posted = 0;
};

// One worker of a queue: runs descriptors and owns the scratch buffer.
class mivoQueueThread
{
public:
    explicit mivoQueueThread(mivoTaskQueue& queue) : m_queue(queue) {}
    virtual ~mivoQueueThread() = default;

    // Asks the worker to leave its loop; it does so after the task it runs.
    virtual void requestStop() = 0;
    // True while a kernel runs.
    bool busy() const { return m_busy.load(); }

protected:
    // Runs one descriptor and completes it, whatever the kernel does.
    void execute(mivoTaskDesc* desc);

    mivoTaskQueue& m_queue;

private:
    std::atomic<bool> m_busy{false};
    std::vector<unsigned char> m_scratch;
};

// A worker on its own system thread.
class mivoWin32Thread : public mivoQueueThread, private mivoLockableFlagT<unsigned int>
{
public:
    static constexpr unsigned int kStopRequested = 2;
    static constexpr unsigned int kExited = 4;
    // How long stop waits for a running kernel.
    static constexpr uint32_t kStopTimeoutMs = 1000;

    // Starts the thread.
    explicit mivoWin32Thread(mivoTaskQueue& queue);
    // Only after stop returned true.
    ~mivoWin32Thread() override = default;

    void requestStop() override;
    // Requests a stop and wakes the worker until it has left its loop. A
    // worker still in a kernel after kStopTimeoutMs is detached and left
    // running (false); it and its queue must then stay allocated.
    bool stop();

private:
    void run();

    mivoPlatformThread m_thread;
};

class mivoWin32TaskQueue : public mivoTaskQueue
{
public:
    // Starts the one worker.
    mivoWin32TaskQueue();
    // Only after shutdown returned true.
    ~mivoWin32TaskQueue() override;

    bool shutdown() override;

private:
    std::vector<mivoWin32Thread*> m_threads;
};
