/*
 * Holds the two kernels that the volumizer posts in batches. The first fills one region's samples
 * near the surface: it checks its buffers, marks the samples as not computed, moves the sources
 * into the region's frame and lets FieldTask walk and flood. The second places vertices on their
 * cut edges and derives normals from the field's gradient. Both work only on the buffers they are
 * given and return false when the sizes do not fit.
 */
#include "nodes/geometry/mivoMetaballVolumizerTask.h"

#include "core/mivoErrorCode.h"
#include "nodes/geometry/mivoMarchingCubes.h"
#include "nodes/geometry/mivoMetaObject.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
constexpr uint32_t kStackBytes = kMivoMetaballTaskStack * sizeof(int32_t);

// A kind-0 source moved into the region's frame.
struct FieldSource
{
    float x, y, z, strength;
};

// Rounds up to a multiple of 16: 17 becomes 32 and 32 stays 32.
uint64_t alignTo16(uint64_t bytes)
{
    return (bytes + 15) & ~uint64_t(15);
}

// Walk directions 1 .. 6: +x, +z, +y, -x, -y, -z.
constexpr int kDirection[7][3] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};

// Finds the surface cells of one region as the node does for the whole grid, but writes no
// triangles: its result is the samples evaluated on the way. Untouched samples keep the
// not-computed mark. The buffers belong to the caller and must outlive the object.
class FieldTask
{
public:
    FieldTask(const mivoMetaballRegionRecord& region, float* samples, const FieldSource* sources, uint32_t sourceCount,
              int32_t* stack, uint8_t* visited, const uint8_t* neighbours)
        : r(region), m_samples(samples), m_sources(sources), m_sourceCount(sourceCount), m_stack(stack),
          m_visited(visited), m_neighbours(neighbours)
    {
    }

    // Seeds the nine walks and floods the surface cells each one reaches.
    uint32_t run()
    {
        const int lx = r.lastX, ly = r.lastY, lz = r.lastZ;
        // Eight seeds near the corners and one in the middle, so that separate pieces of surface
        // have a chance of being found. For a block of 13 points lastX is 15, and the seeds use
        // 13, 2 and 7.
        const int seeds[9][3] = {{lx - 2, ly - 2, lz - 2}, {2, 2, 2},           {2, ly - 2, lz - 2},
                                 {lx - 2, 2, 2},           {lx - 2, 2, lz - 2}, {2, ly - 2, 2},
                                 {lx - 2, ly - 2, 2},      {2, 2, lz - 2},      {lx / 2, ly / 2, lz / 2}};
        for (const auto& seed : seeds)
        {
            if (!walk(seed[0], seed[1], seed[2]))
                continue;
            while (m_top > 0)
            {
                const int32_t q = m_stack[--m_top];
                // cubeIndex samples the cell's corners, which is the work wanted here; the cube
                // only decides where the flood goes next.
                pushNeighbours(q, cubeIndex(q));
            }
        }
        return m_dropped;
    }

private:
    int32_t index(int a, int b, int c) const { return a + b * r.nx + c * r.sliceSize; }

    bool outsideRegion(int a, int b, int c) const
    {
        // With nx = 16 the points 1 .. 14 are evaluated: the block's 13 and the layer above it
        // that the last cells need.
        return a == 0 || b == 0 || c == 0 || a >= r.lastX || b >= r.lastY || c >= r.lastZ;
    }

    float sample(int a, int b, int c)
    {
        float& stored = m_samples[index(a, b, c)];
        if (stored > kMivoMetaballNotComputed)
            return stored;
        // The rim is stored as outside, which makes the walks skip it as a neighbour.
        if (outsideRegion(a, b, c))
            return stored = kMivoMetaballOutside;
        // Local point 1 is the region's origin, and the sources are already relative to it.
        const float px = static_cast<float>(a - 1) * r.cellSize;
        const float py = static_cast<float>(b - 1) * r.cellSize;
        const float pz = static_cast<float>(c - 1) * r.cellSize;
        float sum = 0.0f;
        for (uint32_t k = 0; k < m_sourceCount; ++k)
        {
            const FieldSource& s = m_sources[k];
            const float dx = s.x - px;
            const float dy = s.y - py;
            const float dz = s.z - pz;
            // Strength over squared distance: strength 2 at distance 0.5 adds 8. With a positive
            // strength, a point exactly on the centre gets infinity, which computeVerticesTask
            // handles.
            sum += s.strength / (dx * dx + dy * dy + dz * dz);
        }
        return stored = sum;
    }

