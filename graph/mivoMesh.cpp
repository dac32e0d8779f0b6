/*
 * Keeps a mesh's vertex and index streams, the shading groups of each of its instances, and the
 * data needed to skin it. The mesh deletes its own streams, and the shader data of a shading group
 * entry is deleted before the entry is dropped. copyFrom fills one mesh from another, reusing
 * streams of the same name and skipping data that is already shared. applySkinning gathers weights
 * and bone indices on first use, files them in a process-wide table under a digest, and from then
 * on deforms position and normal from that table.
 */
#include "graph/mivoMesh.h"

#include "core/mivoEngineServices.h"
#include "core/mivoLog.h"
#include "core/mivoMatrix.h"
#include "core/mivoStaticObject.h"
#include "graph/mivoDagPath.h"
#include "graph/mivoDependencyNode.h"
#include "graph/mivoNodeContainer.h"
#include "graph/mivoSurfaceShaderData.h"
#include "render/mivoIndexStream.h"
#include "render/mivoMemoryBuffer.h"
#include "render/mivoMemoryBufferManager.h"
#include "render/mivoMeshDeformation.h"
#include "render/mivoStorageKind.h"
#include "render/mivoVertexStream.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <type_traits>

namespace
{
// Weights and bone indices gathered per distinct weight set, kept for the
// process: skinned meshes are few and their weights never change.
struct SkinData
{
    // Both arrays are laid out vertex by vertex with the same number of influences each; a bone
    // index of -1 marks an influence without a bone.
    std::vector<float> weights;
    std::vector<float> boneIndices;
};

std::map<mivoDigest, SkinData>& skinTables()
{
    static std::map<mivoDigest, SkinData> s_tables;
    return s_tables;
}

MIVO_STATIC_OBJECT(s_skinTables, kMivoStaticSkinData, [] { skinTables(); });

// A stream's elements for reading, at most `count` of them: what it holds,
// never grown to more (a grown copy's new elements were never written).
const float* lockedElements(mivoVertexStream& stream, int32_t count)
{
    // With 80 elements in the stream and a count of 100 this locks 80, so the caller must stop its
    // loop at the stream's own count.
    return stream.lock(std::min(stream.count(), count), false);
}

std::string ownerName(const mivoDependencyNode* owner)
{
    return owner ? owner->name() : std::string("a mesh of no node");
}

void releaseMemoryBufferData(const mivoDigest& digest)
{
    mivoMemoryBufferManager* manager = mivoEngineServices::currentMemoryBufferManager();
    if (manager == nullptr)
        return;
    if (mivoMemoryBuffer* buffer = manager->findStaticBuffer(digest))
        buffer->releaseData();
}

// Copies one stream into its counterpart (made when missing); true when data was copied.
template <class Stream> bool copyStream(std::vector<Stream*>& streams, Stream& from)
{
    Stream* to = nullptr;
    for (Stream* stream : streams)
        if (stream->name() == from.name())
            to = stream;
    if (to == nullptr)
    {
        // A source backed by a memory buffer gets a digest-keyed copy; other storage kinds carry
        // over unchanged.
        const int32_t kind =
            from.storageKind() == eMivoStorageMemoryBuffer ? eMivoStorageDigestKeyed : from.storageKind();
        to = new Stream(from.name(), kind, from.usage());
        streams.push_back(to);
    }
    const bool keyedSource =
        from.storageKind() == eMivoStorageDigestKeyed || from.storageKind() == eMivoStorageMemoryBuffer;
    // Equal digests stand for equal data, so nothing is locked or copied. The false result also
    // makes copyFrom leave the index stream's draw range alone.
    if (keyedSource && to->storageKind() == eMivoStorageDigestKeyed && to->digest() == from.digest())
        return false;
    // The copy holds the data of the source's origin, checked as it was.
    to->setOrigin(from.origin());
    if constexpr (std::is_same_v<Stream, mivoIndexStream>)
        to->setVertexCount(from.vertexCount());
    // A memory-buffer-backed source counts what its buffer holds once locked.
    const auto* source = from.lock(from.count(), true);
    const int32_t count = from.count();
    auto* destination = to->lock(count, true);
    if (source != nullptr && destination != nullptr)
        std::memcpy(destination, source, static_cast<size_t>(count) * static_cast<size_t>(from.elementBytes()));
    to->unlock();
    // Has to follow the copy, because the source was read from that buffer.
    if (from.storageKind() == eMivoStorageMemoryBuffer && to->storageKind() == eMivoStorageDigestKeyed)
        releaseMemoryBufferData(from.digest());
    return true;
}
} // namespace

