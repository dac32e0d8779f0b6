// Dirty marking and pull evaluation after one change at the head of a chain
// and of a fan of nodes. The time per node ("per_node") must stay flat from
// 100 to 10,000 nodes: each run past 100 nodes reports "vs_100", its time per
// node over the time per node of the same case at 100 nodes in this run. The
// chain of a million nodes shows that depth costs no stack.

#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoAttributeHandle.h"
#include "graph/mivoDependencyNode.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <ctime>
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

enum Measure
{
    kMarkAndPull,
    kMark,
    kPull,
};

// Seconds per node at 100 nodes, per shape and measure.
double g_perNodeAt100[2][3] = {};

double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Marking and pulling together are timed in processor time over the whole
// loop, which the machine's other load does not stretch; marking or pulling
// alone in elapsed time per iteration, the other half not counted.
template <Shape shape, Measure measure> void run(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    Graph graph(shape, count);
    double seconds = 0.0;
    const double cpuStart = threadSeconds();
    for (auto _ : state)
    {
        if (measure == kMarkAndPull)
        {
            graph.change();
            graph.pull();
            continue;
        }
        const auto start = std::chrono::steady_clock::now();
        if (measure != kPull)
            graph.change();
        if (measure == kMark)
        {
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            graph.pull();
            continue;
        }
        const auto pulled = std::chrono::steady_clock::now();
        graph.pull();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - pulled).count();
        graph.change();
    }
    if (measure == kMarkAndPull)
        seconds = threadSeconds() - cpuStart;
    const double perNode = seconds / static_cast<double>(state.iterations()) / count;
    state.counters["per_node_ns"] = perNode * 1e9;
    double& at100 = g_perNodeAt100[shape][measure];
    if (count == 100)
        at100 = perNode;
    else if (at100 > 0.0)
        state.counters["vs_100"] = perNode / at100;
}
} // namespace

BENCHMARK(run<kChain, kMarkAndPull>)->Name("Chain/MarkAndPull")->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(run<kChain, kMark>)->Name("Chain/Mark")->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(run<kChain, kPull>)->Name("Chain/Pull")->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(run<kFan, kMarkAndPull>)->Name("Fan/MarkAndPull")->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(run<kFan, kMark>)->Name("Fan/Mark")->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(run<kFan, kPull>)->Name("Fan/Pull")->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(run<kChain, kMarkAndPull>)->Name("Chain/MarkAndPull")->Arg(1000000)->Iterations(3);

BENCHMARK_MAIN();
