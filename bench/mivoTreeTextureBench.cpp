// One picture of the tree texture: the production's plant (the node's
// default parameters, grown for 20 s) stepped by one frame of 1/30 s and
// drawn into its 1024 x 1024 target, against clearing a target of the same
// size in the same run. Needs a display (xvfb-run or tools/with-display.sh).
#include "app/mivoOfflineApp.h"
#include "app/mivoWindow.h"
#include "graph/mivoNodeContainer.h"
#include "graph/mivoShaderAuthor.h"
#include "nodes/textures/mivo2DTreeTextureNode.h"
#include "platform/mivoPlatformSDLWindow.h"
#include "render/mivoRenderTargetSet.h"
#include "render/mivoTextureHolder.h"
#include "render/opengl/mivoOpenGLRenderer.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
class BenchWindow : public mivoWindow
{
public:
    void setRenderer(mivoRenderer* renderer) { m_renderer = renderer; }
};

class BenchApp : public mivoOfflineApp
{
public:
    BenchApp()
    {
        m_window = new BenchWindow;
        m_window->setLoading(false);
    }
    void setRenderer(mivoRenderer* renderer) { static_cast<BenchWindow*>(m_window)->setRenderer(renderer); }
};

void writeText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// A working folder with the tree's shader in the cache, authored from the
// production's template (shaders/2DTreeTexture.cg).
struct CacheFolder
{
    explicit CacheFolder(mivoDependencyNode* tree)
    {
        previous = fs::current_path();
        path = fs::temp_directory_path() / ("mivoTreeTextureBench" + std::to_string(getpid()));
        fs::create_directories(path);
        fs::current_path(path);
        std::ifstream in(fs::path(MIVO_SHADER_TEMPLATES_DIR) / "2DTreeTexture.cg", std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        mivoShaderAuthor author(1);
        std::string error;
        if (author.author(tree, "", "sp", text.str(), error).failed() || !author.writeFiles("mivo"))
            std::fprintf(stderr, "mivoTreeTextureBench: cannot author the tree's shader: %s\n", error.c_str());
    }
    ~CacheFolder()
    {
        fs::current_path(previous);
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    fs::path previous;
    fs::path path;
};

struct Drawing
{
    Drawing()
    {
        if (!window.open("tree texture", 64, 64))
            return;
        renderer = std::make_unique<mivoOpenGLRenderer>(app.window(), &window);
        mivoStatus status;
        renderer->initialize(status);
        if (status.failed())
        {
            renderer.reset();
            return;
        }
        app.setRenderer(renderer.get());
    }
    ~Drawing() { app.setRenderer(nullptr); }

    BenchApp app;
    mivoPlatformSDLWindow window;
    std::unique_ptr<mivoOpenGLRenderer> renderer;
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
