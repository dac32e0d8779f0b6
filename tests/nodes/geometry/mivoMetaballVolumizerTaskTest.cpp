/*
 * Runs the field and vertex kernels directly as posted tasks, with hand-made records in place of a
 * node. One test overfills the field kernel's stack of open cells and checks what it still
 * computes; the other gives both kernels blocks too small for their counts. Buffers are filled
 * with known values before a batch is posted and read after it is joined, so untouched, marked and
 * computed entries can be told apart.
 */
#include "nodes/geometry/mivoMetaballVolumizerTask.h"

#include "core/mivoErrorCode.h"
#include "nodes/geometry/mivoMarchingCubes.h"
#include "nodes/geometry/mivoMetaObject.h"
#include "nodes/geometry/mivoTaskBatch.h"
#include "tests/support/mivoTestDirectory.h"

#include <vector>

namespace
{
class MetaballVolumizerTaskTest : public mivoTestFixture
{
protected:
    // The tasks are posted by name, so they must be registered first. The local static does this
    // once per process, however many tests construct the fixture.
    MetaballVolumizerTaskTest() { static const mivoMetaballVolumizerTask registration; }

    // Describes a cubic region whose inner points run from 1 to points + 1, with a border layer at
    // 0 and at points + 2. For 13 points that is 16 samples per axis, inner points 1 to 14, and
    // 4096 samples in all.
    static mivoMetaballRegionRecord region(int32_t points, float cellSize, float level)
    {
        // Fields not set below stay zero. The tests rely on local point 1 lying at coordinate 0,
        // which is why they place point a at (a - 1) * cellSize.
        mivoMetaballRegionRecord r = {};
        r.stackCapacity = 32;
        r.nx = r.ny = r.nz = points + 3;
        r.lastX = r.lastY = r.lastZ = points + 2;
        r.sliceSize = r.nx * r.ny;
        r.sampleCount = r.sliceSize * r.nz;
        r.cellSize = cellSize;
        r.level = level;
        return r;
    }

