#include "core/mivoTaskQueue.h"

#include "core/mivoLog.h"
#include "core/mivoTaskDesc.h"
#include "core/mivoTaskLibrary.h"
#include "platform/mivoPlatformClock.h"

#include <string>

namespace
{
// Stops the queue's worker at exit. A queue whose worker had to be left
// running is never freed: the worker still reaches it when its kernel returns.
struct QueueOwner
{
    QueueOwner()
    {
        // Built first, so that they are destroyed after the queue, which
        // returns unrun descriptors to the pool and whose worker runs kernels.
        mivoTaskDescPool::instance();
        mivoTaskLibrary::instance();
        queue = new mivoWin32TaskQueue;
    }
    ~QueueOwner()
    {
        if (queue->shutdown())
            delete queue;
    }

    mivoTaskQueue* queue;
};
} // namespace

mivoTaskQueue* mivoTaskQueue::instance()
{
    static QueueOwner owner;
    return owner.queue;
}

mivoTaskQueue::~mivoTaskQueue() = default;

void mivoTaskQueue::post(mivoTaskDesc* desc)
{
    lock();
    ++m_posted;
    m_queue.push_back(desc);
    unlock();
    signalItems();
}

mivoTaskDesc* mivoTaskQueue::takeNext()
{
    lock();
    mivoTaskDesc* desc = nullptr;
    if (!m_queue.empty())
    {
        desc = m_queue.front();
        m_queue.pop_front();
    }
    unlock();
    // The signal is binary: one raised for several postings must stay raised
    // while items remain.
    if (desc)
        signalItems();
    return desc;
}

uint64_t mivoTaskQueue::postedCount()
{
    lock();
    const uint64_t posted = m_posted;
    unlock();
    return posted;
}

void mivoTaskQueue::returnQueuedToPool()
{
    lock();
    std::deque<mivoTaskDesc*> unrun;
    unrun.swap(m_queue);
    unlock();
    for (mivoTaskDesc* desc : unrun)
        mivoTaskDescPool::instance().giveBack(desc);
}

void mivoQueueThread::execute(mivoTaskDesc* desc)
{
    m_busy = true;
    const mivoTaskKernel kernel = mivoTaskLibrary::instance()->kernel(desc->taskId);
    if (kernel)
    {
        try
        {
            if (m_scratch.size() < desc->scratchSize)
                m_scratch.resize(desc->scratchSize);
            void* scratch = desc->scratchSize ? m_scratch.data() : nullptr;
            kernel(desc->arguments, &desc->inputs, desc->inputCount, &desc->outputs, desc->outputCount, scratch,
                   desc->scratchSize);
        }
        catch (...)
        {
            logError("unhandled exception in task!");
        }
    }
    else
    {
        logError("unknown task id");
    }
    // The poster may destroy the descriptor from here on.
    desc->unlock();
    m_busy = false;
}

mivoWin32Thread::mivoWin32Thread(mivoTaskQueue& queue) : mivoQueueThread(queue)
{
    m_thread.start([this] { run(); });
}

void mivoWin32Thread::requestStop()
{
    setFlags(kStopRequested);
}

bool mivoWin32Thread::stop()
{
    requestStop();
    const uint32_t start = mivoPlatformTickCount();
    while (!hasFlags(kExited))
    {
        if (mivoPlatformTickCount() - start > kStopTimeoutMs)
        {
            logWarning("task worker did not stop within " + std::to_string(kStopTimeoutMs) + " ms; left running");
            m_thread.detach();
            return false;
        }
        m_queue.signalItems();
        mivoPlatformSleep(10);
    }
    m_thread.join();
    return true;
}

void mivoWin32Thread::run()
{
    while (!hasFlags(kStopRequested))
    {
        if (mivoTaskDesc* desc = m_queue.takeNext())
            execute(desc);
        else
            m_queue.waitForItems();
    }
    setFlags(kExited);
}

mivoWin32TaskQueue::mivoWin32TaskQueue()
{
    m_threads.push_back(new mivoWin32Thread(*this));
}

mivoWin32TaskQueue::~mivoWin32TaskQueue()
{
    for (mivoWin32Thread* thread : m_threads)
        delete thread;
}

bool mivoWin32TaskQueue::shutdown()
{
    for (mivoWin32Thread* thread : m_threads)
        thread->requestStop();
    bool stopped = true;
    for (mivoWin32Thread* thread : m_threads)
        stopped = thread->stop() && stopped;
    returnQueuedToPool();
    return stopped;
}
