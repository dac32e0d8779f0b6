/*
 * Keeps one shared buffer per data digest and a pool of dynamic blocks keyed by size, both as
 * plain pointers to reference-counted objects. Static buffers enter through acquireStaticBuffer or
 * loadStaticBuffer and leave the map when releaseStaticBuffer drops the last reference. Dynamic
 * blocks stay in the pool until releaseAll, and their in-use flag decides whether they can be lent
 * again.
 */
#include "render/mivoMemoryBufferManager.h"

#include "core/mivoLog.h"
#include "render/mivoMemoryBuffer.h"

namespace
{
// Drops the whole count at once, so the buffer goes even when other code still holds references.
void destroyBuffer(mivoMemoryBuffer* buffer)
{
    buffer->release(buffer->refCount());
}
} // namespace

mivoMemoryBufferManager::~mivoMemoryBufferManager()
{
    releaseAll();
}

mivoMemoryBuffer* mivoMemoryBufferManager::findStaticBuffer(const mivoDigest& digest) const
{
    const auto found = m_staticBuffers.find(digest);
    return found == m_staticBuffers.end() ? nullptr : found->second;
}

mivoMemoryBuffer* mivoMemoryBufferManager::acquireStaticBuffer(const mivoDigest& digest, const void* bytes,
                                                               int32_t size)
{
    // A hit ignores the given bytes: the digest alone decides that the data is the same.
    if (mivoMemoryBuffer* buffer = findStaticBuffer(digest))
    {
        buffer->addRef();
        return buffer;
    }
    if (!bytes && size == 0)
        return nullptr;
    mivoMemoryBuffer* buffer = new mivoMemoryBuffer(bytes, size, digest);
    m_staticBuffers[digest] = buffer;
    return buffer;
}

void mivoMemoryBufferManager::releaseStaticBuffer(const mivoDigest& digest)
{
    const auto found = m_staticBuffers.find(digest);
    if (found == m_staticBuffers.end())
        return;
    mivoMemoryBuffer* buffer = found->second;
    // The entry goes first, since the last release deletes the buffer and would leave a dangling
    // pointer in the map.
    if (buffer->refCount() == 1)
        m_staticBuffers.erase(found);
    buffer->release();
}

mivoMemoryBuffer* mivoMemoryBufferManager::loadStaticBuffer(const mivoDigest& digest)
{
    mivoMemoryBuffer* buffer = findStaticBuffer(digest);
    const bool created = buffer == nullptr;
    if (created)
    {
        buffer = new mivoMemoryBuffer;
        m_staticBuffers[digest] = buffer;
    }
    if (buffer->data() || buffer->load(digest).ok())
        return buffer;
    // Only a buffer made by this call is taken back; one registered earlier stays, without data.
    if (created)
    {
        m_staticBuffers.erase(digest);
        destroyBuffer(buffer);
    }
    return nullptr;
}

void mivoMemoryBufferManager::saveStaticBuffers()
{
    for (const auto& entry : m_staticBuffers)
        entry.second->save();
}

mivoMemoryBuffer* mivoMemoryBufferManager::createDynamicBuffer(int32_t size)
{
    // The in-use flag is not set here, so the borrower must set it, or the next search for this
    // size can return the same block.
    mivoMemoryBuffer* buffer = new mivoMemoryBuffer(size);
    m_dynamicBuffers.emplace(size, buffer);
    return buffer;
}

mivoMemoryBuffer* mivoMemoryBufferManager::findFreeDynamicBuffer(int32_t size) const
{
    const auto range = m_dynamicBuffers.equal_range(size);
    for (auto it = range.first; it != range.second; ++it)
        if (!it->second->isInUse())
            return it->second;
    return nullptr;
}

void mivoMemoryBufferManager::releaseAll()
{
    for (const auto& entry : m_staticBuffers)
    {
        logError("a static mesh buffer has not been deleted!");
        destroyBuffer(entry.second);
    }
    m_staticBuffers.clear();
    for (const auto& entry : m_dynamicBuffers)
    {
        logError("a dynamic mesh buffer has not been deleted!");
        destroyBuffer(entry.second);
    }
    m_dynamicBuffers.clear();
}
