// The cost of each post-processing effect pass at 1280 x 720 on this machine,
// next to a plain full-screen copy pass in the same run. Each benchmark draws
// the node's chain of four passes of its effect and the chain of four copy
// passes (each followed by the last stage), taking turns. Counters: chainMs
// and copyChainMs (the fastest draw of each) and ratio (chainMs /
// copyChainMs). The programs are authored from the production's templates
// (shaders/) as the production builder authors them. Needs a display
// (xvfb-run).
#include "app/mivoPreviewPipeline.h"
#include "bench/mivoBenchDisplay.h"
#include "graph/mivoNodeContainer.h"
#include "graph/mivoShaderAuthor.h"
#include "nodes/post/mivoPostProcessingNode.h"
#include "render/opengl/mivoOpenGLRenderer.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
constexpr int32_t kWidth = 1280;
constexpr int32_t kHeight = 720;
constexpr int32_t kPostId = 100;

using Clock = std::chrono::steady_clock;

struct Effect
{
    const char* name;
    const char* file;
    float x, y, z;
};

const Effect kEffects[] = {
    {"blit", "blit.cg", 0, 0, 0},
    {"bright pass", "brightPass.cg", 0.5f, 4, 0},
    {"tone mapping", "toneMapping.cg", 1.5f, 0, 0},
    {"radial blur", "radialBlur.cg", 1, 0.05f, 0},
    {"horizontal gaussian", "gaussianBlur.cg", 2, 1, 0},
    {"vertical gaussian", "gaussianBlur.cg", 2, 1, 0},
    {"3x3 square gaussian", "gaussianBlur.cg", 0.002f, 0.3f, 0.111f},
    {"waves", "distortionWaves.cg", 0.01f, 20, 0},
    {"twirl", "distortionTwirl.cg", 1, 0.5f, 0},
    {"ripples", "distortionRipples.cg", 0.01f, 40, 0},
    {"grayscale", "grayscale.cg", 0, 0, 0},
    {"3x3 sobel", "sobelFilter.cg", kWidth, kHeight, 1},
    {"5x5 sobel", "sobelFilter.cg", kWidth, kHeight, 1},
};

// A template of the production, its "@{efp}" read as element 0 of "efp",
// which every effect of the benchmark's chains reads.
std::string templateText(const std::string& file)
{
    std::string result = mivoBenchReadText(fs::path(MIVO_SHADER_TEMPLATES_DIR) / file);
    for (size_t at = result.find("@{efp}"); at != std::string::npos; at = result.find("@{efp}", at))
        result.replace(at, 6, "@{efp[0]}");
    return result;
}

// One window, renderer, scene and post-processing node for the whole run.
struct Stage
{
    mivoBenchDisplay display;
    mivoOfflineApp& app = display.app();
    mivoOpenGLRenderer* renderer = nullptr;
    mivoNodeContainer scene;
    mivoPostProcessingNode* post = nullptr;
    // One author for the run: programs that differ never share a number.
    mivoShaderAuthor author{1};
    bool ready = false;

    bool open()
    {
        if (!display.open("post-processing chain", kWidth, kHeight))
            return false;
        renderer = display.renderer();
        mivoStatus status;
        app.pipeline()->registerEngineNodeTypes();
        app.pipeline()->setCurrentScene(&scene);
        mivoDependencyNode* color = app.window()->findOrCreateRenderTexture("mivoDefaultColorTexture");
        mivoDependencyNode* input = createNode(&scene, "mivo2DRenderableTexture", "input", 1, -1, *app.pipeline());
        if (!color || !input)
            return false;
        for (mivoDependencyNode* texture : {color, input})
            for (const auto& [name, value] : {std::pair{"texw", kWidth}, std::pair{"texh", kHeight}})
            {
                texture->findAttribute(name).setInt(status, value);
                texture->findAttribute(name).propagateDirty();
            }
        post = new mivoPostProcessingNode("pp", &scene);
        post->setId(kPostId);
        scene.add(post);
        input->findAttribute("os").connect(status, post->findAttribute("st"));
        ready = status.ok();
        return ready;
    }