void mivoShadingGroupEntry::deleteShaderData()
{
    for (mivoSurfaceShaderData* data : shaderData)
        delete data;
    shaderData.clear();
}

// The shader data was made for the engine the entry had, so it goes with it. The set and the
// engine pointer are cleared as well; a caller that needs them fills them in afterwards, as
// copyFrom does.
void mivoShadingGroupEntry::reset(int32_t engineId)
{
    deleteShaderData();
    set = 0;
    shadingEngine = nullptr;
    shadingEngineId = engineId;
}

mivoMesh::mivoMesh()
{
    mivoMeshDeformation::registerKernel();
    // At least one index stream set exists from here on; clear() restores it after deleteStreams
    // has emptied the list.
    m_indexStreamSets.emplace_back();
}

mivoMesh::~mivoMesh()
{
    deleteStreams();
}

mivoVertexStream* mivoMesh::findVertexStream(const std::string& name) const
{
    for (mivoVertexStream* stream : m_vertexStreams)
        if (stream->name() == name)
            return stream;
    return nullptr;
}

mivoVertexStream* mivoMesh::findVertexStreamByHash(int32_t nameHash) const
{
    for (mivoVertexStream* stream : m_vertexStreams)
        if (stream->nameHash() == nameHash)
            return stream;
    return nullptr;
}

// With false this removes nothing and only makes sure of the first index stream set; copyFrom
// counts on that to find streams it can reuse.
void mivoMesh::clear(bool deleteAll)
{
    if (deleteAll)
    {
        clearShadingGroups();
        deleteStreams();
    }
    if (m_indexStreamSets.empty())
        m_indexStreamSets.emplace_back();
}

void mivoMesh::deleteStreams()
{
    for (mivoVertexStream* stream : m_vertexStreams)
        delete stream;
    m_vertexStreams.clear();
    for (std::vector<mivoIndexStream*>& set : m_indexStreamSets)
        for (mivoIndexStream* stream : set)
            delete stream;
    m_indexStreamSets.clear();
    clearShadingGroups();
}

// Reaches the streams present at the time of the call; one added later keeps its own origin.
void mivoMesh::setStreamOrigin(const std::string& origin)
{
    for (mivoVertexStream* stream : m_vertexStreams)
        stream->setOrigin(origin);
    for (std::vector<mivoIndexStream*>& set : m_indexStreamSets)
        for (mivoIndexStream* stream : set)
            stream->setOrigin(origin);
}

void mivoMesh::releaseSystemCopies()
{
    for (mivoVertexStream* stream : m_vertexStreams)
        stream->releaseSystemCopy();
    for (std::vector<mivoIndexStream*>& set : m_indexStreamSets)
        for (mivoIndexStream* stream : set)
            stream->releaseSystemCopy();
}

void mivoMesh::deleteShaderData()
{
    for (mivoShaderDataList& list : m_shaderDataLists)
        for (mivoShadingGroupEntry& entry : list)
            entry.deleteShaderData();
}

// Unlike deleteShaderData this keeps the objects: each is marked for update and drops its streams,
// while the entries and their engines stay.
void mivoMesh::invalidateShaderData()
{
    for (mivoShaderDataList& list : m_shaderDataLists)
        for (mivoShadingGroupEntry& entry : list)
            for (mivoSurfaceShaderData* data : entry.shaderData)
                if (data != nullptr)
                {
                    data->markForUpdate();
                    data->deleteStreams();
                }
}

void mivoMesh::clearShadingGroups()
{
    deleteShaderData();
    for (mivoShaderDataList& list : m_shaderDataLists)
        list.clear();
}