    int cubeIndex(int32_t q)
    {
        const int a = q % r.nx;
        const int b = (q / r.nx) % r.ny;
        const int c = q / r.sliceSize;
        int cube = 0;
        for (int corner = 0; corner < 8; ++corner)
        {
            const int* offset = mivoMarchingCubes::kCorner[corner];
            if (sample(a + offset[0], b + offset[1], c + offset[2]) > r.level)
                cube |= 1 << corner;
        }
        // Set for cells reached by a walk as well, which never passed through push.
        m_visited[q] = 1;
        return cube;
    }

    void push(int32_t q)
    {
        if (m_visited[q] != 0)
            return;
        const int a = q % r.nx;
        const int b = (q / r.nx) % r.ny;
        const int c = q / r.sliceSize;
        // A cell at nx - 2 would need corners on the rim. For nx = 16 cells 1 .. 13 are accepted,
        // one for each point of the block.
        if (a == 0 || b == 0 || c == 0 || a >= r.nx - 2 || b >= r.ny - 2 || c >= r.nz - 2)
            return;
        // A full stack drops the cell but still marks it, so it is counted once. Samples that stay
        // uncomputed because of this are filled in by the node's own sample().
        if (m_top == kMivoMetaballTaskStack)
            ++m_dropped;
        else
            m_stack[m_top++] = q;
        m_visited[q] = 1;
    }

    void pushNeighbours(int32_t q, int cube)
    {
        const uint8_t bits = m_neighbours[cube];
        const int32_t steps[6] = {1, -1, r.nx, -r.nx, r.sliceSize, -r.sliceSize};
        for (int bit = 0; bit < 6; ++bit)
            if ((bits >> bit) & 1)
                push(q + steps[bit]);
    }

    // Follows the rules of the node's seekIsoSurface, in region coordinates. True means that a
    // surface cell was found and its unvisited neighbours were stacked; false means that a visited
    // cell, an extremum or the rim ended the walk.
    bool walk(int a, int b, int c)
    {
        const bool above = sample(a, b, c) > r.level;
        int d = 0;
        float best = 0.0f;
        for (;;)
        {
            if (m_visited[index(a, b, c)] != 0)
                return false;
            const float v = sample(a, b, c);
            bool keep = false;
            if (d != 0)
            {
                const float w = sample(a + kDirection[d][0], b + kDirection[d][1], c + kDirection[d][2]);
                // Goes straight on while the field keeps moving towards the level, which costs one
                // sample instead of six.
                keep = w != kMivoMetaballOutside && (above ? w < v : w > v);
                if (keep)
                    best = w;
            }
            if (!keep)
            {
                best = v;
                d = 0;
                for (int dir = 1; dir <= 6; ++dir)
                {
                    const float w = sample(a + kDirection[dir][0], b + kDirection[dir][1], c + kDirection[dir][2]);
                    if (w == kMivoMetaballOutside)
                        continue;
                    if (above ? w < best : w > best)
                    {
                        d = dir;
                        best = w;
                    }
                }
                if (d == 0)
                    return false;
            }
            if ((best > r.level) != (v > r.level))
            {
                // The cell is named by its lowest corner, so after a step in a negative direction
                // it is the one at the new point.
                if (d >= 4)
                {
                    a += kDirection[d][0];
                    b += kDirection[d][1];
                    c += kDirection[d][2];
                }
                // A cell visited before does no harm here: its samples are already stored, and
                // push ignores visited neighbours.
                const int32_t q = index(a, b, c);
                pushNeighbours(q, cubeIndex(q));
                return true;
            }
            a += kDirection[d][0];
            b += kDirection[d][1];
            c += kDirection[d][2];
            if (outsideRegion(a, b, c))
                return false;
        }
    }

