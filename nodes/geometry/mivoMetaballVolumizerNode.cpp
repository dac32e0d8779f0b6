/*
 * Builds a triangle mesh of the surface where a summed field crosses a level, by marching cubes
 * over a regular grid. compute keeps the grid while its size is unchanged, clears the per-build
 * state, gathers the sources and runs surfacePass. That pass has three steps whose order matters:
 * field tasks fill samples, the calling thread walks to the surface and floods it cell by cell,
 * and vertex tasks turn the recorded edges into positions and normals. A grid point, and the cell
 * whose lowest corner it is, share the number i + j * n + k * n * n.
 */
#include "nodes/geometry/mivoMetaballVolumizerNode.h"

#include "core/mivoLog.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoLimits.h"
#include "graph/mivoMesh.h"
#include "graph/mivoTypeAttributes.h"
#include "nodes/geometry/mivoMarchingCubes.h"
#include "nodes/geometry/mivoMetaObjectNode.h"
#include "render/mivoIndexStream.h"
#include "render/mivoStorageKind.h"
#include "render/mivoVertexStream.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <new>

namespace
{
// Regions hold at most this many grid points per axis.
constexpr int32_t kRegionPoints = 13;
constexpr uint32_t kVertexChunk = 512;
// A cell adds at most 12 vertices and 15 indices; the counters stay below
// these limits, so a vertex number never reaches 0xFFFF.
constexpr uint32_t kVertexLimit = 65506;
constexpr uint32_t kIndexLimit = 131042;
constexpr uint16_t kNoVertex = 0xFFFF;

// Rounds up, for a >= 0 and b > 0: 38 over 13 gives 50 / 13 = 3.
int32_t ceilDivide(int32_t a, int32_t b)
{
    return (a + b - 1) / b;
}
} // namespace

int64_t mivoMetaballVolumizerNode::gridBytes(int64_t n)
{
    // The blocks of buildRegions along one axis, each 3 points wider than
    // the interior points it holds.
    const auto ceilDivide64 = [](int64_t a, int64_t b) { return (a + b - 1) / b; };
    const int64_t interior = n - 3;
    // From the inside out: the fewest blocks of 13 points, the block width that spreads the points
    // over them, then the blocks at that width. It must follow the split in buildRegions. For n =
    // 41 the interior is 38, giving 3, 13 and 3, so regionSide is 38 + 9 = 47.
    const int64_t blocks = ceilDivide64(interior, ceilDivide64(interior, ceilDivide64(interior, kRegionPoints)));
    const int64_t regionSide = interior + 3 * blocks;
    const int64_t perPoint = 2 + int64_t(sizeof(float*)) + 3 * int64_t(sizeof(uint16_t));
    return n * n * n * perPoint + regionSide * regionSide * regionSide * int64_t(sizeof(float)) +
           blocks * blocks * blocks * int64_t(sizeof(Region) + sizeof(std::unique_ptr<Region>));
}

mivoMetaballVolumizerNode::mivoMetaballVolumizerNode(const std::string& name, mivoNodeContainer* container)
    : mivoNativeMeshNode(name, container)
{
    m_stack.reserve(32);
    registerNodeType<mivoMetaballVolumizerNode>();
}

mivoMetaballVolumizerNode::~mivoMetaballVolumizerNode()
{
    unregisterNodeType<mivoMetaballVolumizerNode>();
}

mivoDependencyNode* mivoMetaballVolumizerNode::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivoMetaballVolumizerNode(name, container);
}

void mivoMetaballVolumizerNode::initializeAttributes()
{
    mivoTypeAttributes attributes;
    s_size = attributes.add(createIntBlueprint("sz", 40));
    s_level = attributes.add(createFloatBlueprint("lvl", 100.0f));
    s_sources = attributes.add(createIntBlueprint("pcnr", 0), mivoTypeAttributes::kNotStorable);
    attributes.affects(s_size, s_output);
    attributes.affects(s_level, s_output);
    attributes.affects(s_sources, s_output);
    mivoMarchingCubes::neighbourTable();
    // One buffer serves every node of the type, so it must exist before the first build; without
    // it compute produces an empty mesh.
    s_edgeVertices.reset(new mivoMetaballEdgeVertex[kVertexCapacity]);
}

