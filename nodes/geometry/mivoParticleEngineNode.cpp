/*
 * Merges the meshes found through a connected set into one cloud of points in world space. A build
 * of "o" first runs collect, which fills two parallel lists of meshes and paths, then merge, which
 * appends each usable mesh to the streams of the held mesh at one running offset. Where a source
 * lacks a stream, its elements are generated or zeroed, so the streams stay equally long. The base
 * class supplies the held mesh, the stream helpers and the closing read of "ppp".
 */
#include "nodes/geometry/mivoParticleEngineNode.h"

#include "core/mivoLog.h"
#include "core/mivoMatrix.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoAttributeHandle.h"
#include "graph/mivoDagPath.h"
#include "graph/mivoLimits.h"
#include "graph/mivoMesh.h"
#include "graph/mivoTypeAttributes.h"
#include "render/mivoIndexStream.h"
#include "render/mivoStorageKind.h"
#include "render/mivoVertexAttribute.h"
#include "render/mivoVertexStream.h"

#include <algorithm>
#include <memory>

namespace
{
float engineFloatValue(mivoDependencyNode* node, const char* name)
{
    float value = 0.0f;
    mivoStatus status;
    node->findAttribute(name).getFloat(status, value);
    return value;
}

// Element `at` of the target stream, which holds `total` elements; the
// elements before `at` stay as they were written.
float* lockFrom(mivoVertexStream* target, int32_t at, int32_t total)
{
    // The lock spans the whole merged length and the result points past what earlier meshes wrote:
    // at = 100 skips 400 floats, four per element.
    float* elements = target->lock(total, true);
    return elements ? elements + 4 * static_cast<size_t>(at) : nullptr;
}

// A source stream's own copy is given up only where it comes back from its
// memory buffer: other nodes' data would otherwise be lost.
void releaseReadCopy(mivoVertexStream* source)
{
    if (source->storageKind() == eMivoStorageMemoryBuffer)
        source->releaseSystemCopy();
}
} // namespace

mivoParticleEngineNode::mivoParticleEngineNode(const std::string& name, mivoNodeContainer* container)
    : mivoNativeMeshNode(name, container)
{
    registerNodeType<mivoParticleEngineNode>();
}

mivoParticleEngineNode::~mivoParticleEngineNode()
{
    unregisterNodeType<mivoParticleEngineNode>();
}

mivoDependencyNode* mivoParticleEngineNode::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivoParticleEngineNode(name, container);
}

// s_output belongs to the base class, whose initializeAttributes must have run before this one.
void mivoParticleEngineNode::initializeAttributes()
{
    mivoTypeAttributes attributes;
    s_sources = attributes.add(createIntBlueprint("pcnr", 0), mivoTypeAttributes::kNotStorable);
    attributes.affects(s_sources, s_output);
}

// Bypasses the base class's version, which would evaluate "o" and list the merged mesh itself.
void mivoParticleEngineNode::collectMeshes(mivoDagPath* path, std::vector<mivoMesh*>& meshes,
                                           std::vector<mivoDagPath*>& paths)
{
    mivoDagNode::collectMeshes(path, meshes, paths);
}

void mivoParticleEngineNode::compute(mivoStatus& status, mivoAttributeHandle plug)
{
    if (plug.blueprint() != s_output)
    {
        mivoNativeMeshNode::compute(status, plug);
        return;
    }
    // merge reads the lists that collect fills, so the order is fixed. Meshes left out on the way
    // do not change the status.
    collect();
    merge(plug);
    status.set(mivoStatus::kSuccess);
}

