// One DLA build of 10,000 points in space, as the DLA geometry node grows it
// (a zeroed 256³ grid of 32-bit cells, the random walk, the grid freed).
// Reported: the time of one build ("ms"), the process's peak resident size
// after the first build ("peak_rss_MiB"; the grid is 64 MiB of address space, of which
// the walk touches only the pages around the aggregate), and
// "vs_grid_clear": the build's time over the time of clearing a grid of the
// same size with memset, measured in the same run.

#include "nodes/geometry/mivoDlaGenerator.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <vector>

namespace
{
constexpr int32_t kSize = 256;
constexpr size_t kCells = size_t(kSize) * kSize * kSize;

double peakResidentMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_DlaSpace(benchmark::State& state)
{
    const int32_t points = static_cast<int32_t>(state.range(0));
    std::vector<float> positions(4 * size_t(points)), normals(4 * size_t(points));
    double buildSeconds = 0.0, clearSeconds = 0.0, peak = 0.0;
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        auto* grid = static_cast<uint32_t*>(std::calloc(kCells, sizeof(uint32_t)));
        {
            mivoQuaternionDlaGenerator generator(grid, kSize, 'R');
            generator.random.setSeed(1);
            generator.growInto(points, positions.data(), normals.data());
        }
        std::free(grid);
        buildSeconds += secondsSince(start);
        benchmark::DoNotOptimize(positions.data());
        // Before the reference touches a whole grid's pages.
        if (peak == 0.0)
            peak = peakResidentMiB();

        start = std::chrono::steady_clock::now();
        auto* cleared = static_cast<uint32_t*>(std::malloc(kCells * sizeof(uint32_t)));
        // Kept apart so that the pair is not turned into a lazy calloc.
        benchmark::DoNotOptimize(cleared);
        std::memset(cleared, 0, kCells * sizeof(uint32_t));
        benchmark::ClobberMemory();
        std::free(cleared);
        clearSeconds += secondsSince(start);
    }
    const double runs = double(state.iterations());
    state.counters["ms"] = 1000.0 * buildSeconds / runs;
    state.counters["peak_rss_MiB"] = peak;
    state.counters["vs_grid_clear"] = buildSeconds / clearSeconds;
}
} // namespace

BENCHMARK(BM_DlaSpace)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
