// Dirty marking and pull evaluation after one change at the head of a chain
// and of a fan of nodes. The time per node ("per_node") must stay flat from
// 100 to 10,000 nodes.

#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoAttributeHandle.h"
#include "graph/mivoDependencyNode.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace
{
// "out" = "in" + 1.
class mivoIncrementNode : public mivoDependencyNode
{
public:
    static constexpr int32_t kTypeId = 0x9F1000;

    explicit mivoIncrementNode(const std::string& name) : mivoDependencyNode(name, nullptr)
    {
        registerNodeType(kTypeId);
    }
    ~mivoIncrementNode() override { unregisterNodeType(kTypeId); }

    void initializeAttributes() override
    {
        mivoStatus status;
        s_in = createFloatBlueprint("in", 0.0f);
        s_out = createFloatBlueprint("out", 0.0f);
        s_out->setWritable(status, false);
        addAttribute(status, s_in);
        addAttribute(status, s_out);
        attributeAffects(status, s_in, s_out);
    }

    void compute(mivoStatus& status, mivoAttributeHandle attribute) override
    {
        float in = 0.0f;
        mivoAttributeHandle(this, s_in).getFloat(status, in);
        attribute.setFloat(status, in + 1.0f);
    }

    mivoAttributeHandle in() const { return mivoAttributeHandle(this, s_in); }
    mivoAttributeHandle out() const { return mivoAttributeHandle(this, s_out); }

    static inline mivoAttributeBlueprint* s_in = nullptr;
    static inline mivoAttributeBlueprint* s_out = nullptr;
};

enum Shape
{
    kChain,
    kFan,
};

// The head node feeds either a chain of n nodes or n nodes side by side.
struct Graph
{
    Graph(Shape shape, int count)
    {
        head = std::make_unique<mivoIncrementNode>("head");
        mivoAttributeHandle previous = head->out();
        for (int i = 0; i < count; ++i)
        {
            nodes.push_back(std::make_unique<mivoIncrementNode>("node"));
            mivoStatus status;
            (shape == kChain ? previous : head->out()).connect(status, nodes.back()->in());
            previous = nodes.back()->out();
        }
        shapeOf = shape;
        pull();
    }

    void change()
    {
        mivoStatus status;
        head->in().setFloat(status, ++value);
        head->in().propagateDirty();
    }

    void pull()
    {
        mivoStatus status;
        float result = 0.0f;
        if (shapeOf == kChain)
        {
            nodes.back()->out().getFloat(status, result);
            benchmark::DoNotOptimize(result);
            return;
        }
        for (const auto& node : nodes)
        {
            node->out().getFloat(status, result);
            benchmark::DoNotOptimize(result);
        }
    }

    std::unique_ptr<mivoIncrementNode> head;
    std::vector<std::unique_ptr<mivoIncrementNode>> nodes;
    Shape shapeOf;
    float value = 0.0f;
};

void perNode(benchmark::State& state)
{
    state.counters["per_node"] =
        benchmark::Counter(static_cast<double>(state.range(0)),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

template <Shape shape> void markAndPull(benchmark::State& state)
{
    Graph graph(shape, static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        graph.change();
        graph.pull();
    }
    perNode(state);
}

template <Shape shape> void markOnly(benchmark::State& state)
{
    Graph graph(shape, static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        graph.change();
        state.PauseTiming();
        graph.pull();
        state.ResumeTiming();
    }
    perNode(state);
}

template <Shape shape> void pullOnly(benchmark::State& state)
{
    Graph graph(shape, static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        state.PauseTiming();
        graph.change();
        state.ResumeTiming();
        graph.pull();
    }
    perNode(state);
}
} // namespace

BENCHMARK(markAndPull<kChain>)->Name("Chain/MarkAndPull")->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(markOnly<kChain>)->Name("Chain/Mark")->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(pullOnly<kChain>)->Name("Chain/Pull")->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(markAndPull<kFan>)->Name("Fan/MarkAndPull")->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(markOnly<kFan>)->Name("Fan/Mark")->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(pullOnly<kFan>)->Name("Fan/Pull")->Arg(100)->Arg(1000)->Arg(10000);

BENCHMARK_MAIN();