void mivoMetaballVolumizerNode::releaseAttributes()
{
    s_edgeVertices.reset();
}

void mivoMetaballVolumizerNode::compute(mivoStatus& status, mivoAttributeHandle plug)
{
    if (plug.blueprint() != s_output)
    {
        mivoNativeMeshNode::compute(status, plug);
        return;
    }

    int32_t size = 0;
    mivoAttributeHandle(this, s_size).getInt(status, size);
    mivoAttributeHandle(this, s_level).getFloat(status, m_level);

    mivoMesh& mesh = heldMesh(plug);
    if (!mesh.hasIndexStreams())
        mesh.clear(true);
    mivoVertexStream* position = vertexStream(mesh, "position", eMivoStorageTransient);
    mivoVertexStream* normal = vertexStream(mesh, "normal", eMivoStorageTransient);
    mivoNativeMeshNode::compute(status, plug);
    mivoIndexStream* triangles = indexStream(mesh, "triangles", eMivoStorageTransient);

    m_vertexCounter = 0;
    m_indexCounter = 0;
    // A refused size or a failed grid leaves both counters at 0. The streams are still locked,
    // unlocked and given a draw range of 0 indices, so an earlier surface does not stay visible.
    bool gridReady = withinLimit("sz", int64_t(size), kMaxCells, kMinCells);
    if (gridReady && size + 1 != m_n)
        gridReady = buildGrid(size + 1, m_level);

    m_positions = position->lock(kVertexCapacity, true);
    m_normals = normal->lock(kVertexCapacity, true);
    m_indices = triangles->lock(kIndexCapacity, true);
    if (gridReady && m_positions != nullptr && m_normals != nullptr && m_indices != nullptr && s_edgeVertices)
    {
        // States and edge numbers belong to one build. Left over, they would make walks stop at
        // cells of the previous surface and hand out vertex numbers that this build never wrote.
        std::fill(m_cellState.begin(), m_cellState.end(), uint8_t(0));
        std::fill(m_edgeVertex.begin(), m_edgeVertex.end(), kNoVertex);
        m_stack.clear();

        collectSceneMetaObjects(mivoAttributeHandle(this, s_sources), m_metaObjects);
        m_records.clear();
        for (mivoMetaObject* source : m_metaObjects)
        {
            const mivoMetaObjectRecord record = source->parameters();
            // Only the record is left out, which keeps the object from the tasks. It stays in
            // m_metaObjects, so sample() still adds its value and surfacePass still starts a walk
            // at its centre.
            if (record.kind != 2)
                m_records.push_back(record);
        }
        surfacePass();
    }
    position->unlock();
    normal->unlock();
    triangles->unlock();
    triangles->setDrawRange(0, static_cast<int32_t>(m_indexCounter), 4);
    // The pointers are good only between lock and unlock, and the metaobjects belong to other
    // nodes, so none are kept past the build.
    m_positions = m_normals = nullptr;
    m_indices = nullptr;
    m_metaObjects.clear();

    setOwnBox(mivoBoundingBox(mivoVector4(-1.0f, -1.0f, -1.0f, 1.0f), mivoVector4(1.0f, 1.0f, 1.0f, 1.0f)));
    finishBuild(plug, true);
    status.set(mivoStatus::kSuccess);
}

