/*
 * Holds a stream's elements either in a system copy of its own or in a shared memory buffer that
 * the manager finds by digest. A caller locks, uses the returned elements and unlocks, which marks
 * the stream dirty and renews the digest of a digest-keyed one. At most one reference to a shared
 * buffer is held at a time; m_holdsBuffer and m_heldDigest record it until the digest changes or
 * the stream is destroyed. The names of streams are interned for the life of the process.
 */
#include "render/mivoDataStream.h"

#include "core/mivoEngineServices.h"
#include "core/mivoLog.h"
#include "core/mivoPath.h"
#include "core/mivoStaticObject.h"
#include "render/mivoGPUBuffersPool.h"
#include "render/mivoMemoryBuffer.h"
#include "render/mivoMemoryBufferManager.h"
#include "render/mivoRenderer.h"
#include "render/mivoShadingProgram.h"
#include "render/mivoStorageKind.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

namespace
{
mivoMemoryBufferManager* memoryBufferManager()
{
    return mivoEngineServices::currentMemoryBufferManager();
}
} // namespace

// The name is read here for its hash, so it must not be null.
mivoDataStream::mivoDataStream(const std::string* name, int32_t storageKind, int32_t usage, int32_t elementBytes)
    : m_usage(usage), m_kind(storageKind), m_name(name), m_nameHash(::nameHash(name->c_str())),
      m_elementBytes(elementBytes)
{
}

mivoDataStream::~mivoDataStream()
{
    releaseHeldBuffer();
    freeSystemCopy();
}

void mivoDataStream::releaseHeldBuffer() const
{
    if (!m_holdsBuffer)
        return;
    m_holdsBuffer = false;
    // The release uses the digest the reference was taken under, because m_digest may have changed
    // since. Without a manager the stream only forgets the reference.
    if (mivoMemoryBufferManager* manager = memoryBufferManager())
        manager->releaseStaticBuffer(m_heldDigest);
}

void mivoDataStream::freeSystemCopy()
{
    std::free(m_systemCopy);
    m_systemCopy = nullptr;
    // The capacity is cleared with the pointer, so the next lock allocates anew and copies
    // nothing.
    m_capacity = 0;
}

mivoMemoryBuffer* mivoDataStream::loadMemoryBuffer() const
{
    mivoMemoryBufferManager* manager = memoryBufferManager();
    if (!manager)
        return nullptr;
    if (m_holdsBuffer && !(m_heldDigest == m_digest))
        releaseHeldBuffer();
    // A buffer the manager registers now comes with the one reference the
    // stream keeps; one registered before gains it.
    const mivoMemoryBuffer* known = manager->findStaticBuffer(m_digest);
    // Both facts have to be taken before the load, which may register the buffer or bring in its
    // data. The content checks below then run after a read and not on every lock.
    const bool registered = known != nullptr;
    const bool reads = !known || !known->data();
    mivoMemoryBuffer* buffer = manager->loadStaticBuffer(m_digest);
    // A stream that already holds its reference takes no second one, however often it is locked.
    if (buffer && !m_holdsBuffer)
    {
        if (registered)
            buffer->addRef();
        m_holdsBuffer = true;
        m_heldDigest.assign(m_digest);
    }
    // The bit in m_named keeps repeated locks from repeating the message.
    if (!buffer && !(m_named & kNamedUnreadBuffer))
    {
        m_named |= kNamedUnreadBuffer;
        logWithOrigin(true, "memory buffer not read: stream " + name() + ", its memory buffer file " +
                                normalizedPath(mivoMemoryBuffer::filePathOf(m_digest)) + ": its " +
                                std::to_string(std::max(m_count, 0)) + " elements are 0");
    }
    if (buffer && reads)
    {
        // A buffer of 100 bytes with elements of 12 holds 8 elements and leaves 4 bytes over.
        const int32_t left = buffer->size() % m_elementBytes;
        if (left != 0 && !(m_named & kNamedPartialElement))
        {
            m_named |= kNamedPartialElement;
            logWithOrigin(false, "memory buffer size is not a whole number of elements: stream " + name() +
                                     ", its memory buffer " + m_digest.toHexString() + " holds " +
                                     std::to_string(buffer->size()) + " bytes, elements of " +
                                     std::to_string(m_elementBytes) + ": the last " + std::to_string(left) +
                                     " bytes are not read");
        }
        checkLoadedElements(buffer->data(), buffer->size() / m_elementBytes);
    }
    return buffer;
}