    const mivoMetaballRegionRecord& r;
    float* m_samples;
    const FieldSource* m_sources;
    uint32_t m_sourceCount;
    int32_t* m_stack;
    uint8_t* m_visited;
    const uint8_t* m_neighbours;
    uint32_t m_top = 0;
    uint32_t m_dropped = 0;
};
} // namespace

// Gives the bytes for the three parts of the scratch block, in order: the stack, one visited byte
// per sample rounded up to 16, and one FieldSource per record. 4096 samples and 10 records take
// the stack plus 4096 + 160 bytes. The sum is made in 64 bits and held at the 32-bit maximum
// rather than wrapping.
uint32_t metaballFieldScratchSize(uint32_t samples, uint32_t records)
{
    const uint64_t bytes = kStackBytes + alignTo16(samples) + uint64_t(sizeof(FieldSource)) * records;
    return bytes > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                        : static_cast<uint32_t>(bytes);
}

bool computeTask(uint32_t* arguments, mivoTaskBufferTable* inputs, uint32_t inputCount, mivoTaskBufferTable* outputs,
                 uint32_t outputCount, void* scratch, uint32_t scratchSize)
{
    if (inputCount < 3 || outputCount < 1 || inputs->sizes[0] < sizeof(mivoMetaballRegionRecord) ||
        inputs->sizes[2] < 256)
        return false;
    mivoMetaballRegionRecord region;
    std::memcpy(&region, inputs->pointers[0], sizeof(region));
    // The smallest region is a block of 1 point plus the 3 extra ones, hence 4. FieldTask computes
    // its indices from these fields without further checks, so they must agree with each other.
    if (region.nx < 4 || region.ny < 4 || region.nz < 4 || region.lastX != region.nx - 1 ||
        region.lastY != region.ny - 1 || region.lastZ != region.nz - 1 || region.sliceSize != region.nx * region.ny)
        return false;
    // Multiplied in 64 bits, so that large sides cannot wrap round to a count that seems to fit.
    const uint64_t samples = uint64_t(region.nx) * uint64_t(region.ny) * uint64_t(region.nz);
    if (samples != uint64_t(region.sampleCount) || samples * sizeof(float) > outputs->sizes[0])
        return false;
    auto* values = static_cast<float*>(outputs->pointers[0]);
    // Done before the remaining checks: if one of them fails, the region holds no values from an
    // earlier build and the node computes what it needs.
    std::fill(values, values + samples, kMivoMetaballNotComputed);

    const uint32_t recordCount = arguments[0];
    if (uint64_t(recordCount) * sizeof(mivoMetaObjectRecord) > inputs->sizes[1] || scratch == nullptr ||
        scratchSize < metaballFieldScratchSize(static_cast<uint32_t>(samples), recordCount))
        return false;

    auto* bytes = static_cast<unsigned char*>(scratch);
    auto* stack = reinterpret_cast<int32_t*>(bytes);
    uint8_t* visited = bytes + kStackBytes;
    std::fill(visited, visited + samples, uint8_t(0));
    // The offset must match metaballFieldScratchSize, and the rounding keeps the sources aligned
    // after the visited bytes.
    auto* sources = reinterpret_cast<FieldSource*>(bytes + kStackBytes + alignTo16(samples));
    const auto* records = static_cast<const mivoMetaObjectRecord*>(inputs->pointers[1]);
    uint32_t sourceCount = 0;
    // Packs the kind-0 records together; there are at most recordCount of them, which the scratch
    // size allows for.
    for (uint32_t k = 0; k < recordCount; ++k)
        if (records[k].kind == 0)
            sources[sourceCount++] = {records[k].x - region.originX, records[k].y - region.originY,
                                      records[k].z - region.originZ, records[k].strength};

    FieldTask task(region, values, sources, sourceCount, stack, visited,
                   static_cast<const uint8_t*>(inputs->pointers[2]));
    const uint32_t dropped = task.run();
    // One report per dropped cell.
    for (uint32_t k = 0; k < dropped; ++k)
        reportEngineError(eMivoBlobsJobMaxOpenVoxelsExceeded);
    return true;
}