void mivoMetaballVolumizerNode::buildRegions(int32_t n, float s, float level)
{
    // Interior points 1 .. n - 3 of every axis, in blocks of at most 13.
    const int32_t b = n - 3;
    // Evens out the block width: for n = 41, b is 38, three blocks are needed and d is 13, so the
    // blocks hold 13, 13 and 12 points. The sizes below cut the last block short.
    const int32_t d = ceilDivide(b, ceilDivide(b, kRegionPoints));
    for (int32_t f = 0; f < b; f += d)
        for (int32_t h = 0; h < b; h += d)
            for (int32_t m = 0; m < b; m += d)
            {
                const int32_t sx = f + d > b ? b - f : d;
                const int32_t sy = h + d > b ? b - h : d;
                const int32_t sz = m + d > b ? b - m : d;
                auto region = std::make_unique<Region>();
                mivoMetaballRegionRecord& r = region->record;
                r = {};
                // The origin is the position of the region's local point 1, not of point 0, which
                // is why the field task subtracts 1 from its local indices.
                r.originX = static_cast<float>(f + 1) * s - 1.0f;
                r.originY = static_cast<float>(h + 1) * s - 1.0f;
                r.originZ = static_cast<float>(m + 1) * s - 1.0f;
                r.stackCapacity = 32;
                // One point is added below the block and two above. The first one above is
                // evaluated as well, because cells starting at the block's last point have their
                // upper corners there; local points 0 and sx + 2 are the rim.
                r.nx = sx + 3;
                r.ny = sy + 3;
                r.nz = sz + 3;
                r.lastX = r.nx - 1;
                r.lastY = r.ny - 1;
                r.lastZ = r.nz - 1;
                r.sliceSize = r.nx * r.ny;
                r.sampleCount = r.sliceSize * r.nz;
                r.cellSize = s;
                r.level = level;
                // m_sampleRef keeps addresses into this buffer, so it must not be resized while
                // the grid lives.
                region->samples.assign(size_t(r.sampleCount), kMivoMetaballOutside);
                // Local point a maps to grid point f + a. Only the block's own points are linked;
                // the evaluated layer above them repeats points that the next region owns or that
                // lie on the grid's border.
                for (int32_t c = 1; c <= sz; ++c)
                    for (int32_t bb = 1; bb <= sy; ++bb)
                        for (int32_t a = 1; a <= sx; ++a)
                            m_sampleRef[(f + a) + (h + bb) * n + (m + c) * n * n] =
                                &region->samples[a + bb * r.nx + c * r.sliceSize];
                m_regions.push_back(std::move(region));
            }
}

bool mivoMetaballVolumizerNode::buildGrid(int32_t n, float level)
{
    // Marks the grid as unbuilt until the end, so that after a failure the next compute tries
    // again instead of using half a grid.
    m_n = 0;
    m_regions.clear();
    const size_t points = size_t(n) * size_t(n) * size_t(n);
    const float s = 2.0f / static_cast<float>(n - 1);
    // Everything the grid allocates, its regions included, is made here.
    try
    {
        m_cellState.assign(points, 0);
        m_border.assign(points, 0);
        // Points start out referring to the shared outside value; buildRegions then redirects the
        // interior ones to their region's samples.
        m_sampleRef.assign(points, &m_outside);
        m_edgeVertex.assign(3 * points, kNoVertex);
        buildRegions(n, s, level);
    }
    catch (const std::bad_alloc&)
    {
        logError(name() + ": no memory for a grid of " + std::to_string(n - 1) + " cells per axis");
        m_regions.clear();
        m_cellState.clear();
        m_border.clear();
        m_sampleRef.clear();
        m_edgeVertex.clear();
        return false;
    }
    m_cellSize = s;
    // The border takes one layer on the low side and two on the high side, leaving 1 .. n - 3.
    // These are exactly the points buildRegions links to samples, so a point without the flag has
    // storage of its own.
    for (int32_t k = 0; k < n; ++k)
        for (int32_t j = 0; j < n; ++j)
            for (int32_t i = 0; i < n; ++i)
                m_border[i + j * n + k * n * n] =
                    (i == 0 || j == 0 || k == 0 || i >= n - 2 || j >= n - 2 || k >= n - 2) ? 1 : 0;

    // Per axis, the index step to an edge's other end and the matching move in space. The fourth
    // entry moves nowhere and serves the vertex task as a fallback.
    m_axes[0] = {1, s, 0.0f, 0.0f};
    m_axes[1] = {n, 0.0f, s, 0.0f};
    m_axes[2] = {n * n, 0.0f, 0.0f, s};
    m_axes[3] = {0, 0.0f, 0.0f, 0.0f};
    for (int e = 0; e < 12; ++e)
    {
        const int* start = mivoMarchingCubes::kEdgeStart[e];
        // Turns an edge's start corner into an offset from the cell's number: with n = 41 a start
        // of (1, 0, 1) gives 1 + 1681 = 1682.
        m_edgeIndexOffset[e] = start[1] * n + start[0] + start[2] * n * n;
        for (int axis = 0; axis < 3; ++axis)
            m_edgePositionOffset[e][axis] = static_cast<float>(start[axis]) * s;
    }
    m_n = n;
    return true;
}

