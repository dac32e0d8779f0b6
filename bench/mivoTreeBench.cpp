#include "nodes/textures/mivoTreeSimulation.h"

#include <benchmark/benchmark.h>

namespace
{
// The scene seen by the plant: a fixed clock and fixed parameters.
class StillScene : public mivoTreeScene
{
public:
    explicit StillScene(const mivoTreeParameters& parameters) : m_parameters(parameters) {}
    float time() override { return 0.0f; }
    void setTime(float) override {}
    void readParameters(mivoTreeParameters& parameters) override { parameters = m_parameters; }

private:
    mivoTreeParameters m_parameters;
};

// Grows the plant to its steady state (the root's ring full, branches
// sprouting and dying), then times one growth step per iteration.
void growthSteps(benchmark::State& state, const mivoTreeParameters& parameters)
{
    StillScene scene(parameters);
    mivoTreeSimulation simulation("tree");
    simulation.setParameters(parameters);
    simulation.start(parameters, 0.0f);
    simulation.update(0.0f, 20.02f, scene);
    for (auto _ : state)
    {
        const float next = simulation.clock() + 0.02f;
        simulation.update(0.0f, next, scene);
        benchmark::DoNotOptimize(simulation.root());
    }
    state.SetItemsProcessed(state.iterations());
}

// The reference: the root alone, crawling without sprouting.
void rootOnlySteps(benchmark::State& state)
{
    mivoTreeParameters parameters;
    parameters.rootBranchPeriod = 0.001f;
    growthSteps(state, parameters);
}
BENCHMARK(rootOnlySteps);

// The production's tree: the node's default parameters.
void productionTreeSteps(benchmark::State& state)
{
    growthSteps(state, mivoTreeParameters());
}
BENCHMARK(productionTreeSteps);
} // namespace

BENCHMARK_MAIN();