bool computeVerticesTask(uint32_t* arguments, mivoTaskBufferTable* inputs, uint32_t inputCount,
                         mivoTaskBufferTable* outputs, uint32_t outputCount, void*, uint32_t)
{
    const uint32_t recordCount = arguments[0];
    const uint32_t vertexCount = arguments[1];
    // The level travels as the bits of a float in an integer argument, so it is reinterpreted, not
    // converted.
    const float level = std::bit_cast<float>(arguments[2]);
    if (inputCount < 3 || outputCount < 2 || uint64_t(recordCount) * sizeof(mivoMetaObjectRecord) > inputs->sizes[0] ||
        uint64_t(vertexCount) * sizeof(mivoMetaballEdgeVertex) > inputs->sizes[1] ||
        inputs->sizes[2] < 4 * sizeof(mivoMetaballAxis) || uint64_t(vertexCount) * 16 > outputs->sizes[0] ||
        uint64_t(vertexCount) * 16 > outputs->sizes[1])
        return false;

    const auto* records = static_cast<const mivoMetaObjectRecord*>(inputs->pointers[0]);
    const auto* vertices = static_cast<const mivoMetaballEdgeVertex*>(inputs->pointers[1]);
    const auto* axes = static_cast<const mivoMetaballAxis*>(inputs->pointers[2]);
    auto* positions = static_cast<float*>(outputs->pointers[0]);
    auto* normals = static_cast<float*>(outputs->pointers[1]);
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        const mivoMetaballEdgeVertex& edge = vertices[v];
        // An axis above 3 falls back to the entry that the node fills with zeros, leaving the
        // vertex at the edge's start.
        const mivoMetaballAxis& axis = axes[std::min<uint32_t>(edge.axis, 3)];
        // A corner at a source's centre has an infinite sample: the vertex
        // then lies at the other end.
        float t;
        // Dividing by an infinite difference would give NaN or lose the position. If both ends are
        // infinite, the first test wins and t is 1.
        if (std::isinf(edge.f0))
            t = 1.0f;
        else if (std::isinf(edge.f1))
            t = 0.0f;
        else
            t = (level - edge.f0) / (edge.f1 - edge.f0);
        // For level 100 with ends 80 and 130, t is 20 / 50 = 0.4, so on a cell of 0.05 the vertex
        // lies 0.02 along the edge.
        const float px = edge.x + t * axis.dx;
        const float py = edge.y + t * axis.dy;
        const float pz = edge.z + t * axis.dz;
        float nx = 0.0f, ny = 0.0f, nz = 0.0f;
        for (uint32_t k = 0; k < recordCount; ++k)
        {
            const mivoMetaObjectRecord& record = records[k];
            if (record.kind != 0)
                continue;
            const float dx = px - record.x;
            const float dy = py - record.y;
            const float dz = pz - record.z;
            const float r2 = dx * dx + dy * dy + dz * dz;
            // A vertex exactly on a centre has no direction from it, and the division below would
            // be by zero.
            if (r2 == 0.0f)
                continue;
            // The negated gradient of strength / r2, so positive sources push the normal away from
            // themselves. Strength 1 at distance 2 along x gives 2 / 16 * 2 = 0.25.
            const float scale = 2.0f * record.strength / (r2 * r2);
            nx += scale * dx;
            ny += scale * dy;
            nz += scale * dz;
        }
        const float length2 = nx * nx + ny * ny + nz * nz;
        // Where the contributions cancel, as midway between two equal sources, the normal stays
        // zero instead of becoming NaN.
        if (length2 > 0.0f)
        {
            const float length = std::sqrt(length2);
            nx /= length;
            ny /= length;
            nz /= length;
        }
        float* p = positions + 4 * static_cast<size_t>(v);
        float* n = normals + 4 * static_cast<size_t>(v);
        p[0] = px;
        p[1] = py;
        p[2] = pz;
        p[3] = 1.0f;
        n[0] = nx;
        n[1] = ny;
        n[2] = nz;
        n[3] = 0.0f;
    }
    return true;
}