void mivoMetaballVolumizerNode::surfacePass()
{
    m_vertexCounter = 0;
    m_indexCounter = 0;
    m_cut = false;
    fieldPass();

    const int32_t n = m_n;
    const float s = m_cellSize;
    for (mivoMetaObject* source : m_metaObjects)
    {
        const mivoVector4 centre = source->centre();
        int32_t index[3];
        const float coordinates[3] = {centre.x, centre.y, centre.z};
        for (int axis = 0; axis < 3; ++axis)
        {
            // NaN lands on the low side.
            const float clamped =
                std::clamp(coordinates[axis] == coordinates[axis] ? coordinates[axis] : -1.0f, s - 1.0f, 1.0f - s);
            // Rounds to the nearest grid point, then keeps it in the interior. With s = 0.05 and n
            // = 41, 0.33 becomes 1.33 / 0.05 + 0.5 = 27.1, so 27; a centre at 1 is clamped to
            // 0.95, gives 39 and ends at 38. Clamping before the cast also keeps huge coordinates
            // within the integer range.
            index[axis] = std::clamp(static_cast<int32_t>((clamped + 1.0f) / s + 0.5f), 1, n - 3);
        }
        // A successful walk has built the first cell and stacked its neighbours, and the loop then
        // floods the rest of that surface. A second centre inside the same blob normally ends at a
        // built cell and adds nothing.
        if (seekIsoSurface(index[0], index[1], index[2]))
            while (!m_stack.empty() && !m_cut)
            {
                const int32_t p = m_stack.back();
                m_stack.pop_back();
                const int cube = polygonise(p);
                if (cube >= 0)
                    pushNeighbours(p, cube);
            }
        if (m_cut)
            break;
    }
    m_stack.clear();
    // Runs after a cut too, since the triangles written so far still need their vertices placed.
    vertexPass();
}

void mivoMetaballVolumizerNode::fieldPass()
{
    const uint8_t* neighbours = mivoMarchingCubes::neighbourTable();
    const auto recordCount = static_cast<uint32_t>(m_records.size());
    mivoTaskBatch batch(m_taskMode);
    for (const std::unique_ptr<Region>& region : m_regions)
    {
        const auto samples = static_cast<uint32_t>(region->samples.size());
        // The order of the arguments and inputs is the contract with computeTask, which reads them
        // by number. The scratch size comes from the same function the task checks it against.
        batch.post("computeTask", mivoTaskPosting()
                                      .argument(0, recordCount)
                                      .input(&region->record, sizeof(region->record))
                                      .input(m_records.data(), m_records.size() * sizeof(mivoMetaObjectRecord))
                                      .input(neighbours, 256)
                                      .output(region->samples.data(), region->samples.size() * sizeof(float))
                                      .scratch(metaballFieldScratchSize(samples, recordCount)));
    }
    // The walks read the samples directly, so the tasks must have finished.
    batch.join();
}

void mivoMetaballVolumizerNode::vertexPass()
{
    const auto recordCount = static_cast<uint32_t>(m_records.size());
    mivoTaskBatch batch(m_taskMode);
    for (uint32_t first = 0; first < m_vertexCounter; first += kVertexChunk)
    {
        // 1300 vertices make chunks of 512, 512 and 276. Each task writes its own range of the
        // streams, four floats or 16 bytes per vertex, so the tasks do not overlap.
        const uint32_t count = std::min(kVertexChunk, m_vertexCounter - first);
        batch.post("computeVerticesTask",
                   mivoTaskPosting()
                       .argument(0, recordCount)
                       .argument(1, count)
                       .argument(2, m_level)
                       .input(m_records.data(), m_records.size() * sizeof(mivoMetaObjectRecord))
                       .input(s_edgeVertices.get() + first, count * sizeof(mivoMetaballEdgeVertex))
                       .input(m_axes, sizeof(m_axes))
                       .output(m_positions + 4 * size_t(first), count * 16)
                       .output(m_normals + 4 * size_t(first), count * 16));
    }
    batch.join();
}