void mivoParticleEngineNode::collect()
{
    // Collected afresh at every build: meshes of other nodes are never kept
    // from one build to the next.
    m_collectedMeshes.clear();
    // Both lists are emptied ahead of the early return, so a node with nothing connected merges
    // nothing rather than its previous sources.
    m_collectedPaths.clear();
    const mivoAttributeHandle sources(this, s_sources);
    const mivoAttributeHandle set = sources.source();
    if (set.isNull() || set.node() == nullptr)
        return;
    mivoStatus status;
    sources.evaluate(status);
    std::vector<mivoDependencyNode*> members;
    set.node()->members(status, members);
    // Members that are null or have no DAG path are passed over. Meshes and paths must be appended
    // in pairs, because merge matches them by index; a mesh listed twice is merged twice.
    for (mivoDependencyNode* member : members)
        if (mivoDagPath* path = member ? member->dagPath() : nullptr)
            path->node()->collectMeshes(path, m_collectedMeshes, m_collectedPaths);
}

void mivoParticleEngineNode::merge(mivoAttributeHandle plug)
{
    mivoMesh& mesh = heldMesh(plug);
    if (!mesh.hasIndexStreams())
        mesh.clear(true);
    // Created before the base compute runs, which would otherwise add both with owned storage. The
    // particle streams below must likewise exist before the merge loop, which fills just the
    // streams the mesh has by then.
    vertexStream(mesh, "position", eMivoStorageTransient);
    vertexStream(mesh, "normal", eMivoStorageTransient);
    mivoStatus status;
    mivoNativeMeshNode::compute(status, plug);
    vertexStream(mesh, "particleData", eMivoStorageTransient);
    vertexStream(mesh, "particleColor", eMivoStorageTransient);
    mivoIndexStream* points = indexStream(mesh, "points", eMivoStorageTransient);

    // The values go in by position, the "mmc" pair ahead of "mma", so this order has to match
    // Ranges.
    const mivoParticleDataVertexAttribute::Ranges ranges = {
        engineFloatValue(this, "mmc0"), engineFloatValue(this, "mmc1"), engineFloatValue(this, "mma0"),
        engineFloatValue(this, "mma1"), engineFloatValue(this, "mms0"), engineFloatValue(this, "mms1"),
        engineFloatValue(this, "mml0"), engineFloatValue(this, "mml1")};
    const int32_t colorCell = mivoIntValue(this, s_colorCell);
    const int32_t secondColorCell = mivoIntValue(this, s_secondColorCell);

    mivoMeshBounds bounds;
    int32_t total = 0;
    for (size_t m = 0; m < m_collectedMeshes.size(); ++m)
    {
        mivoMesh* source = m_collectedMeshes[m];
        // The node's own mesh is skipped, as it would be read while being written.
        if (source == nullptr || source == &mesh)
            continue;
        mivoVertexStream* sourcePosition = source->findVertexStream("position");
        const void* readable = nullptr;
        if (sourcePosition == nullptr)
        {
            logWarning(name() + ": a collected mesh has no position vertex attribute; left out");
            continue;
        }
        // The merged points stay within what a mesh may hold: a mesh that
        // would take them beyond is left out, with a warning, unread.
        const int32_t count = sourcePosition->count();
        // The sum is formed in 64 bits: 2,000,000,000 + 500,000,000 would not fit in int32_t.
        if (!withinLimit("pcnr points", int64_t(total) + int64_t(count), mivoLimits::kMaxVertices))
            continue;
        // The pointer goes unused; the call settles whether the positions can be read before a
        // target is touched. A mesh dropped here leaves total unchanged, so no gap opens in the
        // streams.
        if (!readStream(sourcePosition, readable))
            continue;
        const mivoMatrix world = m_collectedPaths[m]->worldMatrix();
        // The inverse transpose keeps normals perpendicular to the surface under uneven scaling:
        // with scale 2 along x, a normal's x is halved.
        const mivoMatrix normalMatrix = world.inverse().transposed();
        mivoIndexStreams indexSet;
        if (source->hasIndexStreams())
            for (mivoIndexStream* indices : source->firstIndexStreamSet())
                if (const void* data = nullptr; readStream(indices, data))
                    indexSet.push_back(indices);

        for (mivoVertexStream* target : mesh.vertexStreams())
        {
            const std::string& streamName = target->name();
            mivoVertexStream* from = source->findVertexStream(streamName);
            const void* data = nullptr;
            // A stream that exists but cannot be read falls through to the generator path, just
            // like a missing one.
            if (from != nullptr && readStream(from, data))
            {
                const auto* elements = static_cast<const float*>(data);
                // With 5 positions and 3 source elements, elements 3 and 4 are zeroed; a longer
                // source is cut at count. For an empty source available is 0, so its null pointer
                // is never read.
                const int32_t available = std::min(from->count(), count);
                float* out = lockFrom(target, total, total + count);
                for (int32_t i = 0; out != nullptr && i < count; ++i)
                {
                    float* o = out + 4 * static_cast<size_t>(i);
                    if (i >= available)
                    {
                        std::fill(o, o + 4, 0.0f);
                        continue;
                    }
                    const float* e = elements + 4 * static_cast<size_t>(i);
                    const mivoVector4 v(e[0], e[1], e[2], e[3]);
                    mivoVector4 r = v;
                    if (streamName == "position")
                    {
                        r = world.transformVector(v);
                        bounds.add(r.x, r.y, r.z);
                    }
                    else if (streamName == "normal")
                        r = normalMatrix.transformVector(v);
                    o[0] = r.x;
                    o[1] = r.y;
                    o[2] = r.z;
                    o[3] = r.w;
                }
                target->unlock();
                // Has to wait until the loop is done, since elements points into the source's
                // data.
                releaseReadCopy(from);
                continue;
            }
            std::unique_ptr<mivoVertexAttribute> generator;
            if (streamName == "particleData")
                generator = std::make_unique<mivoParticleDataVertexAttribute>(ranges);
            else if (streamName == "particleColor")
                generator = std::make_unique<mivoParticleColorVertexAttribute>(colorCell, secondColorCell);
            const bool generated = generator && generator->generate(source->vertexStreams(), indexSet).ok() &&
                                   !generator->generatedStreams().empty();
            if (!generated && from == nullptr)
                logWarning(name() + ": " + streamName + " vertex attribute not found inserting zeros");
            // Zeros go in first and generated elements over them, so a generated stream shorter
            // than count ends in zeros.
            float* out = lockFrom(target, total, total + count);
            if (out != nullptr)
                std::fill(out, out + 4 * static_cast<size_t>(count), 0.0f);
            if (generated)
            {
                mivoVertexStream* made = generator->generatedStreams().front();
                const int32_t available = std::min(made->count(), count);
                const float* elements = available > 0 ? made->lock(available, false) : nullptr;
                if (out != nullptr && elements != nullptr)
                    std::copy(elements, elements + 4 * static_cast<size_t>(available), out);
                made->freeData();
            }
            target->unlock();
            // The generated streams are deleted here once their elements are copied, and also when
            // generate did not succeed.
            if (generator)
                for (mivoVertexStream* made : generator->generatedStreams())
                    delete made;
        }
        // Advanced only after the targets are filled, so a mesh lands at the same offset in each:
        // sources of 100 and 50 points start at 0 and 100, and total ends at 150.
        total += count;
    }
    // Every stream ends at the merged count, even with nothing merged.
    for (mivoVertexStream* target : mesh.vertexStreams())
    {
        target->lock(total, true);
        target->unlock();
    }

    // Identity indices draw each merged point once. If the lock gives null, the draw range is
    // empty, so unwritten indices are not drawn.
    uint32_t* indices = points->lock(total, true);
    for (int32_t i = 0; indices != nullptr && i < total; ++i)
        indices[i] = static_cast<uint32_t>(i);
    points->setDrawRange(0, indices != nullptr ? total : 0, 0);
    points->unlock();
    setOwnBox(bounds.box());
    // Comes last because "ppp" takes its count from the merged "position" stream. With "gpd" or
    // "gpc" on, that step can replace merged particle values with random ones.
    finishBuild(plug, true);
}
