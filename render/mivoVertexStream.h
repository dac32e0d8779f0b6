#pragma once

#include "render/mivoDataStream.h"

#include <cstdint>
#include <string>
#include <vector>

class mivoShaderVaryingParameter;
class mivoVertexBuffer;

// A named per-vertex array of a mesh ("position", "normal", "texCoord0",
// "tangent", "weights0", ...): elements of four floats. The stream is
// uploaded to a GPU buffer from the renderer's GPU-buffer pool at its first
// bind after a change (unlock), and drawing code binds it to the vertex
// program's varying parameter whose name hash equals the stream's.
//
// Writing: `float* p = stream.lock(n, true); ...; stream.unlock();`
// Drawing: `stream.bind(varying)` for each input, draw, `stream.unbind(varying)`.
class mivoVertexStream : public mivoDataStream
{
public:
    // Empty: no data, count 0, zero digest, no instancing. `storageKind` is
    // one of mivoStorageKind; a `usage` other than 0 keeps the stream out of
    // scene files.
    mivoVertexStream(const std::string& name, int32_t storageKind, int32_t usage);
    // Gives the GPU buffer back to its pool and frees the system copy. The
    // memory buffer of a memory-buffer-backed stream stays registered.
    ~mivoVertexStream() override;

    // Four floats per element.
    float* lock(int32_t count, bool written) { return static_cast<float*>(lockBytes(count, written)); }
    static constexpr int32_t components() { return 4; }

    // Uploads the data when the stream changed or has no GPU buffer yet, then
    // feeds the varying parameter from the GPU buffer. Digest-keyed,
    // memory-buffer-backed and transient streams drop their system copy after
    // an upload.
    mivoStatus bind(mivoShaderVaryingParameter* varying);
    mivoStatus unbind(mivoShaderVaryingParameter* varying);

    // Instanced drawing: elementsPerInstance elements are consumed per instance.
    void setInstancing(int32_t instances, int32_t elementsPerInstance)
    {
        m_instancing[0] = instances;
        m_instancing[1] = elementsPerInstance;
    }
    int32_t elementsPerInstance() const { return m_instancing[1]; }
    // True when the stream carries per-instance data.
    bool isInstanced() const { return m_instancing[0] != 0; }

    mivoVertexBuffer* gpuBuffer() const { return m_gpuBuffer; }

protected:
    // A float that is no finite number reads as 0: NaN or an infinity
    // would reach every computation and pixel the vertex takes part in.
    void checkLoadedElements(void* data, int32_t elements) const override;

private:
    void giveBackGpuBuffer();

    mivoVertexBuffer* m_gpuBuffer = nullptr;
    int32_t m_instancing[2] = {0, 0};
};

using mivoVertexStreams = std::vector<mivoVertexStream*>;

// The first stream of that name; null when none.
mivoVertexStream* findVertexStream(const mivoVertexStreams& streams, const std::string& name);
// The first stream whose name hash equals `hash`; null when none.
mivoVertexStream* findVertexStreamByHash(const mivoVertexStreams& streams, int32_t hash);
