// One picture of the tree texture: the production's plant (the node's
// default parameters, grown for 20 s) stepped by one frame of 1/30 s and
// drawn into its 1024 x 1024 target, against clearing a target of the same
// size in the same run. Needs a display (xvfb-run or tools/with-display.sh).
#include "bench/mivoBenchDisplay.h"
#include "graph/mivoNodeContainer.h"
#include "graph/mivoShaderAuthor.h"
#include "nodes/textures/mivo2DTreeTextureNode.h"
#include "render/mivoRenderTargetSet.h"
#include "render/mivoTextureHolder.h"
#include "render/opengl/mivoOpenGLRenderer.h"

#include <benchmark/benchmark.h>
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