    // The kernel tells its blocks apart by their order, so the inputs must stay in this sequence.
    // A kernel that refuses its blocks still counts as posted, so the expectation holds in the
    // refusal test too.
    static void runField(const mivoMetaballRegionRecord& r, const std::vector<mivoMetaObjectRecord>& records,
                         std::vector<float>& samples, uint32_t scratch)
    {
        mivoTaskBatch batch;
        EXPECT_TRUE(batch.post("computeTask", mivoTaskPosting()
                                                  .argument(0, static_cast<uint32_t>(records.size()))
                                                  .input(&r, sizeof(r))
                                                  .input(records.data(), records.size() * sizeof(records[0]))
                                                  .input(mivoMarchingCubes::neighbourTable(), 256)
                                                  .output(samples.data(), samples.size() * sizeof(float))
                                                  .scratch(scratch)));
        // The batch works on the caller's memory, so the samples may be read, and the inputs
        // released, after this.
        batch.join();
    }
};

// Sources on every local point whose coordinates sum to an even number: the
// surface runs through every cell of the region, so the flood holds far
// more than 1024 cells open and drops the rest, each reported once.
TEST_F(MetaballVolumizerTaskTest, AFullStackDropsCellsAndReportsEach)
{
    const float s = 0.05f;
    // A source's own point has distance zero and an infinite value. Elsewhere each of the 1372
    // sources adds at most 1 / 0.05² = 400, below 548800 in total. A level of 1e7 therefore
    // separates even points from odd ones, and every inner cell is crossed.
    const mivoMetaballRegionRecord r = region(13, s, 1e7f);
    std::vector<mivoMetaObjectRecord> records;
    for (int c = 1; c <= 14; ++c)
        for (int b = 1; b <= 14; ++b)
            for (int a = 1; a <= 14; ++a)
                if ((a + b + c) % 2 == 0)
                    records.push_back({float(a - 1) * s, float(b - 1) * s, float(c - 1) * s, 1.0f, 0.0f, 0});
    std::vector<float> samples(size_t(r.sampleCount), kMivoMetaballOutside);
    runField(r, records, samples, metaballFieldScratchSize(uint32_t(r.sampleCount), uint32_t(records.size())));
    const int dropped = errorCount(eMivoBlobsJobMaxOpenVoxelsExceeded);
    EXPECT_GT(dropped, 0);
    EXPECT_EQ(logCount("eMivoBlobsJobMaxOpenVoxelsExceeded"), dropped);

    // Whatever was computed is the field's value; the rest is marked.
    int computed = 0;
    for (int c = 0; c < r.nz; ++c)
        for (int b = 0; b < r.ny; ++b)
            for (int a = 0; a < r.nx; ++a)
            {
                // Samples are stored x first, then y, then z, matching sliceSize = nx * ny.
                const float v = samples[size_t(a + b * r.nx + c * r.sliceSize)];
                if (a == 0 || b == 0 || c == 0 || a == r.lastX || b == r.lastY || c == r.lastZ)
                {
                    EXPECT_TRUE(v == kMivoMetaballOutside || v == kMivoMetaballNotComputed);
                    continue;
                }
                if (v == kMivoMetaballNotComputed)
                    continue;
                ++computed;
                // Summed in record order, because float addition depends on order and the
                // comparison below is exact. At a source both sides are infinite and compare
                // equal.
                float sum = 0.0f;
                for (const mivoMetaObjectRecord& m : records)
                {
                    // Uses the same expression as the source coordinates above, so a source's
                    // distance to its own point is exactly zero.
                    const float dx = m.x - float(a - 1) * s, dy = m.y - float(b - 1) * s, dz = m.z - float(c - 1) * s;
                    sum += m.strength / (dx * dx + dy * dy + dz * dz);
                }
                ASSERT_EQ(v, sum) << a << " " << b << " " << c;
            }
    // Keeps the loop from passing with nearly everything marked as not computed; there are 14³ =
    // 2744 inner points.
    EXPECT_GT(computed, 1000);
}

TEST_F(MetaballVolumizerTaskTest, KernelsRefuseBlocksTooSmallForTheirCounts)
{
    const mivoMetaballRegionRecord r = region(2, 0.1f, 100.0f);
    const std::vector<mivoMetaObjectRecord> records = {{0.05f, 0.05f, 0.05f, 1.0f, 0.0f, 0}};
    // The filler 7 is neither a marker nor a result, so the check below shows that the refusing
    // kernel overwrote each sample.
    std::vector<float> samples(size_t(r.sampleCount), 7.0f);
    // Scratch one byte short: nothing computed, everything marked.
    runField(r, records, samples, metaballFieldScratchSize(uint32_t(r.sampleCount), 1) - 1);
    for (float v : samples)
        ASSERT_EQ(v, kMivoMetaballNotComputed);

    // A vertex chunk larger than its output blocks writes nothing.
    const mivoMetaballEdgeVertex vertices[2] = {{0.0f, 200.0f, 0, {}, 0.0f, 0.0f, 0.0f},
                                                {0.0f, 200.0f, 1, {}, 0.0f, 0.0f, 0.0f}};
    // Both vertices go from 0 to 200, so level 100 is reached halfway along a step of 0.1. That
    // puts the first at x = 0.05 and the second at y = 0.05.
    const mivoMetaballAxis axes[4] = {{1, 0.1f, 0, 0}, {4, 0, 0.1f, 0}, {16, 0, 0, 0.1f}, {}};
    std::vector<float> positions(8, 5.0f), normals(8, 5.0f);
    // Two vertices of four floats take exactly the 32 bytes of each output block; three would need
    // 48. The count of 2 shows that the same blocks work when they fit.
    for (uint32_t count : {2u, 3u})
    {
        mivoTaskBatch batch;
        batch.post("computeVerticesTask", mivoTaskPosting()
                                              .argument(0, 1u)
                                              .argument(1, count)
                                              .argument(2, 100.0f)
                                              .input(records.data(), sizeof(records[0]))
                                              .input(vertices, sizeof(vertices))
                                              .input(axes, sizeof(axes))
                                              .output(positions.data(), 32)
                                              .output(normals.data(), 32));
        batch.join();
        if (count == 3)
            EXPECT_EQ(positions, std::vector<float>(8, 5.0f));
        else
            EXPECT_EQ(positions, (std::vector<float>{0.05f, 0, 0, 1, 0, 0.05f, 0, 1}));
        // Restores the filler, so the round with 3 cannot be judged by what the round with 2
        // wrote.
        positions.assign(8, 5.0f);
    }
}
} // namespace
