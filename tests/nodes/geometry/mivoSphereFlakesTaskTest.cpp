#include "nodes/geometry/mivoSphereFlakesTask.h"

#include "nodes/geometry/mivoTaskBatch.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace
{
// The flake below a root: B = 9 rings as the surface node builds them.
struct FlakeSetup
{
    mivoMatrix branches[9];
    mivoSphereFlakesTask task;

    FlakeSetup()
    {
        for (int32_t k = 0; k < 9; ++k)
        {
            const bool lower = k < 6;
            branches[k].rotateX((lower ? 100.0f : 40.0f) * 3.1415927f / 180.0f);
            branches[k].rotateY(static_cast<float>(lower ? k : k - 6) * (lower ? 60.0f : 120.0f) * 3.1415927f / 180.0f);
        }
        task.branchMatrices = branches;
        task.branchCount = 9;
        task.radius = 1.0f;
        task.scale = 0.33f;
    }
};

struct Streams
{
    std::vector<float> position, normal, tangent, particles;

    explicit Streams(int64_t points)
        : position(4 * points, 0.0f), normal(4 * points, 0.0f), tangent(4 * points, 0.0f), particles(4 * points, 0.25f)
    {
    }
    mivoSphereFlakeCursors cursors() { return {position.data(), normal.data(), tangent.data(), particles.data()}; }
};

// Five levels below the root: the calling thread writes two levels and
// posts 81 subtrees of 819 spheres, which the worker computes while the
// calling thread goes on; the result is the one the calling thread alone
// computes.
TEST(SphereFlakeJobs, RunBesideTheCallingThreadAndMatchIt)
{
    FlakeSetup setup;
    const int64_t below = sphereFlakeSubtreeCount(9, 5, 1 << 24);
    ASSERT_EQ(below, 66429);
    ASSERT_EQ(sphereFlakeJobCount(9, 5), 81);

    Streams worker(below);
    std::vector<mivoMatrix> pool(81);
    {
        mivoTaskBatch batch(mivoTaskBatch::kWorker);
        mivoSphereFlakeEmitter emitter(setup.task, pool, batch);
        mivoSphereFlakeCursors cursors = worker.cursors();
        emitter.emitLevel(5, 0.33f, mivoMatrix(), cursors);
        // Every job is still the worker's when the calling thread is done.
        EXPECT_EQ(batch.pending(), 81u);
        EXPECT_EQ(emitter.pointsPosted(), 81 * 819);
        EXPECT_EQ(cursors.position, worker.position.data() + 4 * below);
        batch.join();
    }

    Streams here(below);
    std::vector<mivoMatrix> herePool(81);
    mivoTaskBatch batch(mivoTaskBatch::kInline);
    mivoSphereFlakeEmitter emitter(setup.task, herePool, batch);
    mivoSphereFlakeCursors cursors = here.cursors();
    emitter.emitLevel(5, 0.33f, mivoMatrix(), cursors);
    EXPECT_EQ(worker.position, here.position);
    EXPECT_EQ(worker.normal, here.normal);
    EXPECT_EQ(worker.tangent, here.tangent);
    EXPECT_EQ(worker.particles, here.particles);
}

// A pool too small for the jobs makes the calling thread compute the
// subtrees it cannot post; nothing is left unwritten.
TEST(SphereFlakeJobs, APoolTooSmallComputesTheRestOnTheCallingThread)
{
    FlakeSetup setup;
    const int64_t below = sphereFlakeSubtreeCount(9, 3, 1 << 24);
    Streams full(below), short_(below);
    std::vector<mivoMatrix> fullPool(9), shortPool(4);
    for (auto [streams, pool] : {std::pair{&full, &fullPool}, std::pair{&short_, &shortPool}})
    {
        mivoTaskBatch batch(mivoTaskBatch::kWorker);
        mivoSphereFlakeEmitter emitter(setup.task, *pool, batch);
        mivoSphereFlakeCursors cursors = streams->cursors();
        emitter.emitLevel(3, 0.33f, mivoMatrix(), cursors);
        EXPECT_EQ(emitter.jobsPosted(), pool->size());
    }
    EXPECT_EQ(full.position, short_.position);
    EXPECT_EQ(full.normal, short_.normal);
}
} // namespace