// Gives each instance of the node one entry, carrying the id of the first shading engine its
// element feeds, or -1 when there is none. Entries whose engine is unchanged keep their shader
// data. A null node or one without a DAG path counts as zero instances and empties the lists.
mivoStatus mivoMesh::assignShadingGroups(mivoAttributeHandle instanceGroups)
{
    mivoDependencyNode* node = instanceGroups.node();
    mivoDagPath* path = node ? node->dagPath() : nullptr;
    const size_t instances = path ? static_cast<size_t>(path->instanceCount()) : 0;
    // Going from three instances to one, lists 1 and 2 must give up their shader data before
    // resize drops them, as the entries hold plain pointers.
    if (m_shaderDataLists.size() > instances)
        for (size_t i = instances; i < m_shaderDataLists.size(); ++i)
            for (mivoShadingGroupEntry& entry : m_shaderDataLists[i])
                entry.deleteShaderData();
    m_shaderDataLists.resize(instances);
    for (size_t i = 0; i < instances; ++i)
    {
        const mivoAttributeHandle element = instanceGroups.elementByIndex(static_cast<int>(i));
        int32_t engineId = -1;
        for (int d = 0; d < element.numDestinations(); ++d)
        {
            mivoDependencyNode* destination = element.destination(d).node();
            if (destination != nullptr && destination->isOfType(kMivoShadingEngineNodeId))
            {
                engineId = destination->id();
                break;
            }
        }
        mivoShaderDataList& list = m_shaderDataLists[i];
        if (list.size() != 1)
        {
            for (mivoShadingGroupEntry& entry : list)
                entry.deleteShaderData();
            list.clear();
            list.emplace_back();
        }
        if (list.front().shadingEngineId != engineId)
            list.front().reset(engineId);
    }
    return mivoStatus();
}

// Streams this mesh has and the other lacks stay as they are. For shading groups the engine ids
// and sets are taken over but no shader data, and an entry that already has the right engine keeps
// its own.
mivoStatus mivoMesh::copyFrom(mivoMesh& other, bool copyShadingGroups)
{
    clear(false);
    for (mivoVertexStream* stream : other.m_vertexStreams)
        copyStream(m_vertexStreams, *stream);
    for (size_t j = 0; j < other.m_indexStreamSets.size(); ++j)
    {
        while (m_indexStreamSets.size() <= j)
            m_indexStreamSets.emplace_back();
        for (mivoIndexStream* stream : other.m_indexStreamSets[j])
        {
            if (!copyStream(m_indexStreamSets[j], *stream))
                continue;
            int32_t first = 0;
            int32_t end = 0;
            int32_t mode = 0;
            stream->drawRange(first, end, mode);
            for (mivoIndexStream* own : m_indexStreamSets[j])
                if (own->name() == stream->name())
                    own->setDrawRange(first, end, mode);
        }
    }
    if (copyShadingGroups)
    {
        for (size_t i = other.m_shaderDataLists.size(); i < m_shaderDataLists.size(); ++i)
            for (mivoShadingGroupEntry& entry : m_shaderDataLists[i])
                entry.deleteShaderData();
        m_shaderDataLists.resize(other.m_shaderDataLists.size());
        for (size_t i = 0; i < m_shaderDataLists.size(); ++i)
        {
            mivoShaderDataList& list = m_shaderDataLists[i];
            const mivoShaderDataList& from = other.m_shaderDataLists[i];
            if (list.size() != from.size())
            {
                for (mivoShadingGroupEntry& entry : list)
                    entry.deleteShaderData();
                list.clear();
                list.resize(from.size());
            }
            for (size_t e = 0; e < list.size(); ++e)
            {
                if (list[e].shadingEngineId == from[e].shadingEngineId)
                    continue;
                // Reset clears the set, so the set is copied after it. The engine is looked up by
                // id in this mesh's own scene, not taken as a pointer from the other mesh.
                list[e].reset(from[e].shadingEngineId);
                list[e].set = from[e].set;
                if (m_owner != nullptr && m_owner->container() != nullptr)
                    list[e].shadingEngine = m_owner->container()->findById(from[e].shadingEngineId);
            }
        }
    }
    m_skinned = other.m_skinned;
    return mivoStatus();
}

