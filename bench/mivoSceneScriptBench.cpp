// Loading a generated scene of 50,000 nodes with 200,000 attribute values
// (two floats from the binary companion, an integer and a string per node,
// each node connected to the one before). Reports the script's MB/s and,
// measured in the same run, how long reading the same bytes from memory
// takes: "parse_over_read" is how many times slower parsing is than I/O.

#include "app/mivoOfflineApp.h"
#include "app/mivoPreviewPipeline.h"
#include "app/mivoWindow.h"
#include "graph/mivoAsciiScript.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoBinaryCursor.h"
#include "graph/mivoDependencyNode.h"
#include "graph/mivoNodeContainer.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <string>

namespace
{
constexpr int kNodes = 50000;

class mivoBenchApp : public mivoOfflineApp
{
public:
    mivoBenchApp() { m_window = new mivoWindow; }
};

// "f0", "f1" floats, "n" int, "s" string, "o" = f0 + f1.
class mivoBenchNode : public mivoDependencyNode
{
public:
    mivoBenchNode(const std::string& name, mivoNodeContainer* container) : mivoDependencyNode(name, container)
    {
        registerNodeType(0x9F1100);
    }
    ~mivoBenchNode() override { unregisterNodeType(0x9F1100); }

    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container)
    {
        return new mivoBenchNode(name, container);
    }

    void initializeAttributes() override
    {
        mivoStatus status;
        for (mivoAttributeBlueprint* blueprint :
             {createFloatBlueprint("f0", 0.0f), createFloatBlueprint("f1", 0.0f), createIntBlueprint("n", 0),
              createStringBlueprint("s", ""), createFloatBlueprint("o", 0.0f)})
            addAttribute(status, blueprint);
    }
    void releaseAttributes() override {}
    void compute(mivoStatus& status, mivoAttributeHandle) override { status.set(mivoStatus::kSuccess); }
};

struct Scene
{
    std::string text;
    std::string binary;
};

const Scene& generatedScene()
{
    static const Scene scene = []
    {
        Scene made;
        made.text = "setConfig startTime 0;\nsetConfig endTime 60000;\n";
        for (int i = 1; i <= kNodes; ++i)
        {
            const std::string id = std::to_string(i);
            made.text += "CN benchNode " + id + " node" + id + " -e\n\tSA f0\n\tSA f1\n\tSA n " +
                         std::to_string(i * 7) + "\n\tSA s \"label " + id + "\"\n";
            const float values[2] = {static_cast<float>(i) * 0.5f, static_cast<float>(i) * 0.25f};
            made.binary.append(reinterpret_cast<const char*>(values), sizeof(values));
        }
        for (int i = 2; i <= kNodes; ++i)
            made.text += "CA " + std::to_string(i - 1) + " o " + std::to_string(i) + " f0\n";
        return made;
    }();
    return scene;
}

void BM_LoadScene(benchmark::State& state)
{
    static mivoBenchApp* app = []
    {
        auto* made = new mivoBenchApp;
        made->pipeline()->registerType(0x9F1100, "benchNode", &mivoBenchNode::creator);
        return made;
    }();
    (void)app;
    const Scene& scene = generatedScene();
    const size_t bytes = scene.text.size() + scene.binary.size();
    double parseSeconds = 0.0;
    double readSeconds = 0.0;
    std::string copy(bytes, '\0');
    for (auto _ : state)
    {
        mivoNodeContainer container;
        const auto start = std::chrono::steady_clock::now();
        mivoBinaryCursor cursor(scene.binary.data(), scene.binary.size());
        mivoAsciiScript script(scene.text, &cursor, &container);
        mivoStatus status;
        script.run(status);
        const auto parsed = std::chrono::steady_clock::now();
        std::memcpy(copy.data(), scene.text.data(), scene.text.size());
        std::memcpy(copy.data() + scene.text.size(), scene.binary.data(), scene.binary.size());
        benchmark::DoNotOptimize(copy.data());
        const auto read = std::chrono::steady_clock::now();
        parseSeconds += std::chrono::duration<double>(parsed - start).count();
        readSeconds += std::chrono::duration<double>(read - parsed).count();
        if (container.size() != static_cast<size_t>(kNodes))
            state.SkipWithError("scene did not load");
        state.PauseTiming();
        container.clear();
        state.ResumeTiming();
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["script_MB_per_s"] = static_cast<double>(bytes) * iterations / parseSeconds / 1.0e6;
    state.counters["read_MB_per_s"] = static_cast<double>(bytes) * iterations / readSeconds / 1.0e6;
    state.counters["parse_over_read"] = parseSeconds / readSeconds;
    state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
}
BENCHMARK(BM_LoadScene)->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace

BENCHMARK_MAIN();
