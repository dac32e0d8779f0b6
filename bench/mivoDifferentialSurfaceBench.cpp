// One differential-surface evaluation at 100 x 100 vertices with the default
// expressions: a "diffSJob" per row on the task worker, then coordinates,
// box and indices on the calling thread. Reported: the time of one
// evaluation ("ms"), and "interpreter_share": the time of running the
// three compiled programs as often as the evaluation does (nine runs per
// vertex: the point and the two differences), alone, measured in the same
// run, over the evaluation's time.

#include "bench/mivoBenchScene.h"
#include "core/mivoExpressionCompiler.h"
#include "nodes/geometry/mivoDifferentialSurfaceNode.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <string>
#include <vector>

namespace
{
double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The surface at `size` x `size` vertices, evaluated once.
struct Scene
{
    explicit Scene(int size)
    {
        surface = new mivoDifferentialSurfaceNode("surface", &scene.container);
        scene.add(surface, scene.world);
        mivoStatus status;
        surface->findAttribute("ndU").setInt(status, size);
        surface->findAttribute("ndV").setInt(status, size);
        surface->outputMesh();
    }

    // A new texture scale each time.
    void evaluate() { scene.rebuild(surface, "tsU", 1.0f, 1.001f); }

    mivoBenchScene scene;
    mivoDifferentialSurfaceNode* surface = nullptr;
};

// The default expressions compiled with u and v only, run as the jobs run them.
struct Programs
{
    Programs()
    {
        const char* texts[3] = {"2.0+0.5*cos(5*u)*sin(5*v)*cos(u)*sin(v)", "2.0+0.5*cos(5*u)*sin(5*v)*sin(u)*sin(v)",
                                "2.0+0.5*cos(5*u)*sin(5*v)*cos(v)"};
        for (int i = 0; i < 3; ++i)
        {
            compilers[i].variables().declare("u", 1);
            compilers[i].variables().declare("v", 1);
            compilers[i].setText(texts[i]);
            views[i].records = compilers[i].program()->code(views[i].count);
        }
    }

    mivoExpressionCompiler compilers[3] = {mivoExpressionCompiler(""), mivoExpressionCompiler(""),
                                           mivoExpressionCompiler("")};
    mivoExpressionProgramView views[3];
};

void BM_DifferentialSurface(benchmark::State& state)
{
    const int size = static_cast<int>(state.range(0));
    Scene scene(size);
    Programs programs;
    std::vector<mivoExpressionStackSlot> slots(128);
    float values[4] = {};
    double evaluationSeconds = 0.0, interpreterSeconds = 0.0;
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        scene.evaluate();
        evaluationSeconds += secondsSince(start);

        start = std::chrono::steady_clock::now();
        float sum = 0.0f;
        for (int vertex = 0; vertex < size * size; ++vertex)
            for (int run = 0; run < 3; ++run)
            {
                values[0] = float(vertex) * 0.0001f;
                values[1] = float(run) * 0.0001f;
                for (const mivoExpressionProgramView& view : programs.views)
                    sum += view.run(slots.data(), values);
            }
        benchmark::DoNotOptimize(sum);
        interpreterSeconds += secondsSince(start);
    }
    const double runs = double(state.iterations());
    state.counters["ms"] = 1000.0 * evaluationSeconds / runs;
    state.counters["interpreter_share"] = interpreterSeconds / evaluationSeconds;
}
} // namespace

BENCHMARK(BM_DifferentialSurface)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(20);

BENCHMARK_MAIN();