// Returns the field at a grid point, from the task's result if there is one. Otherwise it sums the
// sources here and stores the sum, so points the region floods did not reach are computed on
// demand, once.
float mivoMetaballVolumizerNode::sample(int32_t p)
{
    float* stored = m_sampleRef[p];
    if (*stored > kMivoMetaballNotComputed)
        return *stored;
    if (m_border[p] != 0)
    {
        m_sampleRef[p] = &m_outside;
        return kMivoMetaballOutside;
    }
    const int32_t n = m_n;
    // Splits the number into its indices: with n = 41, p = 5126 is i = 1, j = 2, k = 3.
    const mivoVector4 point(static_cast<float>(p % n) * m_cellSize - 1.0f,
                            static_cast<float>((p / n) % n) * m_cellSize - 1.0f,
                            static_cast<float>(p / (n * n)) * m_cellSize - 1.0f, 1.0f);
    float sum = 0.0f;
    for (mivoMetaObject* source : m_metaObjects)
        sum += source->value(point);
    *stored = sum;
    return sum;
}

// Directions 1 .. 6 are +x, +z, +y, -x, -y, -z. Callers rely on 4 and above being the negative
// ones.
int32_t mivoMetaballVolumizerNode::step(int direction) const
{
    const int32_t n = m_n;
    const int32_t steps[7] = {0, 1, n * n, n, -1, -n, -n * n};
    return steps[direction];
}

// Walks from a point towards the level, downhill from inside and uphill from outside, and builds
// the first cell it finds there. It keeps its direction while the field goes on changing the right
// way, and otherwise picks the best of the six neighbours. The field changes strictly at each
// step, so the walk cannot circle. False means no new surface: a local extremum, the border, a
// built cell or full streams.
bool mivoMetaballVolumizerNode::seekIsoSurface(int32_t x, int32_t y, int32_t z)
{
    const int32_t n = m_n;
    int32_t p = x + y * n + z * n * n;
    const bool above = sample(p) > m_level;
    int d = 0;
    float best = 0.0f;
    for (;;)
    {
        if (m_cellState[p] == 1)
            return false;
        const float v = sample(p);
        bool keep = false;
        if (d != 0)
        {
            const float w = sample(p + step(d));
            keep = w != kMivoMetaballOutside && (above ? w < v : w > v);
            if (keep)
                best = w;
        }
        if (!keep)
        {
            best = v;
            d = 0;
            for (int direction = 1; direction <= 6; ++direction)
            {
                const float w = sample(p + step(direction));
                if (w == kMivoMetaballOutside)
                    continue;
                if (above ? w < best : w > best)
                {
                    d = direction;
                    best = w;
                }
            }
            if (d == 0)
                return false;
        }
        // The next point lies on the other side: with level 100, v = 130 and best = 90 the surface
        // cuts this edge.
        if ((best > m_level) != (v > m_level))
        {
            // The crossing edge starts at the lower of the two points.
            if (d >= 4)
                p += step(d);
            // A surface another walk has already built.
            if (m_cellState[p] == 1)
                return false;
            const int cube = polygonise(p);
            if (cube < 0)
                return false;
            pushNeighbours(p, cube);
            return true;
        }
        p += step(d);
        const int32_t i = p % n;
        const int32_t j = (p / n) % n;
        const int32_t k = p / (n * n);
        // Keeps the walk off the border, so the neighbours read in the next round lie inside the
        // grid.
        if (i == 0 || j == 0 || k == 0 || i >= n - 2 || j >= n - 2 || k >= n - 2)
            return false;
    }
}

