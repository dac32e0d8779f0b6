/*
 * Hands out task descriptors and carries them to the queue and back. A descriptor comes from a
 * mutex-guarded pool or the heap, is posted locked, and is unlocked by the worker, which is what
 * wait relies on.
 */
#include "core/mivoTaskDesc.h"

#include "core/mivoErrorCode.h"
#include "core/mivoStaticObject.h"
#include "core/mivoTaskQueue.h"

namespace
{
MIVO_STATIC_OBJECT(s_pool, kMivoStaticTaskDescPool, [] { mivoTaskDescPool::instance(); });
} // namespace

void mivoTaskDesc::submit()
{
    // Taken before posting, so the descriptor has a reference for the queue besides the poster's
    // own; the poster's release(2) drops both.
    addRef();
    lock();
    if (taskId == 0)
        reportEngineError(eMivoNullTaskId);
    mivoTaskQueue::instance()->post(this);
}

void mivoTaskDesc::wait()
{
    // Blocks until the worker's unlock; the lock itself is not needed afterwards.
    lock();
    unlock();
}

mivoTaskDesc* acquireTaskDesc()
{
    mivoTaskDesc* desc = mivoTaskDescPool::instance().take();
    if (!desc)
        return new mivoTaskDesc;
    // Clears only the data base; the reference count and mutex keep their state.
    static_cast<mivoTaskDescData&>(*desc) = mivoTaskDescData();
    return desc;
}

mivoTaskDescPool& mivoTaskDescPool::instance()
{
    static mivoTaskDescPool pool;
    return pool;
}

mivoTaskDescPool::mivoTaskDescPool()
{
    m_descs.reserve(kInitialSize);
    for (size_t i = 0; i < kInitialSize; ++i)
        m_descs.push_back(new mivoTaskDesc);
}

mivoTaskDescPool::~mivoTaskDescPool()
{
    for (mivoTaskDesc* desc : m_descs)
        delete desc;
}

mivoTaskDesc* mivoTaskDescPool::take()
{
    m_lock.lock();
    mivoTaskDesc* desc = nullptr;
    if (!m_descs.empty())
    {
        desc = m_descs.back();
        m_descs.pop_back();
    }
    m_lock.unlock();
    return desc;
}

void mivoTaskDescPool::giveBack(mivoTaskDesc* desc)
{
    m_lock.lock();
    m_descs.push_back(desc);
    m_lock.unlock();
}

size_t mivoTaskDescPool::size() const
{
    m_lock.lock();
    const size_t count = m_descs.size();
    m_lock.unlock();
    return count;
}
