#pragma once

#include "core/mivoDigest.h"

#include <cstdint>
#include <map>

class mivoMemoryBuffer;

// The process's memory buffers: static buffers shared by the digest of their
// data, loaded from their files on demand, and dynamic buffers lent out by
// size. Owned by the preview pipeline. Main thread only.
class mivoMemoryBufferManager
{
public:
    mivoMemoryBufferManager() = default;
    // Reports and deletes whatever is still registered (releaseAll).
    virtual ~mivoMemoryBufferManager();

    mivoMemoryBufferManager(const mivoMemoryBufferManager&) = delete;
    mivoMemoryBufferManager& operator=(const mivoMemoryBufferManager&) = delete;

    // The registered buffer; no reference is added.
    mivoMemoryBuffer* findStaticBuffer(const mivoDigest& digest) const;
    // A registered buffer gains a reference; otherwise a copy of the bytes is
    // registered with one reference. Null without bytes and size.
    mivoMemoryBuffer* acquireStaticBuffer(const mivoDigest& digest, const void* bytes, int32_t size);
    // Drops one reference; the last one also unregisters the buffer.
    void releaseStaticBuffer(const mivoDigest& digest);
    // The buffer of the digest with its data, read from its file when it has
    // none. A buffer this call registers holds one reference; one registered
    // before gains none. Null when the file cannot be read.
    mivoMemoryBuffer* loadStaticBuffer(const mivoDigest& digest);
    // Writes every dirty static buffer to its file, in digest order.
    void saveStaticBuffers();

    mivoMemoryBuffer* createDynamicBuffer(int32_t size);
    // The first dynamic buffer of exactly that size not in use; null when none.
    mivoMemoryBuffer* findFreeDynamicBuffer(int32_t size) const;

    // Reports every buffer still registered as an error and deletes it.
    void releaseAll();

    size_t staticBufferCount() const { return m_staticBuffers.size(); }
    size_t dynamicBufferCount() const { return m_dynamicBuffers.size(); }

private:
    std::map<mivoDigest, mivoMemoryBuffer*> m_staticBuffers;
    std::multimap<int32_t, mivoMemoryBuffer*> m_dynamicBuffers;
};
