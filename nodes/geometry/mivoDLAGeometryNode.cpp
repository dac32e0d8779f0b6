/*
 * Grows a cluster of points and writes it as a mesh drawn through the index stream "points". The
 * work is one pass in compute: it limits the count, locks transient streams, lets a generator walk
 * a grid, then puts a box around the result. Type 1 grows over a square grid, type 2 over a cubic
 * one. The grid lives for a single build, so a change of count, type or seed grows the whole
 * cluster anew.
 */
#include "nodes/geometry/mivoDLAGeometryNode.h"

#include "core/mivoLog.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoMesh.h"
#include "graph/mivoTypeAttributes.h"
#include "nodes/geometry/mivoDlaGenerator.h"
#include "render/mivoIndexStream.h"
#include "render/mivoStorageKind.h"
#include "render/mivoVertexStream.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace
{
// The grid comes from calloc, so it has to go back through free; the default deleter would call
// delete on it.
struct FreeGrid
{
    void operator()(uint32_t* grid) const { std::free(grid); }
};
using Grid = std::unique_ptr<uint32_t, FreeGrid>;

// A zeroed grid of the given number of cells; null when memory is short.
// Pages the walk never reaches are never touched.
Grid allocateGrid(size_t cells)
{
    return Grid(static_cast<uint32_t*>(std::calloc(cells, sizeof(uint32_t))));
}
} // namespace

mivoDLAGeometryNode::mivoDLAGeometryNode(const std::string& name, mivoNodeContainer* container)
    : mivoNativeMeshNode(name, container)
{
    registerNodeType<mivoDLAGeometryNode>();
}

mivoDLAGeometryNode::~mivoDLAGeometryNode()
{
    unregisterNodeType<mivoDLAGeometryNode>();
}

mivoDependencyNode* mivoDLAGeometryNode::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivoDLAGeometryNode(name, container);
}

void mivoDLAGeometryNode::initializeAttributes()
{
    mivoTypeAttributes attributes;
    s_count = attributes.add(createIntBlueprint("noi", 10000));
    s_type = attributes.add(createIntBlueprint("type", 1));
    s_seed = attributes.add(createIntBlueprint("seed", 0));
    attributes.affects(s_count, s_output);
    attributes.affects(s_type, s_output);
    attributes.affects(s_seed, s_output);
}

void mivoDLAGeometryNode::compute(mivoStatus& status, mivoAttributeHandle plug)
{
    if (plug.blueprint() != s_output)
    {
        mivoNativeMeshNode::compute(status, plug);
        return;
    }

    int32_t count = 0, type = 0, seed = 0;
    mivoAttributeHandle(this, s_count).getInt(status, count);
    mivoAttributeHandle(this, s_type).getInt(status, type);
    mivoAttributeHandle(this, s_seed).getInt(status, seed);
    // No points for 0, nor for a negative count, which is refused with a
    // warning. A count above the cap grows the cap's points: the growth is
    // sequential, so they are the first points of the larger cloud.
    const int32_t cap = type == 2 ? kMaxSpacePoints : kMaxPoints;
    // The type is read before this because it selects the cap. Past this branch count is at most
    // cap, so withinLimit is left to refuse the negative ones: -5 becomes 0.
    if (count > cap)
        count = static_cast<int32_t>(clampToLimit("noi", count, cap));
    else if (!withinLimit("noi", int64_t(count), cap))
        count = 0;

    mivoMesh& mesh = heldMesh(plug);
    if (!mesh.hasIndexStreams())
        mesh.clear(true);
    mivoVertexStream* position = vertexStream(mesh, "position", eMivoStorageTransient);
    mivoVertexStream* normal = vertexStream(mesh, "normal", eMivoStorageTransient);
    mivoNativeMeshNode::compute(status, plug);
    mivoIndexStream* points = indexStream(mesh, "points", eMivoStorageTransient);

    float* positions = position->lock(count, true);
    float* normals = normal->lock(count, true);
    uint32_t* indices = points->lock(count, true);
    int32_t written = 0;
    if (count > 0 && positions != nullptr && normals != nullptr && indices != nullptr)
    {
        // Needed because a generator may place fewer than count points and types other than 1 and
        // 2 run none; what is left over is a point at the origin with a zero normal.
        std::fill(positions, positions + 4 * size_t(count), 0.0f);
        std::fill(normals, normals + 4 * size_t(count), 0.0f);
        const size_t side = kGridSize;
        Grid grid;
        if (type == 1 || type == 2)
        {
            // side is a size_t so that the product is formed in that width: a side of 2048 cubed
            // would be 2^33, past 32 bits.
            grid = allocateGrid(type == 1 ? side * side : side * side * side);
            // The build goes on without a grid: neither generator runs, and count points are
            // listed at the origin.
            if (!grid)
                logError(name() + ": no memory for the growth grid");
        }
        // Declared after grid and so destroyed before it: the generators get a bare pointer, and
        // grid keeps the ownership.
        std::unique_ptr<mivoComplexDlaGenerator> plane;
        std::unique_ptr<mivoQuaternionDlaGenerator> space;
        if (grid && type == 1)
        {
            plane = std::make_unique<mivoComplexDlaGenerator>(grid.get(), kGridSize, 'R');
            // Seeding has to come before growInto. A negative seed wraps, -1 becoming 4294967295.
            plane->random.setSeed(static_cast<uint32_t>(seed));
            plane->growInto(count, positions, normals);
        }
        else if (grid && type == 2)
        {
            space = std::make_unique<mivoQuaternionDlaGenerator>(grid.get(), kGridSize, 'R');
            space->random.setSeed(static_cast<uint32_t>(seed));
            space->growInto(count, positions, normals);
        }
        // Points the generator did not place stay at the origin.
        mivoMeshBounds bounds;
        for (int32_t i = 0; i < count; ++i)
        {
            indices[i] = static_cast<uint32_t>(i);
            bounds.add(positions[4 * i], positions[4 * i + 1], positions[4 * i + 2]);
        }
        setOwnBox(bounds.box());
        written = count;
    }
    else
        setOwnBox(mivoBoundingBox(mivoVector4(0.0f, 0.0f, 0.0f, 1.0f), mivoVector4(0.0f, 0.0f, 0.0f, 1.0f)));
    position->unlock();
    normal->unlock();
    points->unlock();
    points->setDrawRange(0, written, 0);
    finishBuild(plug, false);
    // Replaces whatever the reads and the base class left in status, also after a failed lock or
    // grid allocation.
    status.set(mivoStatus::kSuccess);
}
