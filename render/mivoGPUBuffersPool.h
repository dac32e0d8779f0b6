#pragma once

#include "core/mivoDigest.h"
#include "core/mivoStatus.h"

#include <map>
#include <vector>

class mivoIndexBuffer;
class mivoIndexStream;
class mivoRenderer;
class mivoVertexBuffer;
class mivoVertexStream;

// The vertex and index buffers behind streams: named ones shared by the
// digest of their data, anonymous ones lent out by kind, stream and size;
// both are deleted once nobody uses them. The pool owns them. Main thread only.
class mivoGPUBuffersPool
{
public:
    explicit mivoGPUBuffersPool(mivoRenderer* renderer);
    // Reports and deletes every buffer left, with the renderer's context current.
    virtual ~mivoGPUBuffersPool();

    mivoGPUBuffersPool(const mivoGPUBuffersPool&) = delete;
    mivoGPUBuffersPool& operator=(const mivoGPUBuffersPool&) = delete;

    // The GPU buffer holding the stream's data, with one more use; null for a
    // null stream or when the renderer makes no buffers. Digest-keyed and
    // memory-buffer-backed streams share the named buffer of their digest
    // (filled once; the memory buffer's data is released after the upload).
    // Owned and transient streams take a free anonymous buffer of their kind,
    // name hash and exact count, or a new one, marked in use and filled.
    mivoVertexBuffer* getVertexBuffer(mivoVertexStream* stream);
    mivoIndexBuffer* getIndexBuffer(mivoIndexStream* stream);

    // Deletes the buffers whose use count is 0.
    mivoStatus purgeUnused();
    // Deletes every buffer without a report: the end of the renderer.
    void deleteAll();
    mivoStatus purge() { return mivoStatus(); }

    std::map<mivoDigest, mivoVertexBuffer*>& namedVertexBuffers() { return m_namedVertexBuffers; }
    std::vector<mivoVertexBuffer*>& anonymousVertexBuffers() { return m_anonymousVertexBuffers; }
    std::map<mivoDigest, mivoIndexBuffer*>& namedIndexBuffers() { return m_namedIndexBuffers; }
    std::vector<mivoIndexBuffer*>& anonymousIndexBuffers() { return m_anonymousIndexBuffers; }

private:
    mivoRenderer* m_renderer;
    std::map<mivoDigest, mivoVertexBuffer*> m_namedVertexBuffers;
    std::vector<mivoVertexBuffer*> m_anonymousVertexBuffers;
    std::map<mivoDigest, mivoIndexBuffer*> m_namedIndexBuffers;
    std::vector<mivoIndexBuffer*> m_anonymousIndexBuffers;
};
