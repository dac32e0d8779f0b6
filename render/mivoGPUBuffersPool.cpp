#include "render/mivoGPUBuffersPool.h"

#include "core/mivoEngineServices.h"
#include "core/mivoLog.h"
#include "render/mivoIndexBuffer.h"
#include "render/mivoIndexStream.h"
#include "render/mivoMemoryBuffer.h"
#include "render/mivoMemoryBufferManager.h"
#include "render/mivoRenderer.h"
#include "render/mivoStorageKind.h"
#include "render/mivoVertexBuffer.h"
#include "render/mivoVertexStream.h"

#include <algorithm>

namespace
{
// One past the largest index; 0 for none.
int64_t indexEnd(const uint32_t* indices, int32_t count)
{
    uint32_t largest = 0;
    for (int32_t i = 0; i < count; ++i)
        largest = std::max(largest, indices[i]);
    return count > 0 ? int64_t(largest) + 1 : 0;
}

// Vertex data goes up as it is.
bool admitsData(mivoVertexBuffer*, mivoVertexStream*, const float*, bool)
{
    return true;
}

// Indices are looked at before they go up when their stream checks them, and
// always for a named buffer, which later streams of its digest share unread.
bool admitsData(mivoIndexBuffer* buffer, mivoIndexStream* stream, const uint32_t* data, bool named)
{
    if (!named && !stream->checksIndices())
        return true;
    const int64_t end = data ? indexEnd(data, stream->count()) : mivoIndexBuffer::kUnknownIndexEnd;
    if (!stream->admitsIndices(end))
        return false;
    buffer->setIndexEnd(end);
    return true;
}

bool admitsShared(mivoVertexBuffer*, mivoVertexStream*)
{
    return true;
}

bool admitsShared(mivoIndexBuffer* buffer, mivoIndexStream* stream)
{
    return stream->admitsIndices(buffer->indexEnd());
}

// Fills a buffer with the stream's data (locked for its count, as written),
// unless the data is refused.
template <typename Buffer, typename Stream> bool fillFromStream(Buffer* buffer, Stream* stream, bool named)
{
    // A memory-buffer-backed stream's lock sets its count to its buffer's.
    const auto* data = stream->lock(stream->count(), true);
    if (!admitsData(buffer, stream, data, named))
        return false;
    mivoStatus status;
    buffer->fill(status, data, stream->count());
    return true;
}

template <typename Buffer, typename Stream>
Buffer* bufferForStream(Stream* stream, std::map<mivoDigest, Buffer*>& named, std::vector<Buffer*>& anonymous,
                        Buffer* (*create)(mivoRenderer*), mivoRenderer* renderer)
{
    if (!stream)
        return nullptr;
    const int32_t kind = stream->storageKind();
    const bool lent = mivoIsLentStorage(kind);
    Buffer* result = nullptr;
    if (!lent)
    {
        const auto found = named.find(stream->digest());
        if (found != named.end())
        {
            if (!admitsShared(found->second, stream))
                return nullptr;
            result = found->second;
        }
    }
    else
    {
        for (Buffer* buffer : anonymous)
            if (!buffer->inUse() && buffer->kind() == kind && buffer->usage() == stream->nameHash() &&
                buffer->count() == stream->count())
            {
                if (!fillFromStream(buffer, stream, false))
                    return nullptr;
                buffer->setInUse(true);
                result = buffer;
                break;
            }
    }
    if (!result)
    {
        result = create(renderer);
        if (!result)
            return nullptr;
        mivoStatus status;
        result->setup(status, stream->nameHash(), kind, stream->digest());
        if (!fillFromStream(result, stream, !lent))
        {
            delete result;
            return nullptr;
        }
        if (lent)
        {
            result->setInUse(true);
            anonymous.push_back(result);
        }
        else
        {
            named[stream->digest()] = result;
            // The GPU holds the data now; the memory buffer reloads its file when asked again.
            if (mivoMemoryBufferManager* manager = mivoEngineServices::currentMemoryBufferManager())
                if (mivoMemoryBuffer* buffer = manager->findStaticBuffer(stream->digest()))
                    buffer->releaseData();
        }
    }
    result->addRef();
    return result;
}

mivoVertexBuffer* newVertexBuffer(mivoRenderer* renderer)
{
    return renderer->createVertexBuffer();
}

mivoIndexBuffer* newIndexBuffer(mivoRenderer* renderer)
{
    return renderer->createIndexBuffer();
}

template <typename Buffer> void deleteUnused(std::vector<Buffer*>& buffers)
{
    std::erase_if(buffers,
                  [](Buffer* buffer)
                  {
                      if (buffer->useCount() != 0)
                          return false;
                      delete buffer;
                      return true;
                  });
}

template <typename Buffer> void deleteUnused(std::map<mivoDigest, Buffer*>& buffers)
{
    std::erase_if(buffers,
                  [](const auto& entry)
                  {
                      if (entry.second->useCount() != 0)
                          return false;
                      delete entry.second;
                      return true;
                  });
}

// Deletes every buffer, named first, then the anonymous ones from the last;
// with a message, each is reported first.
template <typename Buffer>
void deleteEvery(std::map<mivoDigest, Buffer*>& named, std::vector<Buffer*>& anonymous, const char* message)
{
    for (auto& [digest, buffer] : named)
    {
        if (message)
            logError(message);
        delete buffer;
    }
    named.clear();
    for (auto it = anonymous.rbegin(); it != anonymous.rend(); ++it)
    {
        if (message)
            logError(message);
        delete *it;
    }
    anonymous.clear();
}
} // namespace

mivoGPUBuffersPool::mivoGPUBuffersPool(mivoRenderer* renderer) : m_renderer(renderer) {}

mivoGPUBuffersPool::~mivoGPUBuffersPool()
{
    m_renderer->makeCurrent();
    deleteEvery(m_namedVertexBuffers, m_anonymousVertexBuffers, "undeleted vertexBuffer!");
    deleteEvery(m_namedIndexBuffers, m_anonymousIndexBuffers, "undeleted indexBuffer!");
    m_renderer->restoreContext();
}

void mivoGPUBuffersPool::deleteAll()
{
    deleteEvery(m_namedVertexBuffers, m_anonymousVertexBuffers, nullptr);
    deleteEvery(m_namedIndexBuffers, m_anonymousIndexBuffers, nullptr);
}

mivoVertexBuffer* mivoGPUBuffersPool::getVertexBuffer(mivoVertexStream* stream)
{
    return bufferForStream(stream, m_namedVertexBuffers, m_anonymousVertexBuffers, newVertexBuffer, m_renderer);
}

mivoIndexBuffer* mivoGPUBuffersPool::getIndexBuffer(mivoIndexStream* stream)
{
    return bufferForStream(stream, m_namedIndexBuffers, m_anonymousIndexBuffers, newIndexBuffer, m_renderer);
}

mivoStatus mivoGPUBuffersPool::purgeUnused()
{
    deleteUnused(m_anonymousVertexBuffers);
    deleteUnused(m_anonymousIndexBuffers);
    // Data whose digest changes every frame (skinned meshes) would otherwise
    // leave a named buffer behind each frame; a digest that comes back is
    // uploaded again from its stream.
    deleteUnused(m_namedVertexBuffers);
    deleteUnused(m_namedIndexBuffers);
    return mivoStatus();
}
