// One picture of the tree texture: the production's plant (the node's
// default parameters, grown for 20 s) stepped by one frame of 1/30 s and
// drawn into its 1024 x 1024 target, against clearing a target of the same
// size in the same run. And the picture that catches up with a jump of its
// time (a seek), against an ordinary picture in the same run. Needs a
// display (xvfb-run or tools/with-display.sh).
#include "bench/mivoBenchDisplay.h"
#include "graph/mivoNodeContainer.h"
#include "graph/mivoShaderAuthor.h"
#include "graph/mivoTransformNode.h"
#include "nodes/textures/mivo2DTreeTextureNode.h"
#include "render/mivoRenderTargetSet.h"
#include "render/mivoTextureHolder.h"
#include "render/opengl/mivoOpenGLRenderer.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace
{
// A working folder with the tree's shader in the cache, authored from the
// production's template (shaders/2DTreeTexture.cg).
struct CacheFolder
{
    explicit CacheFolder(mivoDependencyNode* tree) : folder("mivoTreeTextureBench")
    {
        const std::string text = mivoBenchReadText(fs::path(MIVO_SHADER_TEMPLATES_DIR) / "2DTreeTexture.cg");
        mivoShaderAuthor author(1);
        std::string error;
        if (author.author(tree, "", "sp", text, error).failed() || !author.writeFiles("mivo"))
            std::fprintf(stderr, "mivoTreeTextureBench: cannot author the tree's shader: %s\n", error.c_str());
    }
    mivoBenchScratchFolder folder;
};

// The display without its loading picture.
struct Drawing
{
    Drawing() : display(false)
    {
        if (display.open("tree texture", 64, 64))
            renderer = display.renderer();
    }

    mivoBenchDisplay display;
    mivoOpenGLRenderer* renderer = nullptr;
};

void setTime(mivoDependencyNode& tree, float seconds)
{
    mivoStatus status;
    const mivoAttributeHandle time = tree.findAttribute("itime");
    time.setFloat(status, seconds);
    time.propagateDirty();
}

void treePicture(benchmark::State& state)
{
    Drawing drawing;
    if (!drawing.renderer)
    {
        state.SkipWithError("no OpenGL window");
        return;
    }
    mivoNodeContainer scene;
    auto* tree = new mivo2DTreeTextureNode("tree", &scene);
    scene.add(tree);
    {
        CacheFolder cache(tree);
        float time = 20.0f;
        setTime(*tree, time);
        tree->findAttribute("os").texture();
        for (auto _ : state)
        {
            time += 1.0f / 30.0f;
            setTime(*tree, time);
            tree->findAttribute("os").texture();
            drawing.renderer->flush();
            drawing.renderer->purgeUnusedResources();
        }
    }
    scene.clear();
}
BENCHMARK(treePicture)->Unit(benchmark::kMicrosecond);

double treeSecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The picture after a jump of "itime" from 1 s to 1 s + range(1) seconds
// (10 min, 1 h), for a root of range(0) points: the default 200 and the
// most, 65536. The scene moves 64 transforms with its time, as a
// production's animation does, and "itime" follows the scene's time. With
// range(2) 1 "rootw" follows a transform's value: the parameters may then
// change with the time, and every step moves the scene's clock and reads
// them; otherwise they are read once. Reported: the catch-up's time
// ("catch_up_ms"), its steps, and its time over that of the ordinary picture
// after it, one frame of 1/30 s later ("vs_frame_picture").
void treeCatchUp(benchmark::State& state)
{
    Drawing drawing;
    if (!drawing.renderer)
    {
        state.SkipWithError("no OpenGL window");
        return;
    }
    const auto points = static_cast<int32_t>(state.range(0));
    const auto jump = static_cast<float>(state.range(1));
    double catchUpSeconds = 0.0, frameSeconds = 0.0;
    int32_t steps = 0;
    for (auto _ : state)
    {
        mivoNodeContainer scene;
        auto* tree = new mivo2DTreeTextureNode("tree", &scene);
        scene.add(tree);
        mivoStatus status;
        for (int i = 0; i < 64; ++i)
        {
            auto* moved = new mivoTransformNode("moved" + std::to_string(i), &scene);
            scene.add(moved);
            scene.addTimeDrivenAttribute(moved->findAttribute("tx"));
            if (i == 0 && state.range(2) != 0)
            {
                moved->findAttribute("ty").setFloat(status, 1.0f);
                moved->findAttribute("ty").connect(status, tree->findAttribute("rootw"));
            }
        }
        scene.addTimeDrivenAttribute(tree->findAttribute("itime"));
        tree->findAttribute("nseg").setInt(status, points);
        tree->findAttribute("nseg").propagateDirty();
        {
            CacheFolder cache(tree);
            scene.setTime(1.0f);
            tree->findAttribute("os").texture();
            auto start = std::chrono::steady_clock::now();
            scene.setTime(1.0f + jump);
            tree->findAttribute("os").texture();
            drawing.renderer->flush();
            catchUpSeconds += treeSecondsSince(start);
            steps = tree->simulation().stepCount();

            start = std::chrono::steady_clock::now();
            scene.setTime(1.0f + jump + 1.0f / 30.0f);
            tree->findAttribute("os").texture();
            drawing.renderer->flush();
            frameSeconds += treeSecondsSince(start);
            drawing.renderer->purgeUnusedResources();
        }
        scene.clear();
    }
    state.counters["catch_up_ms"] = 1000.0 * catchUpSeconds / double(state.iterations());
    state.counters["steps"] = steps;
    state.counters["vs_frame_picture"] = catchUpSeconds / frameSeconds;
}
BENCHMARK(treeCatchUp)
    ->ArgNames({"points", "seconds", "followTime"})
    ->ArgsProduct({{200, 65536}, {600, 3600}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// The reference: a target of the same size and format taken and cleared.
void clearPicture(benchmark::State& state)
{
    Drawing drawing;
    if (!drawing.renderer)
    {
        state.SkipWithError("no OpenGL window");
        return;
    }
    mivoRenderer& renderer = *drawing.renderer;
    mivoTextureHolder holder;
    for (auto _ : state)
    {
        mivoStatus status;
        holder.createRenderTarget(status, 1024, 1024, UNCOMPRESSED_BYTES, 4, "clear", false);
        renderer.pushRenderTargets();
        renderer.setRenderTargets(
            status, mivoRenderTargetSet(&holder, nullptr, nullptr, static_cast<mivoTextureHolder*>(nullptr)));
        renderer.setViewport(0, 0, 1024, 1024);
        renderer.applyRenderState();
        renderer.clear(1);
        renderer.popRenderTargets();
        renderer.flush();
        renderer.purgeUnusedResources();
    }
}
BENCHMARK(clearPicture)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
