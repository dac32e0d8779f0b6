// One sphere flake evaluation (B = 9) at "numi" 4 (7381 spheres) and 5
// (66430 spheres), its subtrees computed inline on the main thread (the
// reference) and by jobs on the task worker. Reported per run: the time of
// one evaluation ("ms"), "vs_inline" (worker time over inline time, same
// run), "worker_points" (the share of spheres the jobs compute) and, for the
// worker, "emit_share": the part of an evaluation the main thread spends
// writing its own levels and posting while jobs already run, the rest
// being the wait for the last jobs.

#include "core/mivoMatrix.h"
#include "graph/mivoNodeContainer.h"
#include "nodes/geometry/mivoSphereFlakeSurfaceNode.h"
#include "nodes/geometry/mivoSphereFlakesTask.h"
#include "nodes/geometry/mivoTaskBatch.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <map>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

std::map<int, double>& inlineSeconds()
{
    static std::map<int, double> seconds;
    return seconds;
}

void BM_SphereFlake(benchmark::State& state)
{
    const int levels = static_cast<int>(state.range(0));
    const bool worker = state.range(1) != 0;
    mivoNodeContainer container;
    auto* node = new mivoSphereFlakeSurfaceNode("flake", &container);
    node->setId(1);
    container.add(node);
    node->setTaskMode(worker ? mivoTaskBatch::kWorker : mivoTaskBatch::kInline);
    mivoStatus status;
    const mivoAttributeHandle numi = node->findAttribute("numi");
    numi.setInt(status, levels);
    numi.propagateDirty();
    node->outputMesh();
    const mivoAttributeHandle radius = node->findAttribute("sr");
    float r = 1.0f;
    double seconds = 0.0;
    for (auto _ : state)
    {
        r = r == 1.0f ? 1.001f : 1.0f;
        radius.setFloat(status, r);
        radius.propagateDirty();
        const auto start = Clock::now();
        benchmark::DoNotOptimize(node->outputMesh());
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    const double perRun = seconds / double(state.iterations());
    state.counters["ms"] = perRun * 1e3;
    const int64_t points = sphereFlakePointCount(9, levels, int64_t(1) << 24);
    state.counters["worker_points"] = double(node->lastJobPoints()) / double(points);
    if (!worker)
        inlineSeconds()[levels] = perRun;
    else if (const auto reference = inlineSeconds().find(levels); reference != inlineSeconds().end())
        state.counters["vs_inline"] = perRun / reference->second;
}

// The emission alone, timed in its two parts: the main thread's own levels
// and postings (jobs running meanwhile), then the join.
void BM_SphereFlakeOverlap(benchmark::State& state)
{
    const int levels = static_cast<int>(state.range(0));
    mivoMatrix branches[9];
    for (int k = 0; k < 9; ++k)
    {
        branches[k].rotateX((k < 6 ? 100.0f : 40.0f) * 0.017453292f);
        branches[k].rotateY(float(k < 6 ? k * 60 : (k - 6) * 120) * 0.017453292f);
    }
    mivoSphereFlakesTask task;
    task.branchMatrices = branches;
    task.branchCount = 9;
    const int64_t below = sphereFlakeSubtreeCount(9, levels, int64_t(1) << 24);
    std::vector<float> streams[4];
    for (std::vector<float>& s : streams)
        s.assign(size_t(4 * below), 0.0f);
    std::vector<mivoMatrix> pool(size_t(sphereFlakeJobCount(9, levels)));
    double emitting = 0.0, total = 0.0;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        mivoTaskBatch batch;
        mivoSphereFlakeEmitter emitter(task, pool, batch);
        mivoSphereFlakeCursors cursors = {streams[0].data(), streams[1].data(), streams[2].data(), streams[3].data()};
        emitter.emitLevel(levels, 0.33f, mivoMatrix(), cursors);
        const auto posted = Clock::now();
        batch.join();
        const auto joined = Clock::now();
        emitting += std::chrono::duration<double>(posted - start).count();
        total += std::chrono::duration<double>(joined - start).count();
    }
    state.counters["ms"] = total / double(state.iterations()) * 1e3;
    state.counters["emit_share"] = emitting / total;
}
} // namespace

BENCHMARK(BM_SphereFlake)->Args({4, 0})->Args({4, 1})->Args({5, 0})->Args({5, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SphereFlakeOverlap)->Arg(4)->Arg(5)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
