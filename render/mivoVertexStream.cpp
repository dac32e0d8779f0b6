#include "render/mivoVertexStream.h"

#include "render/mivoGPUBuffersPool.h"
#include "render/mivoRenderer.h"
#include "render/mivoShadingProgram.h"
#include "render/mivoStorageKind.h"
#include "render/mivoVertexBuffer.h"


mivoVertexStream::mivoVertexStream(const std::string& name, int32_t storageKind, int32_t usage)
    : mivoDataStream(internName(name), storageKind, usage, 16)
{
}

mivoVertexStream::~mivoVertexStream()
{
    giveBackGpuBuffer();
}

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
    const bool wasDirty = m_dirty;
    if (m_dirty || !m_gpuBuffer)
    {
        giveBackGpuBuffer();
        if (mivoGPUBuffersPool* pool = gpuBuffersPool())
            m_gpuBuffer = pool->getVertexBuffer(this);
        m_written = true;
    }
    if (!m_gpuBuffer)
        return mivoStatus(mivoStatus::kFailure);
    mivoStatus status;
    m_gpuBuffer->bind(status, varying);
    if (wasDirty && m_kind != eMivoStorageOwned)
        freeSystemCopy();
    m_dirty = false;
    return status;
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
