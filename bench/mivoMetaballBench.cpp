// One metaball volumizer evaluation (field tasks, walk and flood, vertex
// tasks) at "sz" 40 and 100 with 8 and 32 metaballs. Reported per run: the
// time of one evaluation ("ms") and per grid cell ("ns_per_cell"), which
// should stay flat from 40 to 100, and "vs_full_field": the evaluation's
// time over the time of summing the field at every grid point, measured in
// the same run (the work the volumizer avoids by following the surface).

#include "bench/mivoBenchScene.h"
#include "graph/mivoObjectSetNode.h"
#include "nodes/geometry/mivoMetaObject.h"
#include "nodes/geometry/mivoMetaballNode.h"
#include "nodes/geometry/mivoMetaballVolumizerNode.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace
{
// Metaballs on a slow spiral inside the cube, merging into one body.
std::vector<mivoMetaball> spiral(int count)
{
    std::vector<mivoMetaball> balls;
    const float strength = count <= 8 ? 2.0f : 0.8f;
    for (int k = 0; k < count; ++k)
    {
        const float t = float(k) / float(count);
        balls.emplace_back(mivoVector4(0.5f * std::cos(6.0f * t), 1.2f * t - 0.6f, 0.5f * std::sin(6.0f * t), 1.0f),
                           strength);
    }
    return balls;
}

// The volumizer over `count` metaballs of the spiral, placed by transforms
// that are members of its set, evaluated once at "sz" `size`.
struct Scene
{
    Scene(int size, int count)
    {
        mivoNodeContainer& container = scene.container;
        auto* set = new mivoObjectSetNode("balls", &container);
        scene.add(set);
        mivoStatus status;
        int member = 0;
        for (const mivoMetaball& ball : spiral(count))
        {
            auto* place = new mivoTransformNode("place" + std::to_string(member), &container);
            scene.add(place, scene.world);
            const mivoVector4 c = ball.centre();
            const float t[3] = {c.x, c.y, c.z};
            for (int axis = 0; axis < 3; ++axis)
                place->findAttribute("t").child(axis).setFloat(status, t[axis]);
            auto* node = new mivoMetaballNode("ball" + std::to_string(member), &container);
            scene.add(node, place);
            node->findAttribute("mgn").setFloat(status, ball.parameters().strength);
            place->findAttribute("iog[0]").connect(status, set->findAttribute("dsm[" + std::to_string(member) + "]"));
            ++member;
        }
        volumizer = new mivoMetaballVolumizerNode("volumizer", &container);
        scene.add(volumizer, scene.world);
        volumizer->findAttribute("sz").setInt(status, size);
        set->findAttribute("pcnr").connect(status, volumizer->findAttribute("pcnr"));
        volumizer->outputMesh();
    }

    // A new level each time.
    void evaluate() { scene.rebuild(volumizer, "lvl", 100.0f, 100.001f); }

    mivoBenchScene scene;
    mivoMetaballVolumizerNode* volumizer = nullptr;
};

std::map<std::pair<int, int>, double>& fullFieldSeconds()
{
    static std::map<std::pair<int, int>, double> seconds;
    return seconds;
}

// The reference: the field summed at every point of the grid.
void BM_FullField(benchmark::State& state)
{
    const int size = static_cast<int>(state.range(0));
    const int count = static_cast<int>(state.range(1));
    const std::vector<mivoMetaball> balls = spiral(count);
    const int n = size + 1;
    const float s = 2.0f / float(size);
    std::vector<float> field(size_t(n) * n * n);
    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        size_t p = 0;
        for (int k = 0; k < n; ++k)
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i)
                {
                    const mivoVector4 point(float(i) * s - 1.0f, float(j) * s - 1.0f, float(k) * s - 1.0f, 1.0f);
                    float sum = 0.0f;
                    for (const mivoMetaball& ball : balls)
                        sum += ball.value(point);
                    field[p++] = sum;
                }
        benchmark::DoNotOptimize(field.data());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double perRun = seconds / double(state.iterations());
    fullFieldSeconds()[{size, count}] = perRun;
    state.counters["ms"] = perRun * 1e3;
    state.counters["ns_per_cell"] = perRun * 1e9 / (double(size) * size * size);
}

void BM_Volumizer(benchmark::State& state)
{
    const int size = static_cast<int>(state.range(0));
    const int count = static_cast<int>(state.range(1));
    Scene scene(size, count);
    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        scene.evaluate();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double perRun = seconds / double(state.iterations());
    state.counters["ms"] = perRun * 1e3;
    state.counters["ns_per_cell"] = perRun * 1e9 / (double(size) * size * size);
    state.counters["vertices"] = scene.volumizer->vertexCount();
    if (const auto reference = fullFieldSeconds().find({size, count}); reference != fullFieldSeconds().end())
        state.counters["vs_full_field"] = perRun / reference->second;
}
} // namespace

BENCHMARK(BM_FullField)->Args({40, 8})->Args({40, 32})->Args({100, 8})->Args({100, 32})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Volumizer)->Args({40, 8})->Args({40, 32})->Args({100, 8})->Args({100, 32})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
