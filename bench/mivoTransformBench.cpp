// What a transform node costs, in a scene of very many of them under one
// parent, as a scene script builds it ("CN transform <id> <name> -p 1").
//
// BM_TransformMemory/N: the heap a transform holds (malloc's bytes in use,
// the graph's pooled chunks included, after N transforms less before,
// over N), and what it is made of, counted on one transform of the scene:
//   bytesPerNode      the whole, loaded by the script
//   nodeBytes         the node made alone (object, attributes, their links
//                     and records), before it is placed
//   placeBytes        what placing it under its parent adds (its path, the
//                     "wm" and "pm" elements of the instance, its entries)
//   attributes        attribute objects of one transform (static and dynamic)
//   attributeBytes    their objects' sizes
//   links             its links: compound children, array elements, affects
//   linkBytes         their objects' sizes
//   nodeObjectBytes   sizeof(mivoTransformNode)
//   pathBytes         sizeof(mivoDagPath) and its children list
// BM_UnloadSiblings/N: unloading N transforms under one parent, newest first
// as a scene goes; "us_per_node" must stay flat from 10,000 to 200,000
// ("vs_10000" is its ratio to the time per node at 10,000 in this run).
// BM_NodeTypeMemory/<type>: every node type a script creates by name, 1,000
// nodes of it loaded by a script (DAG types under one parent, as above):
//   bytesPerNode      the heap one node holds
//   attributes        the attributes the scene counts for one node
//   estimate          what the scene's budget counts for one node
//                     (kSceneNodeBytes + attributes x kSceneAttributeBytes,
//                     graph/mivoLimits.h)
//   vs_estimate       bytesPerNode / estimate: at most 1 for every type, so
//                     that a scene refused at kMaxValueBytes of estimate
//                     never holds more than that
// BM_SceneEstimate: the largest vs_estimate of all types ("heaviest" is its
// row's number in the table) and the transforms a scene may hold.

#include "app/mivoNodeTypeTable.h"
#include "app/mivoOfflineApp.h"
#include "app/mivoPreviewPipeline.h"
#include "app/mivoWindow.h"
#include "graph/mivoAsciiScript.h"
#include "graph/mivoAttribute.h"
#include "graph/mivoAttributeLink.h"
#include "graph/mivoBinaryCursor.h"
#include "graph/mivoCompoundAttribute.h"
#include "graph/mivoDagPath.h"
#include "graph/mivoFloatAttribute.h"
#include "graph/mivoIntAttribute.h"
#include "graph/mivoLimits.h"
#include "graph/mivoMatrixAttribute.h"
#include "graph/mivoNodeContainer.h"
#include "graph/mivoTransformNode.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <limits>
#include <malloc.h>
#include <span>
#include <string>

namespace
{
class mivoBenchApp : public mivoOfflineApp
{
public:
    mivoBenchApp() { m_window = new mivoWindow; }
};

mivoBenchApp& benchApp()
{
    static mivoBenchApp* app = new mivoBenchApp;
    return *app;
}

// Bytes malloc has handed out and not taken back, large blocks included.
int64_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return int64_t(info.uordblks) + int64_t(info.hblkhd);
}

std::string siblingsScript(int count)
{
    std::string text = "CN transform 1 world -e\n";
    for (int id = 2; id <= count + 1; ++id)
        text += "CN transform " + std::to_string(id) + " t" + std::to_string(id) + " -p 1\n";
    return text;
}

// Scenes past the player's graph budget are measured too.
void loadScript(mivoNodeContainer& container, const std::string& text)
{
    container.setGraphBudget(std::numeric_limits<int64_t>::max());
    mivoBinaryCursor cursor(nullptr, 0);
    mivoAsciiScript script(text, &cursor, &container);
    mivoStatus status;
    script.run(status);
}

size_t attributeObjectBytes(const mivoAttribute* attribute)
{
    switch (attribute->kind())
    {
    case kMivoFloatAttribute:
        return sizeof(mivoFloatAttribute);
    case kMivoIntAttribute:
        return sizeof(mivoIntAttribute);
    case kMivoMatrixAttribute:
        return sizeof(mivoMatrixAttribute);
    case kMivoCompoundAttribute:
        return sizeof(mivoCompoundAttribute);
    default:
        return sizeof(mivoAttribute);
    }
}

