#pragma once

#include "core/mivoDigest.h"
#include "render/mivoRenderingResource.h"
#include "render/mivoResourceCounts.h"

#include <cstddef>
#include <cstdint>

class mivoShaderVaryingParameter;

// A GPU buffer of elements of four floats behind a vertex stream. The
// capacity only grows: smaller fills reuse the buffer.
class mivoVertexBuffer : public mivoRenderingResource
{
public:
    void dump() override {}

    // Uploads count elements (data may be null to only reserve room).
    virtual void fill(mivoStatus& status, const float* data, int32_t count) = 0;
    // Feeds a vertex program's varying parameter from this buffer, starting
    // at the parameter's byte offset.
    virtual void bind(mivoStatus& status, mivoShaderVaryingParameter* parameter) = 0;
    // Stops feeding it; fails for a buffer never filled.
    virtual void unbind(mivoStatus& status, mivoShaderVaryingParameter* parameter) = 0;

    // Prepares a fresh upload for a stream: the next fill allocates anew.
    void setup(mivoStatus& status, int32_t usage, int32_t kind, const mivoDigest& digest);
    // Only owned and transient buffers take the mark.
    void setInUse(bool inUse);

    int32_t count() const { return m_count; }
    int32_t kind() const { return m_kind; }
    // The name hash of the stream the buffer serves.
    int32_t usage() const { return m_usage; }
    const mivoDigest& digest() const { return m_digest; }
    bool inUse() const { return m_inUse; }
    size_t byteSize() const { return static_cast<size_t>(m_count) * 16; }

protected:
    int32_t m_count = 0;
    uint32_t m_bufferName = 0;
    int32_t m_kind = 0;
    mivoDigest m_digest;
    bool m_inUse = false;
    int32_t m_usage = 0;

private:
    mivoLiveCount<mivoResourceKind::gpuBuffer> m_liveCount;
};