// Packs the streams "weights0", "boneIndices0" and the pairs after them into one table entry, then
// records its key and value count. Without a first pair it returns false with the key untouched,
// so applySkinning tries again on its next call.
bool mivoMesh::gatherSkinData(int32_t vertexCount, int32_t boneCount)
{
    std::vector<std::pair<mivoVertexStream*, mivoVertexStream*>> pairs;
    // Each pair carries four influences: five bones ask for two pairs, and the first missing
    // stream ends the search.
    for (int32_t k = 0; 4 * k < boneCount; ++k)
    {
        mivoVertexStream* weights = findVertexStream("weights" + std::to_string(k));
        mivoVertexStream* indices = findVertexStream("boneIndices" + std::to_string(k));
        if (weights == nullptr || indices == nullptr)
            break;
        pairs.emplace_back(weights, indices);
    }
    const int32_t influences = 4 * static_cast<int32_t>(pairs.size());
    if (influences == 0)
        return false;

    // A vertex a pair of streams does not reach (one shorter than
    // "position") has no influence from it: weight 0 and no bone, so it keeps
    // its place rather than taking what lies past the stream's end.
    SkinData gathered;
    gathered.weights.assign(static_cast<size_t>(vertexCount) * influences, 0.0f);
    gathered.boneIndices.assign(gathered.weights.size(), -1.0f);
    for (size_t pair = 0; pair < pairs.size(); ++pair)
    {
        const float* weights = lockedElements(*pairs[pair].first, vertexCount);
        const float* indices = lockedElements(*pairs[pair].second, vertexCount);
        const int32_t reached =
            weights && indices ? std::min({pairs[pair].first->count(), pairs[pair].second->count(), vertexCount}) : 0;
        if (reached < vertexCount)
            logWarning(ownerName(m_owner) + ": the skin streams \"" + pairs[pair].first->name() + "\" and \"" +
                       pairs[pair].second->name() + "\" reach " + std::to_string(reached) + " of the " +
                       std::to_string(vertexCount) + " vertices; the others have no influence from them");
        for (int32_t i = 0; i < reached; ++i)
            for (int32_t c = 0; c < 4; ++c)
            {
                // With two pairs there are 8 influences, so vertex 2, pair 1, component 3 lands at
                // 16 + 4 + 3 = 23.
                const size_t at = static_cast<size_t>(i) * influences + 4 * pair + c;
                gathered.weights[at] = weights[4 * i + c];
                gathered.boneIndices[at] = indices[4 * i + c];
            }
    }
    md5Digest(gathered.weights.data(), static_cast<int>(gathered.weights.size() * sizeof(float)), m_skinKey);
    // Equal weights may come with different bone indices: those get a table
    // entry of their own under the digest of both.
    std::map<mivoDigest, SkinData>& tables = skinTables();
    auto found = tables.find(m_skinKey);
    if (found != tables.end() && found->second.boneIndices != gathered.boneIndices)
    {
        std::vector<float> both = gathered.weights;
        both.insert(both.end(), gathered.boneIndices.begin(), gathered.boneIndices.end());
        md5Digest(both.data(), static_cast<int>(both.size() * sizeof(float)), m_skinKey);
        found = tables.find(m_skinKey);
    }
    // Meshes with the same weights and indices share one entry; gathered is moved from and must
    // not be read after this.
    if (found == tables.end())
        tables.emplace(m_skinKey, std::move(gathered));
    m_skinValueCount = vertexCount * influences;
    for (const auto& [weights, indices] : pairs)
    {
        weights->releaseSystemCopy();
        indices->releaseSystemCopy();
    }
    return true;
}

// Deforms the positions and normals in their own streams. A mesh that is not skinned or lacks
// either stream is left alone, with the same status returned as after a deformation.
mivoStatus mivoMesh::applySkinning(const std::vector<mivoMatrix>& bones)
{
    if (!isSkinned())
        return mivoStatus();
    mivoVertexStream* position = findVertexStream("position");
    mivoVertexStream* normal = findVertexStream("normal");
    if (position == nullptr || normal == nullptr)
        return mivoStatus();
    const int32_t vertexCount = position->count();
    float* positions = position->lock(vertexCount, true);
    float* normals = normal->lock(normal->count(), true);

    const mivoDigest zero;
    // A key still equal to a default digest means nothing has been gathered; once it is set, the
    // weights are not gathered again, even when the bone count changes.
    if (m_skinKey == zero)
        gatherSkinData(vertexCount, static_cast<int32_t>(bones.size()));
    const auto found = skinTables().find(m_skinKey);
    // Normals may outnumber positions but not fall short, because deform is given one vertex count
    // for both.
    if (found != skinTables().end() && vertexCount > 0 && positions != nullptr && normals != nullptr &&
        normal->count() >= vertexCount)
    {
        // Undoes the product stored by gatherSkinData: 800 values over 100 vertices give 8
        // influences. The check that follows keeps vertexCount times influences within the table.
        const int32_t influences = m_skinValueCount / vertexCount;
        if (static_cast<size_t>(vertexCount) * influences <= found->second.weights.size())
            mivoMeshDeformation::deform(bones, positions, normals, vertexCount, found->second.weights.data(),
                                        found->second.boneIndices.data(), influences);
    }
    // Reached whether or not anything was deformed, so both locks taken above are given back.
    position->unlock();
    normal->unlock();
    return mivoStatus();
}
