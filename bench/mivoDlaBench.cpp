// One DLA build in space, as the DLA geometry node grows it (a zeroed 256³
// grid of 32-bit cells, the random walk, the grid freed): the node's default
// 10,000 points and its cap, mivoDLAGeometryNode::kMaxSpacePoints.
// Reported: the time of one build ("ms"), the process's peak resident size
// after the first build ("peak_rss_MiB"; the grid is 64 MiB of address space,
// of which the walk touches only the pages around the aggregate), and two
// ratios measured in the same run: "vs_grid_clear", the build's time over the
// time of clearing a grid of the same size with memset, and "vs_cell_scan",
// over the time of the same growth whose walkers scan the 27 grid cells
// around them at every step ("same_points" is 1 when both grow the same
// points).

#include "core/mivoRandom.h"
#include "nodes/geometry/mivoDLAGeometryNode.h"
#include "nodes/geometry/mivoDlaGenerator.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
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

// The reference growth: the space aggregate's random walk, launched
// uniformly on the sphere, each step testing its neighbours by reading the
// 27 cells of the grid around the walker. Writes the points' grid
// coordinates, three ints each.
void growByCellScan(uint32_t* grid, int32_t points, uint32_t seed, std::vector<int32_t>& cells)
{
    const int32_t half = (kSize - 2) / 2;
    const auto at = [&](int32_t x, int32_t y, int32_t z) -> uint32_t&
    { return grid[(size_t(x + half) * kSize + size_t(y + half)) * kSize + size_t(z + half)]; };
    const auto touches = [&](int32_t x, int32_t y, int32_t z)
    {
        for (int32_t dx = -1; dx <= 1; ++dx)
            for (int32_t dy = -1; dy <= 1; ++dy)
                for (int32_t dz = -1; dz <= 1; ++dz)
                    if (at(x + dx, y + dy, z + dz) != 0)
                        return true;
        return false;
    };
    mivoRandom random(seed);
    const auto uniform = [&] { return float(random.next()) / 1770874.0f; };
    int32_t radius = 2;
    cells.assign(3, 0);
    at(0, 0, 0) = 1;
    for (int32_t i = 1; i < points; ++i)
    {
        int32_t x = 0, y = 0, z = 0;
        for (bool stuck = false; !stuck;)
        {
            const float u1 = uniform(), u2 = uniform();
            const float theta = 2.0f * std::acos(std::sqrt(1.0f - u1)), phi = u2 * 6.2831855f;
            const float r = float(radius);
            x = int32_t(std::trunc(std::sin(theta) * std::cos(phi) * r));
            y = int32_t(std::trunc(std::sin(theta) * std::sin(phi) * r));
            z = int32_t(std::trunc(std::cos(theta) * r));
            for (int32_t step = 0; step < 1501 && !stuck; ++step)
            {
                stuck = touches(x, y, z);
                if (stuck)
                    break;
                const int32_t moves[6][3] = {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}, {0, 0, 1}};
                const int32_t* move = moves[random.nextInt(6)];
                const int32_t nx = x + move[0], ny = y + move[1], nz = z + move[2];
                if (nx * nx + ny * ny + nz * nz < radius * radius)
                {
                    x = nx;
                    y = ny;
                    z = nz;
                }
            }
        }
        at(x, y, z) = 1;
        cells.insert(cells.end(), {x, y, z});
        const float distance = std::sqrt(float(x * x + y * y + z * z));
        if (distance >= float(radius - 2))
            radius = distance < float(radius) ? radius + 1 : int32_t(distance + 1.0f);
        radius = std::min(radius, half - 1);
    }
}

void BM_DlaSpace(benchmark::State& state)
{
    const int32_t points = static_cast<int32_t>(state.range(0));
    std::vector<float> positions(4 * size_t(points)), normals(4 * size_t(points));
    std::vector<int32_t> scanned;
    double buildSeconds = 0.0, clearSeconds = 0.0, scanSeconds = 0.0, peak = 0.0;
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

        start = std::chrono::steady_clock::now();
        auto* scanGrid = static_cast<uint32_t*>(std::calloc(kCells, sizeof(uint32_t)));
        growByCellScan(scanGrid, points, 1, scanned);
        std::free(scanGrid);
        scanSeconds += secondsSince(start);
    }
    bool same = true;
    for (size_t i = 0; i < size_t(points) && same; ++i)
        for (size_t k = 0; k < 3; ++k)
            same = same && positions[4 * i + k] == float(scanned[3 * i + k]) / float(kSize - 2);
    const double runs = double(state.iterations());
    state.counters["ms"] = 1000.0 * buildSeconds / runs;
    state.counters["peak_rss_MiB"] = peak;
    state.counters["vs_grid_clear"] = buildSeconds / clearSeconds;
    state.counters["vs_cell_scan"] = buildSeconds / scanSeconds;
    state.counters["same_points"] = same ? 1.0 : 0.0;
}
} // namespace

BENCHMARK(BM_DlaSpace)
    ->Arg(10000)
    ->Arg(mivoDLAGeometryNode::kMaxSpacePoints)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

BENCHMARK_MAIN();
