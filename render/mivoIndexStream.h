#pragma once

#include "render/mivoDataStream.h"

#include <cstdint>
#include <string>
#include <vector>

class mivoIndexBuffer;
class mivoShaderVaryingParameter;
class mivoVertexStream;

// A named array of 32-bit indices of a mesh ("triangles", "points", ...)
// with the range and OpenGL primitive it is drawn with. Uploaded to a GPU
// buffer from the renderer's GPU-buffer pool at its first bind after a
// change, like mivoVertexStream.
//
// Drawing: bind the vertex streams, `indices.bind(); indices.draw();`, unbind.
class mivoIndexStream : public mivoDataStream
{
public:
    // OpenGL primitive modes of the scene-file primitive names.
    static constexpr int32_t kPoints = 0;
    static constexpr int32_t kLines = 1;
    static constexpr int32_t kTriangles = 4;
    static constexpr int32_t kQuads = 7;
    static constexpr int32_t kPolygons = 9;

    mivoIndexStream(const std::string& name, int32_t storageKind, int32_t usage);
    // Gives the GPU buffer back to its pool and frees the system copy; a
    // memory-buffer-backed stream also releases its static memory buffer.
    ~mivoIndexStream() override;

    uint32_t* lock(int32_t count, bool written) { return static_cast<uint32_t*>(lockBytes(count, written)); }

    // Uploads when changed or not yet uploaded: failure without a GPU buffer,
    // as for refused indices (see setVertexCount). Digest-keyed and transient
    // streams drop their system copy after an upload.
    mivoStatus upload();
    // Uploads as upload does, then binds the element array.
    mivoStatus bind();
    mivoStatus unbind();

    // Indices first .. end - 1 are drawn as primitives of `mode`.
    void setDrawRange(int32_t first, int32_t end, int32_t mode);
    void drawRange(int32_t& first, int32_t& end, int32_t& mode) const;
    void setInstancedRange(int32_t first, int32_t end, int32_t mode, int32_t instances, int32_t extra);
    int32_t instanceCount() const { return m_instanceCount; }
    int32_t mode() const { return m_mode; }

    // Draws the range from the GPU buffer; nothing without one (bind first).
    mivoStatus draw();
    // Draws the range once per instance, binding each instanced stream to its
    // varying (same position in both lists) at the instance's byte offset.
    // Fails, drawing nothing, when the lists differ in length.
    mivoStatus drawInstanced(const std::vector<mivoVertexStream*>& streams,
                             const std::vector<mivoShaderVaryingParameter*>& varyings);

    mivoIndexBuffer* gpuBuffer() const { return m_gpuBuffer; }

    // The number of vertices the indices may name, for indices that come
    // from data; -1 (at construction) checks nothing, for indices a node
    // computes for vertices of its own. Checked indices are looked at once
    // per upload, before they reach the GPU: a stream holding one that names
    // no vertex is refused (named once, with its origin), gets no GPU buffer
    // and draws nothing until its data changes.
    void setVertexCount(int32_t vertices);
    int32_t vertexCount() const { return m_vertexCount; }
    bool checksIndices() const { return m_vertexCount >= 0; }
    // For the GPU-buffer pool: true when indices whose largest is
    // `indexEnd` - 1 (mivoIndexBuffer::indexEnd) fit the vertex count;
    // otherwise the stream is refused.
    bool admitsIndices(int64_t indexEnd);
    bool isRefused() const { return m_refused; }

    // The primitive mode of a scene-file name: "points" 0, "lines" 1,
    // "triangles" 4, "quads" 7, "polygons" 9; any other name draws as points.
    static int32_t primitiveMode(const std::string& name);

private:
    void giveBackGpuBuffer();

    mivoIndexBuffer* m_gpuBuffer = nullptr;
    int32_t m_first = 0;
    int32_t m_end = 0;
    int32_t m_mode = kPoints;
    int32_t m_instanceCount = 0;
    int32_t m_instanceExtra = 0;
    int32_t m_vertexCount = -1;
    bool m_refused = false;
    bool m_refusalNamed = false;
};

using mivoIndexStreams = std::vector<mivoIndexStream*>;

// The first stream of that name; null when none.
mivoIndexStream* findIndexStream(const mivoIndexStreams& streams, const std::string& name);
