/*
 * Moves a stream's indices into a GPU buffer and draws ranges of them. Binding goes through
 * upload, which gives back the old buffer and asks the pool for another. While serving that
 * request the pool may lock this stream and call admitsIndices, so a refusal comes back through
 * m_refused, beside the null result. The draw methods never upload the indices, and they report
 * success without drawing when there is no GPU buffer.
 */
#include "render/mivoIndexStream.h"

#include "core/mivoEngineServices.h"
#include "core/mivoLog.h"
#include "render/mivoGPUBuffersPool.h"
#include "render/mivoIndexBuffer.h"
#include "render/mivoMemoryBufferManager.h"
#include "render/mivoRenderer.h"
#include "render/mivoShadingProgram.h"
#include "render/mivoStorageKind.h"
#include "render/mivoVertexStream.h"

int32_t mivoIndexStream::primitiveMode(const std::string& name)
{
    if (name == "lines")
        return kLines;
    if (name == "triangles")
        return kTriangles;
    if (name == "quads")
        return kQuads;
    if (name == "polygons")
        return kPolygons;
    return kPoints;
}

mivoIndexStream::mivoIndexStream(const std::string& name, int32_t storageKind, int32_t usage)
    : mivoDataStream(internName(name), storageKind, usage, 4)
{
}

mivoIndexStream::~mivoIndexStream()
{
    giveBackGpuBuffer();
}

void mivoIndexStream::giveBackGpuBuffer()
{
    // Clearing the pointer below makes a repeated call harmless, so the use taken from the pool is
    // released just once.
    if (!m_gpuBuffer)
        return;
    m_gpuBuffer->release();
    m_gpuBuffer->setInUse(false);
    m_gpuBuffer = nullptr;
}

mivoStatus mivoIndexStream::upload()
{
    if (m_dirty || !m_gpuBuffer)
    {
        // Refused data is not looked at again until it changes.
        if (m_refused && !m_dirty)
            return mivoStatus(mivoStatus::kFailure);
        giveBackGpuBuffer();
        // Cleared before the pool is asked, because admitsIndices may set it again during that
        // call.
        m_refused = false;
        if (mivoGPUBuffersPool* pool = gpuBuffersPool())
            m_gpuBuffer = pool->getIndexBuffer(this);
        m_written = true;
        if (!m_gpuBuffer)
        {
            // With the dirty mark gone, the next upload fails at the early return instead of
            // scanning the same indices again. Without a refusal, as when there is no pool, the
            // next call tries again.
            if (m_refused)
                m_dirty = false;
            return mivoStatus(mivoStatus::kFailure);
        }
        // Owned streams keep their copy. An upload made only because the GPU buffer was missing
        // frees nothing.
        if (m_dirty && (m_kind == eMivoStorageDigestKeyed || m_kind == eMivoStorageTransient))
            freeSystemCopy();
        m_dirty = false;
    }
    return mivoStatus();
}

mivoStatus mivoIndexStream::bind()
{
    mivoStatus status = upload();
    if (status.ok())
        m_gpuBuffer->bind(status);
    return status;
}

void mivoIndexStream::setVertexCount(int32_t vertices)
{
    m_vertexCount = vertices;
    // A larger count may admit indices refused before, so the next upload looks at them again.
    m_refused = false;
}

bool mivoIndexStream::admitsIndices(int64_t indexEnd)
{
    // With 4 vertices, a largest index of 3 gives an end of 4 and passes; index 4 gives 5 and is
    // refused. An empty list has end 0 and fits even 0 vertices.
    if (!checksIndices() || indexEnd <= m_vertexCount)
        return true;
    m_refused = true;
    // Indices that could not be read were named by the read.
    if (indexEnd != mivoIndexBuffer::kUnknownIndexEnd && !m_refusalNamed)
    {
        m_refusalNamed = true;
        logWithOrigin(true, "index out of range: stream " + name() + " names vertex " + std::to_string(indexEnd - 1) +
                                " of " + std::to_string(m_vertexCount) + " vertices and is not drawn");
    }
    return false;
}

mivoStatus mivoIndexStream::unbind()
{
    mivoStatus status;
    if (m_gpuBuffer)
        m_gpuBuffer->unbind(status);
    return status;
}

void mivoIndexStream::setDrawRange(int32_t first, int32_t end, int32_t mode)
{
    m_first = first;
    m_end = end;
    m_mode = mode;
}

void mivoIndexStream::drawRange(int32_t& first, int32_t& end, int32_t& mode) const
{
    first = m_first;
    end = m_end;
    mode = m_mode;
}

void mivoIndexStream::setInstancedRange(int32_t first, int32_t end, int32_t mode, int32_t instances, int32_t extra)
{
    setDrawRange(first, end, mode);
    m_instanceCount = instances;
    m_instanceExtra = extra;
}

mivoStatus mivoIndexStream::draw()
{
    mivoStatus status;
    if (m_gpuBuffer)
        m_gpuBuffer->draw(status, m_first, m_end, m_mode);
    return status;
}

mivoStatus mivoIndexStream::drawInstanced(const std::vector<mivoVertexStream*>& streams,
                                          const std::vector<mivoShaderVaryingParameter*>& varyings)
{
    if (!m_gpuBuffer)
        return mivoStatus();
    if (streams.size() != varyings.size())
    {
        logError("number of instanced buffers and instanced attributes don't match!");
        return mivoStatus(mivoStatus::kFailure);
    }
    for (int32_t instance = 0; instance < m_instanceCount; ++instance)
    {
        for (size_t j = 0; j < streams.size(); ++j)
        {
            // With 3 elements per instance, instance 2 starts at 3 * 2 * 16 = 96 bytes.
            varyings[j]->setByteOffset(streams[j]->elementsPerInstance() * instance * 16);
            streams[j]->bind(varyings[j]);
        }
        mivoStatus status;
        m_gpuBuffer->draw(status, m_first, m_end, m_mode);
    }
    return mivoStatus();
}

mivoIndexStream* findIndexStream(const mivoIndexStreams& streams, const std::string& name)
{
    for (mivoIndexStream* stream : streams)
        if (stream->name() == name)
            return stream;
    return nullptr;
}