    ~Stage()
    {
        app.pipeline()->setCurrentScene(nullptr);
        scene.clear();
    }

    void setChain(const std::vector<std::string>& names, const Effect& effect)
    {
        mivoStatus status;
        const mivoAttributeHandle eft = post->findAttribute("eft");
        for (int i = 0; i < eft.numElements(); ++i)
            eft.elementAt(i).setString(status, "none");
        for (size_t i = 0; i < names.size(); ++i)
            eft.elementByIndex(static_cast<int>(i)).setString(status, names[i]);
        eft.propagateDirty();
        const mivoAttributeHandle parameters = post->findAttribute("efp").elementByIndex(0);
        const float values[3] = {effect.x, effect.y, effect.z};
        for (int i = 0; i < 3; ++i)
            parameters.child(i).setFloat(status, values[i]);
        post->findAttribute("efp").propagateDirty();
        // The shader cache of the node "pp" in an unnamed scene, authored
        // for this chain; the first draw rebuilds the chain and compiles it.
        post->findAttribute("cea").evaluate(status);
        std::string error;
        if (author
                .author(post, "", mivoPostProcessingNode::kLastStageShaderName,
                        templateText("postProcessingLastStage.cg"), error)
                .failed() ||
            author.author(post, "", effect.file, templateText(effect.file), error).failed() ||
            !author.writeFiles("mivo"))
            std::fprintf(stderr, "mivoPostChainBench: cannot author %s: %s\n", effect.file, error.c_str());
        eft.propagateDirty();
        draw();
    }

    // One draw of the chain, waited for by reading a pixel back.
    void draw()
    {
        post->drawLocator(nullptr);
        mivoStatus status;
        uint8_t pixel[16] = {};
        renderer->readPixels(status, 0, 0, 1, 1, pixel, sizeof pixel, false);
        renderer->purgeUnusedResources();
    }

    // Seconds per draw of the current chain over `draws` draws.
    double timeDraws(int draws)
    {
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < draws; ++i)
            draw();
        return std::chrono::duration<double>(Clock::now() - start).count() / draws;
    }
};

Stage* g_stage = nullptr;

void BM_EffectPass(benchmark::State& state, const Effect* effect)
{
    Stage& stage = *g_stage;
    if (!stage.ready)
    {
        state.SkipWithError("no OpenGL window");
        return;
    }
    // Four passes a chain, so that the passes outweigh the last stage; the
    // two chains take turns, and each keeps its fastest draw, which the
    // machine's other work disturbs least.
    constexpr int kPasses = 4;
    constexpr int kDraws = 4;
    const std::vector<std::string> effects(kPasses, effect->name);
    const std::vector<std::string> copies(kPasses, "blit");
    double effectSeconds = 1e9;
    double copySeconds = 1e9;
    for (auto _ : state)
    {
        stage.setChain(effects, *effect);
        for (int i = 0; i < kDraws; ++i)
            effectSeconds = std::min(effectSeconds, stage.timeDraws(1));
        stage.setChain(copies, kEffects[0]);
        for (int i = 0; i < kDraws; ++i)
            copySeconds = std::min(copySeconds, stage.timeDraws(1));
    }
    state.counters["chainMs"] = effectSeconds * 1000.0;
    state.counters["copyChainMs"] = copySeconds * 1000.0;
    state.counters["ratio"] = effectSeconds / copySeconds;
}
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    {
        const mivoBenchScratchFolder folder("mivoPostChainBench");
        Stage stage;
        stage.open();
        g_stage = &stage;
        for (const Effect& effect : kEffects)
            benchmark::RegisterBenchmark(("EffectPass/" + std::string(effect.name)).c_str(), BM_EffectPass, &effect)
                ->Iterations(3)
                ->Unit(benchmark::kMillisecond);
        benchmark::RunSpecifiedBenchmarks();
        g_stage = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}
