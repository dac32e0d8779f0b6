/*
 * Saves and loads a mesh value as scene text plus eight box floats in a binary companion, and
 * announces changes to it. Writing evaluates the mesh first, then names its streams by digest
 * instead of storing their data, and marks the memory buffers behind them for saving. Reading
 * takes the text, then the box, and touches the mesh and its node only once both are complete; set
 * callbacks and dirty propagation follow. Text and companion advance together, so the writer and
 * the reader must agree on when a box is present.
 */
#include "graph/mivoMeshAttribute.h"

#include "core/mivoEngineServices.h"
#include "core/mivoLog.h"
#include "graph/mivoAttributeMessage.h"
#include "graph/mivoBinaryCursor.h"
#include "graph/mivoDagNode.h"
#include "graph/mivoDirtyPropagation.h"
#include "graph/mivoMeshLine.h"
#include "graph/mivoObjectPool.h"
#include "graph/mivoScriptNumbers.h"
#include "render/mivoIndexStream.h"
#include "render/mivoMemoryBuffer.h"
#include "render/mivoMemoryBufferManager.h"
#include "render/mivoVertexStream.h"

#include <bit>
#include <ostream>

namespace
{
// Streams a scene file carries: made by the scene, not derived for drawing.
template <class Stream> bool isStored(const Stream* stream)
{
    return stream->usage() == 0 && stream->isWritten();
}

// The memory buffer of a stored stream is saved with the scene.
void markBufferForSaving(const mivoDigest& digest)
{
    mivoMemoryBufferManager* manager = mivoEngineServices::currentMemoryBufferManager();
    // Without a manager nothing is marked, and the caller still writes its line.
    if (manager == nullptr)
        return;
    if (mivoMemoryBuffer* buffer = manager->findStaticBuffer(digest))
        buffer->setDirty(true);
}

// Writes x, y, z and w as four 32-bit words, low byte first on either kind of host: 1.0f is
// 0x3F800000 and is written as 00 00 80 3F. One vector takes 16 bytes.
void writeLittleEndianFloats(std::ostream& binary, const mivoVector4& v)
{
    for (const float value : {v.x, v.y, v.z, v.w})
    {
        uint32_t word = std::bit_cast<uint32_t>(value);
        if constexpr (std::endian::native == std::endian::big)
            word = __builtin_bswap32(word);
        binary.write(reinterpret_cast<const char*>(&word), sizeof(word));
    }
}

void fail(mivoStatus& status)
{
    status.set(mivoStatus::kFailure);
}
} // namespace

// The mesh needs the same node as the attribute: drawing reaches the container and the
// render-layer plugs through the owner, and returns at once when there is none.
void mivoMeshAttribute::setNode(mivoDependencyNode* node)
{
    mivoAttribute::setNode(node);
    m_mesh.setOwner(node);
}

void mivoMeshAttribute::getMesh(mivoStatus& status, mivoMesh*& value)
{
    // Evaluation comes before the pointer is handed out, so the caller sees the mesh as its inputs
    // make it. The status it leaves is replaced by success.
    evaluate(status, this);
    value = &m_mesh;
    status.set(mivoStatus::kSuccess);
}

void mivoMeshAttribute::meshChanged(mivoStatus& status, mivoMesh*)
{
    mivoAttributeMessage::runSetCallbacks(status, this);
    status.set(mivoStatus::kSuccess);
}

void mivoMeshAttribute::copyValueTo(mivoAttribute* destination)
{
    mivoStatus status;
    mivoMesh* mesh = nullptr;
    getMesh(status, mesh);
    destination->meshChanged(status, mesh);
}