void BM_TransformMemory(benchmark::State& state)
{
    mivoPreviewPipeline& pipeline = *benchApp().pipeline();
    const int count = static_cast<int>(state.range(0));
    const std::string text = siblingsScript(count);
    double bytesPerNode = 0.0;
    double nodeBytes = 0.0;
    double placeBytes = 0.0;
    for (auto _ : state)
    {
        mivoNodeContainer container;
        loadScript(container, "CN transform 1 world -e\n");
        // Made alone, then placed, a few thousand times, to see the parts.
        constexpr int kParts = 4000;
        std::vector<mivoDependencyNode*> made;
        const int64_t beforeMade = heapInUse();
        for (int i = 0; i < kParts; ++i)
            made.push_back(createNode(&container, "transform", "p" + std::to_string(i), 1000000 + i, -1, pipeline));
        const int64_t afterMade = heapInUse();
        mivoDagPath* root = container.findById(1)->dagPath();
        for (mivoDependencyNode* node : made)
        {
            mivoStatus status;
            static_cast<mivoDagNode*>(node)->addParent(status, root);
        }
        const int64_t afterPlaced = heapInUse();
        container.clear();
        nodeBytes = double(afterMade - beforeMade) / kParts;
        placeBytes = double(afterPlaced - afterMade) / kParts;

        // The scene as a script builds it.
        mivoNodeContainer scene;
        const int64_t before = heapInUse();
        loadScript(scene, text);
        bytesPerNode = double(heapInUse() - before) / count;
        if (scene.size() != size_t(count) + 1)
            state.SkipWithError("the scene did not load");

        // One transform's parts, counted.
        const mivoDependencyNode* one = scene.findById(2);
        double attributes = 0.0, attributeBytes = 0.0, links = 0.0, linkBytes = 0.0;
        for (const mivoAttributeList* list : {&one->staticAttributes(), &one->dynamicAttributes()})
            for (const mivoAttribute* attribute : *list)
            {
                if (attribute == nullptr)
                    continue;
                attributes += 1;
                attributeBytes += double(attributeObjectBytes(attribute));
                const double own = double(attribute->numChildren() + attribute->numElements()) +
                                   double(attribute->outgoingAffects() ? attribute->outgoingAffects()->size() : 0);
                links += own;
                linkBytes += own * double(sizeof(mivoAttributeLink));
                if (attribute->connections() != nullptr)
                    linkBytes += double(sizeof(mivoAttributeConnections));
            }
        state.counters["attributes"] = attributes;
        state.counters["attributeBytes"] = attributeBytes;
        state.counters["links"] = links;
        state.counters["linkBytes"] = linkBytes;
    }
    state.counters["bytesPerNode"] = bytesPerNode;
    state.counters["nodeBytes"] = nodeBytes;
    state.counters["placeBytes"] = placeBytes;
    state.counters["nodeObjectBytes"] = double(sizeof(mivoTransformNode));
    state.counters["pathBytes"] = double(sizeof(mivoDagPath) + sizeof(mivoDagPaths));
}
BENCHMARK(BM_TransformMemory)->Arg(50000)->Iterations(1)->Unit(benchmark::kMillisecond);

double g_perNodeAt10000 = 0.0;

void BM_UnloadSiblings(benchmark::State& state)
{
    benchApp();
    const int count = static_cast<int>(state.range(0));
    const std::string text = siblingsScript(count);
    double seconds = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        mivoNodeContainer scene;
        loadScript(scene, text);
        if (scene.size() != size_t(count) + 1)
            state.SkipWithError("the scene did not load");
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        scene.clear();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double perNode = seconds / double(state.iterations()) / count;
    if (count == 10000)
        g_perNodeAt10000 = perNode;
    state.counters["us_per_node"] = perNode * 1e6;
    if (g_perNodeAt10000 > 0.0)
        state.counters["vs_10000"] = perNode / g_perNodeAt10000;
}
BENCHMARK(BM_UnloadSiblings)->Arg(10000)->Arg(50000)->Arg(200000)->Iterations(1)->Unit(benchmark::kMillisecond);

struct TypeCost
{
    double vsEstimate = 0.0;
    int row = 0;
};
TypeCost g_heaviest;

void BM_NodeTypeMemory(benchmark::State& state, const char* typeName, int row)
{
    constexpr int kNodes = 1000;
    mivoPreviewPipeline& pipeline = *benchApp().pipeline();
    for (auto _ : state)
    {
        mivoNodeContainer scene;
        loadScript(scene, "CN transform 1 world -e\n");
        // A DAG type goes under the root, as a scene places it.
        bool dag = false;
        {
            mivoNodeContainer probe;
            const mivoDependencyNode* node = createNode(&probe, typeName, "probe", 1, -1, pipeline);
            if (node == nullptr)
            {
                state.SkipWithError("the type made no node");
                return;
            }
            dag = node->isOfType(kMivoDagNodeId);
        }
        std::string text;
        for (int id = 2; id <= kNodes + 1; ++id)
            text += std::string("CN ") + typeName + " " + std::to_string(id) + " n" + std::to_string(id) +
                    (dag ? " -p 1\n" : " -e\n");
        const int64_t estimateBefore = scene.graphBytes();
        const int64_t attributesBefore = scene.attributesMade();
        const int64_t before = heapInUse();
        loadScript(scene, text);
        const double bytes = double(heapInUse() - before) / kNodes;
        const double attributes = double(scene.attributesMade() - attributesBefore) / kNodes;
        const double estimate = double(scene.graphBytes() - estimateBefore) / kNodes;
        if (scene.size() != size_t(kNodes) + 1)
            state.SkipWithError("the scene did not load");
        state.counters["bytesPerNode"] = bytes;
        state.counters["attributes"] = attributes;
        state.counters["estimate"] = estimate;
        state.counters["vs_estimate"] = bytes / estimate;
        if (bytes / estimate > g_heaviest.vsEstimate)
            g_heaviest = {bytes / estimate, row};
    }
}

void BM_SceneEstimate(benchmark::State& state)
{
    mivoNodeContainer scene;
    loadScript(scene, "CN transform 1 world -e\n");
    int64_t transforms = 0;
    for (auto _ : state)
        transforms = mivoLimits::kMaxValueBytes / scene.graphBytes();
    state.counters["heaviest"] = double(g_heaviest.row);
    state.counters["vs_estimate"] = g_heaviest.vsEstimate;
    state.counters["transforms"] = double(transforms);
}
} // namespace

int main(int argc, char** argv)
{
    benchApp().pipeline()->registerEngineNodeTypes();
    int row = 0;
    for (const std::span<const mivoNodeTypeRow> rows : {builtinNodeTypeRows(), engineNodeTypeRows()})
        for (const mivoNodeTypeRow& type : rows)
        {
            if (type.isAbstract || type.creator == nullptr)
                continue;
            ++row;
            benchmark::RegisterBenchmark((std::string("BM_NodeTypeMemory/") + type.name).c_str(), BM_NodeTypeMemory,
                                         type.name, row)
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
        }
    benchmark::RegisterBenchmark("BM_SceneEstimate", BM_SceneEstimate)->Iterations(1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
