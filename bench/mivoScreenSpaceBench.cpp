// The cost of each screen-space effect node's draw at 1280 x 720 on this
// machine, next to one plain full-screen copy pass in the same run. Each
// benchmark draws the effect node (all its passes) and the copy, taking
// turns. Counters: effectMs and copyMs (the fastest draw of each) and ratio
// (effectMs / copyMs). The programs are the production's, authored from the
// templates under shaders/ as the production builder does. Needs a display
// (xvfb-run).
#include "app/mivoPreviewPipeline.h"
#include "bench/mivoBenchDisplay.h"
#include "core/mivoMatrix.h"
#include "graph/mivoNodeContainer.h"
#include "graph/mivoShaderAuthor.h"
#include "nodes/post/mivoScreenSpacePassNode.h"
#include "render/mivoShader.h"
#include "render/mivoShadingProgramContainer.h"
#include "render/mivoTextureHolder.h"
#include "render/opengl/mivoOpenGLRenderer.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// The window, both source textures and the viewport of each effect draw share this size, so the
// timings refer to one resolution.
constexpr int32_t kWidth = 1280;
constexpr int32_t kHeight = 720;

using Clock = std::chrono::steady_clock;

struct Effect
{
    const char* name;
    // Name handed to createNode; with "Node" appended it also becomes the node's name, as in
    // "mivoSSAONode".
    const char* type;
    // Whether the depth texture is connected to the node's "sdt" input; the colour texture is
    // connected to "st" in either case.
    bool depth;
};

// The position in this table is also the index into Stage::nodes and the argument of the
// registered benchmark. A new row is picked up by both loops without further changes, as long as
// its type is a mivoScreenSpacePassNode.
const Effect kEffects[] = {
    {"volumetric light", "mivoScreenSpaceVolumetricLight", true},
    {"ambient occlusion", "mivoSSAO", true},
    {"motion blur", "mivoMotionBlur", false},
    {"depth of field", "mivoDepthOfField", true},
    {"Kuwahara", "mivoKuwaharaFilter", false},
};

// The reference: one pass that copies "colorSampler" as it is.
const char* const kCopyTemplate = "@vertex\n"
                                  "@uniform float4x4 mivoModelViewProjection\n"
                                  "@input position 4 POSITION\n"
                                  "@input texCoord0 4 TEXCOORD0\n"
                                  "@output float4 outPosition POSITION\n"
                                  "@output float4 outTexCoord TEXCOORD0\n"
                                  "outPosition = mul(mivoModelViewProjection, position);\n"
                                  "outTexCoord = texCoord0;\n"
                                  "@fragment\n"
                                  "@input texCoord 4 TEXCOORD0\n"
                                  "@uniform sampler2D colorSampler\n"
                                  "@output float4 outColor COLOR\n"
                                  "outColor = tex2D(colorSampler, texCoord.xy);\n";

// One window, renderer and scene, with a node of every effect, for the whole run.
struct Stage
{
    mivoBenchDisplay display;
    // Bound to the display's application during construction, so display has to stay declared
    // above it.
    mivoOfflineApp& app = display.app();
    mivoOpenGLRenderer* renderer = nullptr;
    mivoNodeContainer scene;
    // Plain pointers to nodes created in the scene, in the order of kEffects; the stage does not
    // delete them itself, and they must not be used after scene.clear().
    std::vector<mivoScreenSpacePassNode*> nodes;
    // Owned by the stage and deleted in its destructor; it stays null when open() stops early,
    // which delete accepts.
    mivoShader* copy = nullptr;
    // Borrowed from the colour node's "os" output, so it is never deleted here.
    mivoTextureHolder* input = nullptr;
    mivoTextureHolder copyTarget;
    // Set only at the end of open(), so a failure at any step leaves it false and the benchmarks
    // skip themselves.
    bool ready = false;