void mivoMeshAttribute::writeSetLine(mivoStatus& status, std::ostream& script, std::ostream& binary)
{
    mivoMesh* mesh = nullptr;
    getMesh(status, mesh);
    script << "\tSA " << name() << " " << (mesh->isSkinned() ? 1 : 0);
    // A mesh without vertex streams ends its line with a zero count and fails, and no box goes to
    // the companion.
    if (!mesh->hasVertexStreams())
    {
        script << " 0\n";
        return fail(status);
    }

    std::vector<mivoVertexStream*> stored;
    for (mivoVertexStream* stream : mesh->vertexStreams())
        if (isStored(stream))
            stored.push_back(stream);
    script << "\n " << stored.size();
    if (stored.empty())
    {
        status.set(mivoStatus::kSuccess);
        return;
    }
    // One element count serves all the listed streams, because a mesh keeps its vertex streams at
    // the same length. Two stored streams of 24 elements give "2 24", then two pairs of name and
    // digest.
    script << " " << stored.front()->count();
    for (mivoVertexStream* stream : stored)
    {
        script << " " << stream->name() << " " << stream->digest().toHexString();
        markBufferForSaving(stream->digest());
    }

    if (!mesh->hasIndexStreams())
    {
        script << " 0\n";
        return fail(status);
    }
    script << "\n " << mesh->indexStreamSets().size();
    for (std::vector<mivoIndexStream*>& set : mesh->indexStreamSets())
    {
        // The count precedes the entries, so the stored streams are counted in a pass of their
        // own. A set with none still writes 0, which keeps the set numbers used by the shading
        // groups below valid.
        size_t count = 0;
        for (mivoIndexStream* stream : set)
            count += isStored(stream) ? 1 : 0;
        script << " " << count;
        for (mivoIndexStream* stream : set)
        {
            if (!isStored(stream))
                continue;
            script << " " << stream->count() << " " << stream->name() << " " << stream->digest().toHexString();
            markBufferForSaving(stream->digest());
        }
    }

    if (mesh->shaderDataLists().empty())
    {
        script << " 0\n";
        return fail(status);
    }
    script << "\n " << mesh->shaderDataLists().size();
    for (const mivoShaderDataList& list : mesh->shaderDataLists())
    {
        script << " " << list.size();
        // The engine is saved by id, not by pointer; findShadingEngine looks the id up when the
        // mesh is drawn.
        for (const mivoShadingGroupEntry& entry : list)
            script << " " << entry.set << " " << entry.shadingEngineId;
    }
    script << "\n";

    // For an owner that is no DAG node a default box is written, so the companion gets the same 32
    // bytes in both cases.
    mivoBoundingBox box;
    if (const auto* dagNode = dynamic_cast<const mivoDagNode*>(node()))
        box = dagNode->ownBox();
    writeLittleEndianFloats(binary, box.corners[0]);
    writeLittleEndianFloats(binary, box.corners[6]);
    status.set(mivoStatus::kSuccess);
}

void mivoMeshAttribute::writeAddLine(mivoStatus& status, std::ostream& script)
{
    script << "\tAA " << name() << " mesh ";
    writeAddFlags(script);
    script << "\n";
    status.set(mivoStatus::kSuccess);
}

void mivoMeshAttribute::unSerialize(mivoStatus& status, std::istream& script, mivoBinaryCursor& cursor)
{
    // The whole value is read before the mesh changes: a value that cannot be
    // read leaves the mesh as it was.
    mivoMeshLine line;
    std::string fault;
    if (!line.read([&script](std::string& word) { return readScriptWord(script, word); }, fault))
    {
        logError("parseError mesh " + name() + ": " + fault);
        // Its counts are wrong somewhere: whether its node's box follows is unknown.
        cursor.loseStep();
        return fail(status);
    }
    float corners[8];
    if (line.ownsBox() && !cursor.readFloats(corners, 8))
        return fail(status);
    line.applyTo(m_mesh);
    // The eight floats were already taken from the cursor, even if the node turns out to be no DAG
    // node, so the next value is read from the right place.
    if (line.ownsBox())
        if (auto* dagNode = dynamic_cast<mivoDagNode*>(node()))
        {
            mivoBoundingBox box(mivoVector4(corners[0], corners[1], corners[2], corners[3]),
                                mivoVector4(corners[4], corners[5], corners[6], corners[7]));
            // A box that cannot be told is no reason to cull the mesh.
            const std::string nonFinite = firstNonFinite(corners, 8);
            if (!nonFinite.empty())
            {
                logWarning("setAttr " + dagNode->name() + "." + name() +
                           ": the box of the mesh in the binary file holds a value that is no finite number (" +
                           nonFinite + "): the box is unbounded, the mesh is never culled");
                box.bounded = 0;
            }
            dagNode->setOwnBox(box);
        }
    // Callbacks run once streams and box are both in place, so they see the new value.
    meshChanged(status, &m_mesh);
    propagateDirty(this, kMivoPlainPropagation);
    status.set(mivoStatus::kSuccess);
}

void mivoMeshAttribute::returnToPool()
{
    mivoObjectPool<mivoMeshAttribute>::release(this);
}
