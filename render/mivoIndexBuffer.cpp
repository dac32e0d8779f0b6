/*
 * Resets an index buffer's bookkeeping for its next stream.
 */
#include "render/mivoIndexBuffer.h"

#include "render/mivoStorageKind.h"

void mivoIndexBuffer::setup(mivoStatus& status, int32_t usage, int32_t kind, const mivoDigest& digest)
{
    m_count = 0;
    m_kind = kind;
    m_digest.assign(digest);
    m_usage = usage;
    // Unknown exceeds every int32_t vertex count, so checking streams refuse it.
    m_indexEnd = kUnknownIndexEnd;
    status.set(mivoStatus::kSuccess);
}

void mivoIndexBuffer::setInUse(bool inUse)
{
    if (mivoIsLentStorage(m_kind))
        m_inUse = inUse;
}