int mivoMetaballVolumizerNode::polygonise(int32_t p)
{
    // Tests for the worst case before anything is written, so a cut never leaves part of a cell
    // behind. Emptying the stack ends the flood.
    if (m_vertexCounter + 12 > kVertexLimit || m_indexCounter + 15 > kIndexLimit)
    {
        if (!m_cut)
            logWarning(name() + ": the surface needs more than " + std::to_string(kVertexLimit) + " vertices or " +
                       std::to_string(kIndexLimit) + " indices; cut at " + std::to_string(m_vertexCounter) +
                       " vertices");
        m_cut = true;
        m_stack.clear();
        return -1;
    }
    const int32_t n = m_n;
    int cube = 0;
    for (int corner = 0; corner < 8; ++corner)
    {
        const int* offset = mivoMarchingCubes::kCorner[corner];
        // One bit per corner above the level: corners 0 and 3 alone give 1 + 8 = 9. Calling
        // sample() for the eight corners also makes sure their values are stored, which edgeVertex
        // depends on.
        if (sample(p + offset[0] + offset[1] * n + offset[2] * n * n) > m_level)
            cube |= 1 << corner;
    }
    const float x = static_cast<float>(p % n) * m_cellSize - 1.0f;
    const float y = static_cast<float>((p / n) % n) * m_cellSize - 1.0f;
    const float z = static_cast<float>(p / (n * n)) * m_cellSize - 1.0f;
    const int8_t* row = mivoMarchingCubes::triangleTable()[cube];
    for (int k = 0; k < 16 && row[k] >= 0; ++k)
    {
        const int e = row[k];
        m_indices[m_indexCounter++] =
            edgeVertex(p + m_edgeIndexOffset[e], mivoMarchingCubes::kEdgeAxis[e], x + m_edgePositionOffset[e][0],
                       y + m_edgePositionOffset[e][1], z + m_edgePositionOffset[e][2]);
    }
    m_cellState[p] = 1;
    return cube;
}

// Returns the vertex on the edge that leaves point q along an axis, creating it on first use.
// Cells sharing the edge look in the same slot, 3 * q + axis, and so share the vertex. Only the
// end samples and the start position are recorded here; vertexPass does the interpolation.
uint16_t mivoMetaballVolumizerNode::edgeVertex(int32_t q, int axis, float x, float y, float z)
{
    uint16_t& number = m_edgeVertex[3 * size_t(q) + size_t(axis)];
    if (number != kNoVertex)
        return number;
    number = static_cast<uint16_t>(m_vertexCounter);
    mivoMetaballEdgeVertex& vertex = s_edgeVertices[number];
    // Read without sample(): both ends are corners of the cell that polygonise has just sampled.
    vertex.f0 = *m_sampleRef[q];
    vertex.f1 = *m_sampleRef[q + m_axes[axis].indexStep];
    vertex.axis = static_cast<uint8_t>(axis);
    vertex.x = x;
    vertex.y = y;
    vertex.z = z;
    ++m_vertexCounter;
    return number;
}

void mivoMetaballVolumizerNode::pushCell(int32_t p)
{
    // A nonzero state means built (1) or already waiting (2). Border cells are refused because
    // their corners could fall outside the grid.
    if (m_cellState[p] != 0 || m_border[p] != 0)
        return;
    m_stack.push_back(p);
    // Marked when pushed, not when popped, so a cell reached from several neighbours is stacked
    // once.
    m_cellState[p] = 2;
}

void mivoMetaballVolumizerNode::pushNeighbours(int32_t p, int cube)
{
    const int32_t n = m_n;
    const uint8_t bits = mivoMarchingCubes::neighbourTable()[cube];
    // Bits 0 .. 5 stand for +x, -x, +y, -y, +z, -z, an order unlike that of step(): bits 000101
    // push p + 1 and p + n.
    const int32_t steps[6] = {1, -1, n, -n, n * n, -n * n};
    for (int bit = 0; bit < 6; ++bit)
        if ((bits >> bit) & 1)
            pushCell(p + steps[bit]);
}
