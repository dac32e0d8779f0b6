// Loading a generated scene of 50,000 nodes with 200,000 attribute values
// (two floats from the binary companion, an integer and a string per node,
// each node connected to the one before). Reports the script's MB/s and,
// measured in the same run, how long reading the same bytes from memory
// takes: "parse_over_read" is how many times slower parsing is than I/O.
// Each iteration also builds the same scene through the engine's own calls
// (creating the nodes, setting and propagating the values as the script's
// lines do, connecting): "parse_adds" is the share of loading's time beyond
// building's, (load - build) / build; the goal is at most 0.5.

#include "app/mivoOfflineApp.h"
#include "app/mivoPreviewPipeline.h"
#include "app/mivoWindow.h"
#include "graph/mivoAsciiScript.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoBinaryCursor.h"
#include "graph/mivoDependencyNode.h"
#include "graph/mivoDirtyPropagation.h"
#include "graph/mivoNodeContainer.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace
{
constexpr int kNodes = 50000;

class mivoBenchApp : public mivoOfflineApp
{
public:
    // The window object is only constructed here and stored in the inherited m_window; nothing in
    // this benchmark opens it.
    mivoBenchApp() { m_window = new mivoWindow; }
};

// "f0", "f1" floats, "n" int, "s" string, "o" = f0 + f1.
class mivoBenchNode : public mivoDependencyNode
{
public:
    mivoBenchNode(const std::string& name, mivoNodeContainer* container) : mivoDependencyNode(name, container)
    {
        // The same id is passed to registerType in BM_LoadScene and to unregisterNodeType in the
        // destructor, so all of these must change together.
        registerNodeType(0x9F1100);
    }
    ~mivoBenchNode() override { unregisterNodeType(0x9F1100); }

    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container)
    {
        return new mivoBenchNode(name, container);
    }

    // The names given here are the ones the generated SA and CA lines and buildScene look up, so
    // renaming one means changing both the script text and the direct calls.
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

// The scene is generated on the first call and kept for the life of the process, so later calls
// cost only a reference. For i = 3 the text asks for node id 3 named "node3", with n = 21 and s =
// "label 3", while the binary receives 1.5 and 0.75.
const Scene& generatedScene()
{
    static const Scene scene = []
    {
        Scene made;
        made.text = "setConfig startTime 0;\nsetConfig endTime 60000;\n";
        for (int i = 1; i <= kNodes; ++i)
        {
            const std::string id = std::to_string(i);
            // The f0 and f1 lines carry no value: their numbers come from the binary companion.
            // The order of these lines must therefore match the order of the two floats appended
            // below, or the values would land in the wrong attributes.
            made.text += "CN benchNode " + id + " node" + id + " -e\n\tSA f0\n\tSA f1\n\tSA n " +
                         std::to_string(i * 7) + "\n\tSA s \"label " + id + "\"\n";
            const float values[2] = {static_cast<float>(i) * 0.5f, static_cast<float>(i) * 0.25f};
            // Raw floats in the machine's own byte order, 8 bytes per node, which makes 400,000
            // bytes for the whole scene.
            made.binary.append(reinterpret_cast<const char*>(values), sizeof(values));
        }
        // Connections follow all the nodes, so both ends exist by then. The loop starts at 2
        // because node 1 has no predecessor; its first line is "CA 1 o 2 f0".
        for (int i = 2; i <= kNodes; ++i)
            made.text += "CA " + std::to_string(i - 1) + " o " + std::to_string(i) + " f0\n";
        return made;
    }();
    return scene;
}

// Counts processor time of the calling thread only: work done on another thread, or time spent
// waiting, does not show. Only the difference of two readings has a meaning.
double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The values the script holds, ready for the engine's calls.
struct SceneValues
{
    // Indexed from 0 while node ids start at 1, so node i is found at i - 1; labels follow the
    // same rule.
    std::vector<std::string> names;
    std::vector<std::string> labels;
    // Two entries per node, f0 then f1: node 3 has its values at indexes 4 and 5.
    std::vector<float> floats;
};

// Prepared once ahead of the timed part, so that formatting the strings is not charged to building
// the scene.
const SceneValues& sceneValues()
{
    static const SceneValues values = []
    {
        SceneValues made;
        for (int i = 1; i <= kNodes; ++i)
        {
            made.names.push_back("node" + std::to_string(i));
            made.labels.push_back("label " + std::to_string(i));
            made.floats.push_back(static_cast<float>(i) * 0.5f);
            made.floats.push_back(static_cast<float>(i) * 0.25f);
        }
        return made;
    }();
    return values;
}

// What the script's lines do, through the engine's calls.
void buildScene(mivoNodeContainer& container, mivoPreviewPipeline& pipeline)
{
    const SceneValues& values = sceneValues();
    // The same two times as the script's setConfig lines; keep them equal so that both sides do
    // the same work.
    container.setStartTime(0);
    container.setEndTime(60000);
    mivoStatus status;
    for (int i = 1; i <= kNodes; ++i)
    {
        // Ids are given explicitly, as in the script, because the connection loop below finds the
        // nodes by id.
        mivoDependencyNode* node = createNode(&container, "benchNode", values.names[i - 1], i, -1, pipeline);
        for (int k = 0; k < 2; ++k)
        {
            const mivoAttributeHandle value = node->findAttribute(k ? "f1" : "f0");
            value.setFloat(status, values.floats[2 * (i - 1) + k]);
            value.propagateDirty();
        }
        const mivoAttributeHandle count = node->findAttribute("n");
        count.setInt(status, i * 7);
        // The integer and the string are propagated once in each mode through the free function,
        // whereas the floats above go through the handle's own call.
        propagateDirty(count.attribute(), kMivoPlainPropagation);
        propagateDirty(count.attribute(), kMivoStructuralPropagation);
        const mivoAttributeHandle label = node->findAttribute("s");
        label.setString(status, values.labels[i - 1]);
        propagateDirty(label.attribute(), kMivoPlainPropagation);
        propagateDirty(label.attribute(), kMivoStructuralPropagation);
    }
    // A second pass, like the script's CA block: findById is dereferenced directly and relies on
    // the first loop having created every id.
    for (int i = 2; i <= kNodes; ++i)
    {
        const mivoAttributeHandle from = container.findById(i - 1)->findAttribute("o");
        from.connect(status, container.findById(i)->findAttribute("f0"));
    }
}

void BM_LoadScene(benchmark::State& state)
{
    // Created once and kept until the process ends, so the node type is registered a single time
    // even if the library calls this function again.
    static mivoBenchApp* app = []
    {
        auto* made = new mivoBenchApp;
        made->pipeline()->registerType(0x9F1100, "benchNode", &mivoBenchNode::creator);
        return made;
    }();
    const Scene& scene = generatedScene();
    // Called for its side effect: the first call builds the values here instead of inside the
    // first timed build.
    sceneValues();
    const size_t bytes = scene.text.size() + scene.binary.size();
    double parseSeconds = 0.0;
    // Loading and building in processor time, which the machine's other load
    // does not stretch.
    double loadCpuSeconds = 0.0;
    double readSeconds = 0.0;
    double buildSeconds = 0.0;
    // Filling the string with zeros touches its memory before the loop, so the timed copies do not
    // pay for the first access to its pages.
    std::string copy(bytes, '\0');
    for (auto _ : state)
    {
        mivoNodeContainer container;
        const double loadCpu = threadSeconds();
        const auto start = std::chrono::steady_clock::now();
        // A new cursor for every iteration, so that reading the floats starts at the beginning
        // again.
        mivoBinaryCursor cursor(scene.binary.data(), scene.binary.size());
        mivoAsciiScript script(scene.text, &cursor, &container);
        mivoStatus status;
        script.run(status);
        const auto parsed = std::chrono::steady_clock::now();
        loadCpuSeconds += threadSeconds() - loadCpu;
        // The "read" reference is a plain memory copy, text first and binary right behind it; no
        // disk is involved.
        std::memcpy(copy.data(), scene.text.data(), scene.text.size());
        std::memcpy(copy.data() + scene.text.size(), scene.binary.data(), scene.binary.size());
        // Keeps the compiler from dropping the copies, whose result is otherwise unused.
        benchmark::DoNotOptimize(copy.data());
        const auto read = std::chrono::steady_clock::now();
        parseSeconds += std::chrono::duration<double>(parsed - start).count();
        readSeconds += std::chrono::duration<double>(read - parsed).count();
        // Compares the number of nodes only; attribute values and connections are not checked.
        if (container.size() != static_cast<size_t>(kNodes))
            state.SkipWithError("scene did not load");

        mivoNodeContainer built;
        const double buildStart = threadSeconds();
        buildScene(built, *app->pipeline());
        buildSeconds += threadSeconds() - buildStart;
        if (built.size() != static_cast<size_t>(kNodes))
            state.SkipWithError("scene was not built");
        // Emptying both containers is kept out of the library's timer; the counters below use
        // their own clocks, which have already been read.
        state.PauseTiming();
        container.clear();
        built.clear();
        state.ResumeTiming();
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["script_MB_per_s"] = static_cast<double>(bytes) * iterations / parseSeconds / 1.0e6;
    state.counters["read_MB_per_s"] = static_cast<double>(bytes) * iterations / readSeconds / 1.0e6;
    // Both sums cover the same iterations and bytes, so neither needs dividing out.
    state.counters["parse_over_read"] = parseSeconds / readSeconds;
    state.counters["load_us_per_node"] = loadCpuSeconds / iterations / kNodes * 1e6;
    state.counters["build_us_per_node"] = buildSeconds / iterations / kNodes * 1e6;
    // If loading takes 3 s and building 2 s, this gives 0.5; a negative value would mean loading
    // was faster than building.
    state.counters["parse_adds"] = (loadCpuSeconds - buildSeconds) / buildSeconds;
    // The library divides these bytes by its own timer, which also covers the copy and the build,
    // so its rate is not the same figure as script_MB_per_s.
    state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
}
BENCHMARK(BM_LoadScene)->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace

BENCHMARK_MAIN();