void mivoDataStream::checkLoadedElements(void*, int32_t) const {}

void mivoDataStream::logWithOrigin(bool error, const std::string& text) const
{
    const std::string line = m_origin.empty() ? text : text + ", " + m_origin;
    if (error)
        logError(line);
    else
        logWarning(line);
}

void* mivoDataStream::lockBytes(int32_t count, bool written)
{
    m_written = written;
    if (count < 0)
        count = 0;
    // When the buffer cannot be loaded, control falls through to the system copy, whose new
    // elements are zero.
    if (m_kind == eMivoStorageMemoryBuffer)
        if (mivoMemoryBuffer* buffer = loadMemoryBuffer())
        {
            const int32_t available = buffer->size() / m_elementBytes;
            if (count > available)
            {
                logWithOrigin(true, "requesting size that is larger than memoryBuffer size: stream " + name() +
                                        " asks for " + std::to_string(count) + " elements, its memory buffer " +
                                        m_digest.toHexString() + " holds " + std::to_string(available));
                return nullptr;
            }
            // The whole buffer is in use even if fewer elements were asked for: a request for 10
            // from a buffer of 24 sets 24.
            m_count = available;
            return buffer->data();
        }
    if (m_capacity < count)
    {
        // Growing from 4 to 6 elements of 12 bytes keeps 48 of 72 bytes and zeroes the last 24.
        // Should the allocation fail, the old copy and its capacity stay.
        const size_t kept = static_cast<size_t>(m_capacity) * static_cast<size_t>(m_elementBytes);
        const size_t bytes = static_cast<size_t>(count) * static_cast<size_t>(m_elementBytes);
        void* grown = std::malloc(bytes);
        if (!grown)
        {
            logError("out of memory locking stream " + name());
            return nullptr;
        }
        if (m_systemCopy)
            std::memcpy(grown, m_systemCopy, kept);
        // The new elements are zero, never what the allocator left there.
        std::memset(static_cast<char*>(grown) + kept, 0, bytes - kept);
        // Growing moves the elements, so pointers from earlier locks end here.
        std::free(m_systemCopy);
        m_systemCopy = grown;
        m_capacity = count;
    }
    m_count = count;
    // This is null without any failure when 0 elements are locked on a stream that has no copy
    // yet.
    return m_systemCopy;
}

mivoStatus mivoDataStream::unlock()
{
    // The digest covers the elements in use only: the rest of a grown copy
    // is undefined, and two streams of different counts must never share one
    // GPU buffer.
    if (m_kind == eMivoStorageDigestKeyed && m_systemCopy)
        md5Digest(m_systemCopy, static_cast<int>(byteSize()), m_digest);
    m_dirty = true;
    return mivoStatus();
}

void mivoDataStream::releaseSystemCopy()
{
    if (m_kind != eMivoStorageDigestKeyed && m_kind != eMivoStorageMemoryBuffer)
        return;
    // For a memory buffer stream, a copy of its own comes from a lock whose buffer could not be
    // loaded, so it goes first and the shared buffer is left alone.
    if (m_systemCopy)
    {
        freeSystemCopy();
        return;
    }
    if (m_kind == eMivoStorageMemoryBuffer)
        if (mivoMemoryBufferManager* manager = memoryBufferManager())
            if (mivoMemoryBuffer* buffer = manager->findStaticBuffer(m_digest))
                buffer->releaseData();
}

void mivoDataStream::freeData()
{
    if (mivoIsLentStorage(m_kind))
        freeSystemCopy();
}

namespace
{
// Never freed: streams anywhere in the process point into it.
std::unordered_set<std::string>& streamNames()
{
    static auto* names = new std::unordered_set<std::string>;
    return *names;
}

MIVO_STATIC_OBJECT(s_streamNames, kMivoStaticStreamNames, [] { streamNames(); });
} // namespace

const std::string* mivoDataStream::internName(const std::string& name)
{
    // Inserting a known name returns the existing element, so equal names share one pointer.
    // Elements of an unordered_set keep their address when the table grows.
    return &*streamNames().insert(name).first;
}

mivoGPUBuffersPool* mivoDataStream::gpuBuffersPool()
{
    mivoRenderer* renderer = mivoEngineServices::currentRenderer();
    return renderer ? renderer->gpuBuffersPool() : nullptr;
}