    // Builds everything the draws need, in dependency order: window, node types, source textures,
    // effect nodes with their programs, then the copy shader. It stops at the first failure and
    // leaves what was already made to the destructor.
    bool open()
    {
        if (!display.open("screen-space effects", kWidth, kHeight))
            return false;
        renderer = display.renderer();
        mivoStatus status;
        // Has to come before the createNode calls, which ask for the nodes by type name.
        app.pipeline()->registerEngineNodeTypes();
        app.pipeline()->setCurrentScene(&scene);
        mivoDependencyNode* color = createNode(&scene, "mivo2DRenderableTexture", "frame", 1, -1, *app.pipeline());
        mivoDependencyNode* depth = createNode(&scene, "mivo2DRenderableTexture", "depth", 2, -1, *app.pipeline());
        if (!color || !depth)
            return false;
        for (mivoDependencyNode* texture : {color, depth})
            for (const auto& [name, value] : {std::pair{"texw", kWidth}, std::pair{"texh", kHeight}})
            {
                // Gives both source textures the frame's size, 1280 by 720, and marks what depends
                // on it as dirty.
                texture->findAttribute(name).setInt(status, value);
                texture->findAttribute(name).propagateDirty();
            }

        mivoShaderAuthor author(1);
        // Raised before use, so the effects get ids from 11 on, clear of the textures' 1 and 2.
        int32_t id = 10;
        for (const Effect& effect : kEffects)
        {
            // The cast gives null both when creation fails and when the type is not a screen-space
            // pass, so one check covers both cases.
            auto* node = dynamic_cast<mivoScreenSpacePassNode*>(
                createNode(&scene, effect.type, std::string(effect.type) + "Node", ++id, -1, *app.pipeline()));
            if (!node)
                return false;
            color->findAttribute("os").connect(status, node->findAttribute("st"));
            if (effect.depth)
                depth->findAttribute("os").connect(status, node->findAttribute("sdt"));
            std::string error;
            if (author
                    .author(
                        node, "", "sp",
                        mivoBenchReadText(fs::path(MIVO_SHADER_TEMPLATES) / fs::path(node->shaderFile()).filename()),
                        error)
                    .failed())
                return false;
            nodes.push_back(node);
        }
        std::string error;
        // Programs without an effect node of their own are authored with a null node. writeFiles
        // comes last in the condition, so nothing is written unless every program was authored.
        if (author
                .author(nullptr, "", "depthOfFieldDownSample",
                        mivoBenchReadText(fs::path(MIVO_SHADER_TEMPLATES) / "depthOfFieldDownSample.cg"), error)
                .failed() ||
            author.author(nullptr, "", "benchCopy", kCopyTemplate, error).failed() || !author.writeFiles("mivo/"))
            return false;
        copy = renderer->createShader(nullptr, "");
        // Must follow writeFiles, since this is the program authored just above under the name
        // "benchCopy".
        copy->load("shaders/benchCopy.cg", 1);
        copy->compile();
        input = color->findAttribute("os").texture();
        ready = input != nullptr && status.ok();
        return ready;
    }

    // The body runs before the members are destroyed, so the shader is deleted and the scene
    // emptied while the display and its renderer still exist. The pipeline lets go of the scene
    // first, so it does not keep one that is being cleared as current.
    ~Stage()
    {
        delete copy;
        app.pipeline()->setCurrentScene(nullptr);
        scene.clear();
    }

    // OpenGL may queue commands and return at once; reading a pixel back makes the caller wait for
    // them, so that the clock covers the drawing and not just its submission. Both kinds of draw
    // end here, so both carry this cost.
    void finish()
    {
        mivoStatus status;
        // Sixteen bytes hold one pixel of up to four 32-bit components.
        uint8_t pixel[16] = {};
        renderer->readPixels(status, 0, 0, 1, 1, pixel, sizeof pixel, false);
        renderer->purgeUnusedResources();
    }

    // One draw of the node, waited for by reading a pixel back.
    void drawEffect(mivoScreenSpacePassNode* node)
    {
        // The volumetric light keeps the viewport it finds: the frame's.
        renderer->setViewport(0, 0, kWidth, kHeight);
        renderer->applyRenderState();
        node->drawLocator(nullptr);
        finish();
    }

