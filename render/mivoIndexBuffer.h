#pragma once

#include "core/mivoDigest.h"
#include "render/mivoRenderingResource.h"
#include "render/mivoResourceCounts.h"

#include <cstddef>
#include <cstdint>

// A GPU buffer of 32-bit indices behind an index stream. The capacity only
// grows: smaller fills reuse the buffer.
class mivoIndexBuffer : public mivoRenderingResource
{
public:
    void dump() override {}

    // Uploads count indices (data may be null to only reserve room).
    virtual void fill(mivoStatus& status, const uint32_t* data, int32_t count) = 0;
    virtual void bind(mivoStatus& status) = 0;
    virtual void unbind(mivoStatus& status) = 0;
    // Draws the indices first .. end - 1 as primitives of the OpenGL mode.
    virtual void draw(mivoStatus& status, int32_t first, int32_t end, int32_t mode) = 0;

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
    size_t byteSize() const { return static_cast<size_t>(m_count) * 4; }
    // One past the largest index of the last fill that was looked at (0 for
    // none, see mivoIndexStream::admitsIndices); kUnknownIndexEnd until one
    // was, or when its indices could not be read.
    static constexpr int64_t kUnknownIndexEnd = INT64_MAX;
    int64_t indexEnd() const { return m_indexEnd; }
    void setIndexEnd(int64_t end) { m_indexEnd = end; }

protected:
    int32_t m_count = 0;
    int32_t m_usage = 0;
    uint32_t m_bufferName = 0;
    int32_t m_kind = 0;
    mivoDigest m_digest;
    bool m_inUse = false;
    int64_t m_indexEnd = kUnknownIndexEnd;

private:
    mivoLiveCount<mivoResourceKind::gpuBuffer> m_liveCount;
};
