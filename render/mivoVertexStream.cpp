/*
 * Connects a mesh's vertex data with pooled GPU buffers and finds streams by name or by name hash.
 * A bind of a changed stream returns the old buffer, asks the pool for one that serves the stream
 * and then clears the dirty flag, so later binds reuse that buffer. The destructor returns it
 * through the same helper.
 */
#include "render/mivoVertexStream.h"

#include "render/mivoGPUBuffersPool.h"
#include "render/mivoRenderer.h"
#include "render/mivoShadingProgram.h"
#include "render/mivoStorageKind.h"
#include "render/mivoVertexBuffer.h"

#include <cmath>
#include <string>

mivoVertexStream::mivoVertexStream(const std::string& name, int32_t storageKind, int32_t usage)
    : mivoDataStream(internName(name), storageKind, usage, 16)
{
}

mivoVertexStream::~mivoVertexStream()
{
    giveBackGpuBuffer();
}

// Clears the pointer, so a second call, or one before the first bind, does nothing.
void mivoVertexStream::giveBackGpuBuffer()
{
    if (!m_gpuBuffer)
        return;
    m_gpuBuffer->release();
    m_gpuBuffer->setInUse(false);
    m_gpuBuffer = nullptr;
}

mivoStatus mivoVertexStream::bind(mivoShaderVaryingParameter* varying)
{
    // Kept from before the upload: only a bind that found changed data may drop the system copy.
    const bool wasDirty = m_dirty;
    if (m_dirty || !m_gpuBuffer)
    {
        giveBackGpuBuffer();
        if (mivoGPUBuffersPool* pool = gpuBuffersPool())
            m_gpuBuffer = pool->getVertexBuffer(this);
        m_written = true;
    }
    // The dirty flag stays as it was, so the next bind asks the pool again.
    if (!m_gpuBuffer)
        return mivoStatus(mivoStatus::kFailure);
    mivoStatus status;
    m_gpuBuffer->bind(status, varying);
    if (wasDirty && m_kind != eMivoStorageOwned)
        freeSystemCopy();
    m_dirty = false;
    return status;
}

void mivoVertexStream::checkLoadedElements(void* data, int32_t elements) const
{
    float* values = static_cast<float*>(data);
    const size_t count = static_cast<size_t>(elements) * components();
    size_t first = count;
    size_t mended = 0;
    for (size_t i = 0; i < count; ++i)
        if (!std::isfinite(values[i]))
        {
            // Remembers the first bad float only; float 9 is reported as element 9 / 4 = 2.
            if (mended++ == 0)
                first = i;
            values[i] = 0.0f;
        }
    // Values are mended on every call, but a stream is logged only once.
    if (mended == 0 || (m_named & kNamedElements))
        return;
    m_named |= kNamedElements;
    logWithOrigin(false, "memory buffer holds floats that are no finite numbers: stream " + name() +
                             ", its memory buffer " + m_digest.toHexString() + ", " + std::to_string(mended) +
                             " of its " + std::to_string(count) + " floats, the first in element " +
                             std::to_string(first / components()) + ": they are read as 0");
}

mivoStatus mivoVertexStream::unbind(mivoShaderVaryingParameter* varying)
{
    mivoStatus status;
    if (m_gpuBuffer)
        m_gpuBuffer->unbind(status, varying);
    return status;
}

mivoVertexStream* findVertexStream(const mivoVertexStreams& streams, const std::string& name)
{
    for (mivoVertexStream* stream : streams)
        if (stream->name() == name)
            return stream;
    return nullptr;
}

mivoVertexStream* findVertexStreamByHash(const mivoVertexStreams& streams, int32_t hash)
{
    for (mivoVertexStream* stream : streams)
        if (stream->nameHash() == hash)
            return stream;
    return nullptr;
}