    // One full-screen pass copying the frame into a target of its size.
    void drawCopy()
    {
        mivoStatus status;
        // The target takes the size and format of the input and is made anew for each draw.
        // Creating and releasing it is therefore part of the measured copy time.
        copyTarget.createRenderTarget(status, input->width(), input->height(),
                                      static_cast<mivoTextureFormat>(input->textureFormat()),
                                      input->textureComponents(), "benchCopyTarget", false);
        renderer->pushRenderTargets();
        renderer->pushRenderState();
        renderer->setDepthFunction(-1);
        renderer->setRenderTargets(status, mivoRenderTargetSet(&copyTarget, nullptr, nullptr, nullptr));
        renderer->setViewport(0, 0, input->width(), input->height());
        // multOrtho multiplies onto the current matrix, so both start from identity. The result
        // maps 0 to -1 and 1 to 1 on each axis, which stretches a quad from 0 to 1 over the whole
        // viewport.
        renderer->setMatrix(mivoRenderer::kModelView, mivoMatrix::identity);
        renderer->setMatrix(mivoRenderer::kProjection, mivoMatrix::identity);
        renderer->multOrtho(mivoRenderer::kProjection, 0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 1.0f);
        // Set after the matrices above, because it hands their combined product to the vertex
        // program.
        copy->program(0, 0)->setStateMatrixParameter("mivoModelViewProjection", mivoRenderer::kModelViewProjection,
                                                     mivoShadingProgramContainer::kMatrixUnchanged);
        copy->program(1, 0)->setTextureParameter("colorSampler", input);
        float quad[32];
        mivoScreenSpacePassNode::unitQuad(quad);
        copy->bindPass(0);
        renderer->drawQuad(quad, 0x11);
        copy->unbindPass(0);
        // The pushed targets and state are restored before the wait, so the next effect draw does
        // not inherit the copy's settings.
        renderer->popRenderTargets();
        renderer->popRenderState();
        finish();
        copyTarget.releaseRenderTarget();
    }
};

// Lets the registered function reach the stage that lives in main; it is valid only while
// RunSpecifiedBenchmarks runs, and BM_Effect uses it without a null check.
Stage* g_stage = nullptr;

// Returns the shortest of the given number of draws, since interference from the machine can only
// lengthen one. With zero draws the starting value of 1e9 seconds comes back.
double fastest(int draws, const std::function<void()>& draw)
{
    double best = 1e9;
    for (int i = 0; i < draws; ++i)
    {
        const Clock::time_point start = Clock::now();
        draw();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

void BM_Effect(benchmark::State& state, size_t index)
{
    Stage& stage = *g_stage;
    // Checked before nodes is indexed, because after a failed open() that vector may be shorter
    // than the table.
    if (!stage.ready)
    {
        state.SkipWithError("no OpenGL window");
        return;
    }
    mivoScreenSpacePassNode* node = stage.nodes[index];
    // The first draw loads and compiles the node's programs.
    stage.drawEffect(node);
    double effectSeconds = 1e9;
    double copySeconds = 1e9;
    for (auto _ : state)
    {
        // Four effect draws, then four copies, in every iteration, so a slow change in machine
        // speed touches both. With three iterations each minimum is taken over twelve draws.
        effectSeconds = std::min(effectSeconds, fastest(4, [&] { stage.drawEffect(node); }));
        copySeconds = std::min(copySeconds, fastest(4, [&] { stage.drawCopy(); }));
    }
    state.counters["effectMs"] = effectSeconds * 1000.0;
    state.counters["copyMs"] = copySeconds * 1000.0;
    // An effect of 6 ms next to a copy of 0.5 ms gives 12: the effect costs as much as twelve
    // copies.
    state.counters["ratio"] = effectSeconds / copySeconds;
}
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    {
        // Declared before the stage, so it is destroyed after it and outlives the shaders written
        // and loaded during the run.
        const mivoBenchScratchFolder folder("mivoScreenSpaceBench");
        Stage stage;
        // The result is not needed here: a failure leaves ready false, and each benchmark then
        // reports itself as skipped.
        stage.open();
        g_stage = &stage;
        // Registration happens at run time, with the table index bound as the extra argument of
        // BM_Effect.
        for (size_t i = 0; i < std::size(kEffects); ++i)
            benchmark::RegisterBenchmark(("ScreenSpace/" + std::string(kEffects[i].name)).c_str(), BM_Effect, i)
                ->Iterations(3)
                ->Unit(benchmark::kMillisecond);
        benchmark::RunSpecifiedBenchmarks();
        // Cleared before the stage goes out of scope at the closing brace, so no dangling pointer
        // remains.
        g_stage = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}
