#pragma once

#include "core/mivoDigest.h"
#include "core/mivoStatus.h"
#include "graph/mivoAttributeHandle.h"

#include <cstdint>
#include <string>
#include <vector>

class mivoDagPath;
class mivoDependencyNode;
class mivoIndexStream;
class mivoMatrix;
class mivoSurfaceShaderData;
class mivoSurfaceShader;
class mivoVertexStream;

// One shading group of one instance: which index-stream set is drawn with
// which shading engine, and the surface-shader data built for it per render
// layer (owned, made at the first draw).
struct mivoShadingGroupEntry
{
    int32_t set = 0;
    std::vector<mivoSurfaceShaderData*> shaderData;
    mivoDependencyNode* shadingEngine = nullptr;
    int32_t shadingEngineId = -1;

    // Deletes the shader data of every render layer.
    void deleteShaderData();
    // Back to set 0, no data and no cached engine, under a new engine id.
    void reset(int32_t engineId);
};
using mivoShaderDataList = std::vector<mivoShadingGroupEntry>;

// The geometry a mesh attribute holds: named vertex streams of one element
// count, sets of index streams, and per instance of the owning node the
// shading groups it draws with. It draws itself for a DAG path through the
// surface shaders of its shading engines, and deforms by bones on the task
// worker when skinned. The mesh owns its streams. Main thread only.
class mivoMesh
{
public:
    mivoMesh();
    ~mivoMesh();

    mivoMesh(const mivoMesh&) = delete;
    mivoMesh& operator=(const mivoMesh&) = delete;

    void setOwner(mivoDependencyNode* owner) { m_owner = owner; }
    mivoDependencyNode* owner() const { return m_owner; }
    bool isSkinned() const { return m_skinned != 0; }
    void setSkinned(bool skinned) { m_skinned = skinned ? 1 : 0; }
    bool hasVertexStreams() const { return !m_vertexStreams.empty(); }
    bool hasIndexStreams() const { return !m_indexStreamSets.empty(); }
    std::vector<mivoIndexStream*>& firstIndexStreamSet() { return m_indexStreamSets.front(); }
    std::vector<mivoVertexStream*>& vertexStreams() { return m_vertexStreams; }
    std::vector<std::vector<mivoIndexStream*>>& indexStreamSets() { return m_indexStreamSets; }
    std::vector<mivoShaderDataList>& shaderDataLists() { return m_shaderDataLists; }
    mivoVertexStream* findVertexStream(const std::string& name) const;
    // Tells every stream where it came from (a scene's line), for the errors
    // its memory buffer may give.
    void setStreamOrigin(const std::string& origin);
    mivoVertexStream* findVertexStreamByHash(int32_t nameHash) const;

    // With the flag, drops the shading groups and deletes the streams; a mesh
    // always keeps at least one (possibly empty) index-stream set.
    void clear(bool deleteStreams);
    void deleteStreams();
    void releaseSystemCopies();
    void deleteShaderData();
    // Every shader data is rebuilt at its next draw, its own streams deleted.
    void invalidateShaderData();
    void clearShadingGroups();

    // One shading group per instance of the attribute's node, each drawing
    // set 0 with the shading engine its array element feeds.
    mivoStatus assignShadingGroups(mivoAttributeHandle instanceGroups);
    // Makes this mesh a copy of the other's streams (memory-buffer backed
    // ones become digest-keyed copies) and, with the flag, of its shading groups.
    mivoStatus copyFrom(mivoMesh& other, bool copyShadingGroups);
    // Deforms "position" and "normal" by the bones, weighted by the streams
    // "weights<k>" and "boneIndices<k>"; nothing for a mesh that is not skinned.
    mivoStatus applySkinning(const std::vector<mivoMatrix>& bones);
    // Draws the instance of the path through its shading groups.
    void draw(mivoDagPath* path);
    mivoStatus renderDepthOnly(mivoDagPath* path, mivoSurfaceShader* shader);

    const mivoDigest& skinKey() const { return m_skinKey; }
    int32_t skinValueCount() const { return m_skinValueCount; }

private:
    // True for a mesh of no vertices (no vertex streams at all, or a
    // "position" of none), or whose index-stream set `set` holds no indices:
    // drawing it would draw nothing, and its shaders are not bound.
    bool drawsNothing(int32_t set) const;
    // Gathers the weights and bone indices into the shared skin tables once
    // per mesh; false when the mesh has no skin streams.
    bool gatherSkinData(int32_t vertexCount, int32_t boneCount);
    mivoDependencyNode* findShadingEngine(mivoShadingGroupEntry& entry) const;
    // The stream a shader's generator makes for an input the mesh lacks, or null.
    mivoVertexStream* generateStream(mivoDagPath* path, mivoSurfaceShader* shader, mivoSurfaceShaderData* data,
                                     const std::string& name, int32_t nameHash);
    mivoDependencyNode* renderLayerOverride(mivoDependencyNode* shadingEngine) const;

    mivoDependencyNode* m_owner = nullptr;
    std::vector<mivoVertexStream*> m_vertexStreams;
    std::vector<std::vector<mivoIndexStream*>> m_indexStreamSets;
    std::vector<mivoShaderDataList> m_shaderDataLists;
    uint8_t m_skinned = 0;
    mivoDigest m_skinKey;
    int32_t m_skinValueCount = 0;
};
