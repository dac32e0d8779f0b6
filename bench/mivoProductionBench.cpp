// The sample production played whole by the player in benchmark mode at
// 1280 x 720, scene by scene, against a minimal program that only clears and
// swaps a window of the same size on the same OpenGL, in the same run. Twice:
// on this machine's OpenGL (Mesa llvmpipe: the software-rendered frame), and
// again in a child process on Mesa's no-op driver (GALLIUM_NOOP=1, which
// discards the drawing), where what is left of a frame is the engine's own
// CPU work. One row per scene:
//   fps, clearSwapFps        frames per second of the scene and of clear-and-swap
//   noopFps, noopClearSwapFps the same on the no-op driver
//   engineMs                 the engine's own work a frame: 1/noopFps - 1/noopClearSwapFps
//   engineShare              engineMs over the software-rendered frame (1/fps)
//   passes                   the passes one frame of the scene asks of the renderer
//                            (targets cleared or drawn into, copies, the window),
//                            recorded on the scene's third frame, which is not timed
//   frameMs                  the scene's metered frame (below), pass by pass
// Before the rows, each scene's metered frame pass by pass: from the scene's
// third frame on, five frames (not timed) are recorded with glFinish after
// every pass and an occlusion query counting the fragments each pass drew,
// and each pass's median is shown: its time, its share of the frame, the
// fragments, the targets' size and format, the targets and the node that
// asked for it. One frame more is metered drawer by drawer: under a pass that
// several nodes draw into, its costliest drawers' shares of what was drawn
// (each drawer's figure includes a wait for the rasteriser, which inflates
// the small ones). The waits stall the rasteriser, so a metered frame takes
// somewhat longer than a timed one; read the shares.
// Then the start-up, measured in child processes that end after the first
// frame of the first scene: twice with a Mesa shader cache of their own,
// empty the first time (cold) and filled by it the second (warm); two such
// pairs, the quicker of each kind shown:
//   precompileSeconds        the scenes' precompiling, as the log's total
//   loadSeconds              the scenes' loading
//   firstFrameSeconds        from the start of the player to its first scene frame
// Needs a display (tools/with-display.sh).
#include "app/mivoBaseApp.h"
#include "app/mivoPreviewPipeline.h"
#include "app/mivoSceneSeam.h"
#include "app/mivoWin32Window.h"
#include "app/mivoWinMain.h"
#include "bench/mivoBenchProduction.h"
#include "graph/mivoNodeContainer.h"
#include "platform/mivoPlatformEvent.h"
#include "platform/mivoPlatformMessageBox.h"
#include "platform/mivoPlatformSDLWindow.h"
#include "render/mivoPassLog.h"
#include "render/mivoRenderWindow.h"
#include "render/opengl/mivoOpenGLPassMeter.h"
#include "render/opengl/mivoOpenGLRenderer.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// The window of mivoBenchProductionFolder's settings.
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
// Set in the child that measures on the no-op driver: where it writes its figures.
constexpr const char* kChildVariable = "MIVO_PRODUCTION_BENCH_OUTPUT";
// Set in a child that measures the start-up: where it writes its figures.
constexpr const char* kStartupVariable = "MIVO_PRODUCTION_BENCH_STARTUP";

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The window of the minimal program: the renderer's swap goes straight to
// the platform window.
class SwapWindow : public mivoRenderWindow
{
public:
    explicit SwapWindow(mivoPlatformSDLWindow& window) : m_window(window) { setSize(kWidth, kHeight); }
    void present() override { m_window.swapBuffers(); }

private:
    mivoPlatformSDLWindow& m_window;
};

// Frames per second of clearing and swapping a window for about two seconds,
// without waiting for the display: the engine's window and renderer with
// nothing else per frame.
double clearAndSwapFps()
{
    mivoPlatformSDLWindow window;
    if (!window.open("clear and swap", kWidth, kHeight))
        return 0.0;
    window.show();
    SwapWindow target(window);
    mivoOpenGLRenderer renderer(&target, &window);
    mivoStatus status;
    renderer.initialize(status);
    if (status.failed())
        return 0.0;
    renderer.setSwapInterval(false);
    renderer.setClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    constexpr uint32_t kColorAndDepth = 3;
    int frames = 0;
    const Clock::time_point start = Clock::now();
    while (secondsSince(start) < 2.0)
    {
        mivoPlatformEvent event;
        while (mivoPlatformPollEvent(event))
        {
        }
        renderer.clear(kColorAndDepth);
        renderer.swapBuffers();
        ++frames;
    }
    return frames / secondsSince(start);
}

// Answers the benchmark box instead of waiting for a viewer.
// Frames and seconds of each scene: a frame's time runs from the previous
// frame's presentation to its own.
struct SceneTime
{
    int frames = 0;
    double seconds = 0.0;
};
std::map<std::string, SceneTime> s_scenes;
Clock::time_point s_lastPresent;
bool s_presented = false;
// The frames being recorded and metered, and the metered frames of each
// scene: kPassFrames frames pass by pass, then one drawer by drawer.
mivoPassLog* s_recorder = nullptr;
std::unique_ptr<mivoOpenGLPassMeter> s_meter;
std::map<std::string, std::vector<std::vector<mivoRecordedPass>>> s_meteredFrames;
constexpr int kRecordedFrame = 3;
constexpr size_t kPassFrames = 5;
constexpr size_t kMeteredFrames = kPassFrames + 1;

double frameMilliseconds(const std::vector<mivoRecordedPass>& passes)
{
    double total = 0.0;
    for (const mivoRecordedPass& pass : passes)
        total += pass.milliseconds;
    return total;
}

void timePresent(mivoWin32Window& window)
{
    const Clock::time_point now = Clock::now();
    mivoBaseApp* app = mivoBaseApp::instance();
    const mivoNodeContainer* scene = app && app->pipeline() ? app->pipeline()->currentScene() : nullptr;
    const bool recorded = s_recorder && mivoPassLog::active() == s_recorder;
    if (recorded)
    {
        s_recorder->endFrame(std::string());
        std::vector<std::vector<mivoRecordedPass>>* frames = scene ? &s_meteredFrames[scene->sceneName()] : nullptr;
        if (frames && frames->size() < kMeteredFrames)
            frames->push_back(s_recorder->lastFramePasses());
        if (!frames || frames->size() >= kMeteredFrames)
        {
            s_recorder->stop();
            s_recorder->setMeter(nullptr);
            s_meter.reset();
        }
        else if (frames->size() == kPassFrames)
            s_recorder->setMeter(s_meter.get(), true);
    }
    if (!window.loading() && scene && s_presented && !recorded)
    {
        SceneTime& time = s_scenes[scene->sceneName()];
        ++time.frames;
        time.seconds += std::chrono::duration<double>(now - s_lastPresent).count();
        if (time.frames == kRecordedFrame - 1 && s_recorder && !s_meteredFrames.count(scene->sceneName()))
        {
            s_meter = std::make_unique<mivoOpenGLPassMeter>(window.platformWindow());
            s_recorder->setMeter(s_meter.get());
            s_recorder->discardFrame();
            s_recorder->start();
        }
    }
    s_lastPresent = Clock::now();
    s_presented = !window.loading();
}

// Passes of two frames that are the same pass by pass: the same asker and targets.
bool samePasses(const std::vector<mivoRecordedPass>& a, const std::vector<mivoRecordedPass>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].asker != b[i].asker || a[i].targetNames != b[i].targetNames || a[i].copy != b[i].copy)
            return false;
    return true;
}

template <typename Value> Value median(std::vector<Value> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A scene's frame as metered: when its pass-by-pass frames ran the same
// passes, each pass's median time and fragments; else the frame of median
// total. The drawers' figures come from the frame metered drawer by drawer,
// where it ran the same passes.
std::vector<mivoRecordedPass> meteredFrame(const std::vector<std::vector<mivoRecordedPass>>& frames)
{
    if (frames.empty())
        return {};
    const size_t passFrames = std::min(frames.size(), kPassFrames);
    std::vector<const std::vector<mivoRecordedPass>*> sorted;
    for (size_t f = 0; f < passFrames; ++f)
        sorted.push_back(&frames[f]);
    std::sort(sorted.begin(), sorted.end(),
              [](const auto* a, const auto* b) { return frameMilliseconds(*a) < frameMilliseconds(*b); });
    std::vector<mivoRecordedPass> frame = *sorted[sorted.size() / 2];
    const bool alike =
        std::all_of(sorted.begin(), sorted.end(), [&](const auto* other) { return samePasses(frame, *other); });
    for (size_t i = 0; alike && i < frame.size(); ++i)
    {
        std::vector<double> milliseconds;
        std::vector<uint64_t> fragments;
        for (const auto* other : sorted)
        {
            milliseconds.push_back((*other)[i].milliseconds);
            fragments.push_back((*other)[i].fragments);
        }
        frame[i].milliseconds = median(milliseconds);
        frame[i].fragments = median(fragments);
    }
    if (frames.size() > kPassFrames && samePasses(frame, frames[kPassFrames]))
        for (size_t i = 0; i < frame.size(); ++i)
        {
            frame[i].drawers = frames[kPassFrames][i].drawers;
            frame[i].drawerMilliseconds = frames[kPassFrames][i].drawerMilliseconds;
            frame[i].drawerFragments = frames[kPassFrames][i].drawerFragments;
        }
    return frame;
}

// Plays the production once: the clear-and-swap rate, then each scene's.
struct Figures
{
    double clearSwapFps = 0.0;
    std::map<std::string, double> sceneFps;
    std::map<std::string, std::vector<mivoRecordedPass>> scenePasses;
};

Figures measure()
{
    Figures figures;
    figures.clearSwapFps = clearAndSwapFps();

    const fs::path folder = mivoBenchProductionFolder("mivoProductionBench");
    const fs::path previous = fs::current_path();
    fs::current_path(folder);
    mivoBenchSilentMessageBox box;
    mivoPlatformSetMessageBox(&box);
    s_scenes.clear();
    s_meteredFrames.clear();
    s_presented = false;
    mivoPassLog recorder;
    s_recorder = &recorder;
    mivoWin32Window::setPresentObserver(timePresent);
    WinMain();
    mivoWin32Window::setPresentObserver(nullptr);
    recorder.stop();
    recorder.setMeter(nullptr);
    s_meter.reset();
    s_recorder = nullptr;
    for (const auto& [scene, frames] : s_meteredFrames)
        figures.scenePasses[scene] = meteredFrame(frames);
    mivoPlatformSetMessageBox(nullptr);
    fs::current_path(previous);
    fs::remove_all(folder);
    for (const auto& [scene, time] : s_scenes)
        if (time.seconds > 0.0)
            figures.sceneFps[scene] = time.frames / time.seconds;
    return figures;
}

void write(const Figures& figures, const fs::path& path)
{
    std::ofstream out(path);
    out << "clearSwap " << figures.clearSwapFps << "\n";
    for (const auto& [scene, fps] : figures.sceneFps)
        out << scene << " " << fps << "\n";
}

Figures read(const fs::path& path)
{
    Figures figures;
    std::ifstream in(path);
    std::string name;
    double fps = 0.0;
    while (in >> name >> fps)
    {
        if (name == "clearSwap")
            figures.clearSwapFps = fps;
        else
            figures.sceneFps[name] = fps;
    }
    return figures;
}

// The same measure in a child process on Mesa's no-op driver, without the
// driver's threaded context (the no-op driver crashes in buffer uploads
// through it; on one thread the figure is the engine's own work all the more).
Figures measureOnNoopDriver(const char* program)
{
    const fs::path output = fs::temp_directory_path() /
                            ("mivoProductionBenchNoop" + std::to_string(Clock::now().time_since_epoch().count()));
    const std::string command = std::string("GALLIUM_NOOP=1 GALLIUM_THREAD=0 ") + kChildVariable + "='" +
                                output.string() + "' '" + program + "' > /dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "the run on the no-op driver failed\n");
    Figures figures = read(output);
    fs::remove(output);
    return figures;
}

// The start-up of one player: the scenes' loading and precompiling, and the
// time to its first scene frame, after which it is asked to end.
struct Startup
{
    double precompileSeconds = 0.0;
    double loadSeconds = 0.0;
    double firstFrameSeconds = 0.0;
};
Clock::time_point s_started;
Startup s_startup;
bool s_firstFrame = false;

void endAtFirstFrame(mivoWin32Window& window)
{
    mivoBaseApp* app = mivoBaseApp::instance();
    mivoPreviewPipeline* pipeline = app ? app->pipeline() : nullptr;
    if (s_firstFrame || window.loading() || !pipeline || !pipeline->currentScene())
        return;
    s_firstFrame = true;
    s_startup.firstFrameSeconds = secondsSince(s_started);
    const mivoSceneSeam& scenes = mivoSceneSeam::instance();
    for (const mivoNodeContainer* scene : pipeline->scenes())
    {
        s_startup.precompileSeconds += scenes.precompilingTime(scene) / 1000.0;
        s_startup.loadSeconds += scenes.loadingTime(scene) / 1000.0;
    }
    std::raise(SIGTERM);
}

void measureStartup(const fs::path& output)
{
    const fs::path folder = mivoBenchProductionFolder("mivoProductionBenchStartup");
    s_started = Clock::now();
    mivoBenchPlayFolder(folder, endAtFirstFrame);
    if (s_firstFrame)
        std::ofstream(output) << s_startup.precompileSeconds << " " << s_startup.loadSeconds << " "
                              << s_startup.firstFrameSeconds << "\n";
}

// One start of the player in a child process whose Mesa shader cache is the
// folder given; false when it gave no figures.
bool startOnce(const char* program, const fs::path& cache, Startup& startup)
{
    const fs::path output = fs::temp_directory_path() /
                            ("mivoProductionBenchStartup" + std::to_string(Clock::now().time_since_epoch().count()));
    const std::string command = std::string("env -u MESA_SHADER_CACHE_DISABLE -u MESA_GLSL_CACHE_DISABLE "
                                            "MESA_SHADER_CACHE_DIR='") +
                                cache.string() + "' " + kStartupVariable + "='" + output.string() + "' '" + program +
                                "' > /dev/null 2>&1";
    static_cast<void>(std::system(command.c_str()));
    std::ifstream in(output);
    const bool read =
        static_cast<bool>(in >> startup.precompileSeconds >> startup.loadSeconds >> startup.firstFrameSeconds);
    fs::remove(output);
    if (!read)
        std::fprintf(stderr, "a start of the player gave no figures\n");
    return read;
}

// Cold and warm starts: pairs of starts on a fresh shader cache each; the
// quicker figure of each kind.
void measureStartups(const char* program, Startup& cold, Startup& warm)
{
    constexpr int kPairs = 2;
    const auto keepQuicker = [](Startup& best, const Startup& next, bool first)
    {
        if (first || next.precompileSeconds < best.precompileSeconds)
            best.precompileSeconds = next.precompileSeconds;
        if (first || next.loadSeconds < best.loadSeconds)
            best.loadSeconds = next.loadSeconds;
        if (first || next.firstFrameSeconds < best.firstFrameSeconds)
            best.firstFrameSeconds = next.firstFrameSeconds;
    };
    bool firstCold = true;
    bool firstWarm = true;
    for (int pair = 0; pair < kPairs; ++pair)
    {
        const fs::path cache = fs::temp_directory_path() / ("mivoProductionBenchShaderCache" +
                                                            std::to_string(Clock::now().time_since_epoch().count()));
        fs::create_directories(cache);
        Startup startup;
        if (startOnce(program, cache, startup))
        {
            keepQuicker(cold, startup, firstCold);
            firstCold = false;
        }
        if (startOnce(program, cache, startup))
        {
            keepQuicker(warm, startup, firstWarm);
            firstWarm = false;
        }
        fs::remove_all(cache);
    }
}

// Each scene's metered frame, pass by pass, costliest first, with the
// costliest drawers of a pass several nodes draw into.
constexpr size_t kDrawersShown = 6;
void printPasses(const Figures& figures)
{
    for (const auto& [scene, passes] : figures.scenePasses)
    {
        const double total = frameMilliseconds(passes);
        std::printf("\n%s: %zu passes, %.1f ms metered\n", scene.c_str(), passes.size(), total);
        std::printf("  %9s %6s %10s  %-30s %-34s %s\n", "ms", "share", "fragments", "size and format", "targets",
                    "asked by");
        std::vector<const mivoRecordedPass*> order;
        for (const mivoRecordedPass& pass : passes)
            order.push_back(&pass);
        std::stable_sort(order.begin(), order.end(),
                         [](const auto* a, const auto* b) { return a->milliseconds > b->milliseconds; });
        for (const mivoRecordedPass* pass : order)
        {
            const std::string format = pass->targetFormat.empty()
                                           ? std::to_string(kWidth) + "x" + std::to_string(kHeight) + " window"
                                           : pass->targetFormat;
            const std::string targets = (pass->copy ? "copy into " : "") + pass->targetNames;
            std::printf("  %9.2f %5.1f%% %10llu  %-30s %-34s %s\n", pass->milliseconds,
                        total > 0.0 ? 100.0 * pass->milliseconds / total : 0.0,
                        static_cast<unsigned long long>(pass->fragments), format.c_str(), targets.c_str(),
                        pass->asker.c_str());
            // A pass many nodes draw into: its costliest drawers.
            if (pass->drawers.size() < 2)
                continue;
            std::vector<size_t> drawers;
            for (size_t d = 0; d < pass->drawers.size() && d < pass->drawerMilliseconds.size(); ++d)
                drawers.push_back(d);
            std::stable_sort(drawers.begin(), drawers.end(),
                             [&](size_t a, size_t b)
                             { return pass->drawerMilliseconds[a] > pass->drawerMilliseconds[b]; });
            double drawn = 0.0;
            for (const double milliseconds : pass->drawerMilliseconds)
                drawn += milliseconds;
            for (size_t k = 0; k < drawers.size() && k < kDrawersShown; ++k)
            {
                const size_t d = drawers[k];
                std::printf("  %9s %5.1f%% %10llu      of the pass drawn by %s\n", "",
                            drawn > 0.0 ? 100.0 * pass->drawerMilliseconds[d] / drawn : 0.0,
                            static_cast<unsigned long long>(pass->drawerFragments[d]), pass->drawers[d].c_str());
            }
        }
    }
    std::printf("\n");
}
} // namespace

int main(int argc, char** argv)
{
    if (const char* output = std::getenv(kChildVariable))
    {
        write(measure(), output);
        return 0;
    }
    if (const char* output = std::getenv(kStartupVariable))
    {
        measureStartup(output);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    const Figures software = measure();
    const Figures noop = measureOnNoopDriver(argv[0]);
    Startup cold;
    Startup warm;
    measureStartups(argv[0], cold, warm);
    printPasses(software);
    for (const auto& [scene, fps] : software.sceneFps)
    {
        const auto found = noop.sceneFps.find(scene);
        const double noopFps = found == noop.sceneFps.end() ? 0.0 : found->second;
        const auto metered = software.scenePasses.find(scene);
        const size_t passes = metered == software.scenePasses.end() ? 0 : metered->second.size();
        const double frameMs = metered == software.scenePasses.end() ? 0.0 : frameMilliseconds(metered->second);
        benchmark::RegisterBenchmark(("BM_Production/" + scene).c_str(),
                                     [=](benchmark::State& state)
                                     {
                                         for (auto _ : state)
                                         {
                                         }
                                         const double engineMs = noopFps > 0.0 && noop.clearSwapFps > 0.0
                                                                     ? 1000.0 / noopFps - 1000.0 / noop.clearSwapFps
                                                                     : 0.0;
                                         state.counters["fps"] = fps;
                                         state.counters["clearSwapFps"] = software.clearSwapFps;
                                         state.counters["noopFps"] = noopFps;
                                         state.counters["noopClearSwapFps"] = noop.clearSwapFps;
                                         state.counters["engineMs"] = engineMs;
                                         state.counters["engineShare"] = fps > 0.0 ? engineMs / (1000.0 / fps) : 0.0;
                                         state.counters["passes"] = static_cast<double>(passes);
                                         state.counters["frameMs"] = frameMs;
                                     })
            ->Iterations(1);
    }
    for (const auto& [name, startup] : {std::pair{"cold", cold}, std::pair{"warm", warm}})
        benchmark::RegisterBenchmark((std::string("BM_Startup/") + name).c_str(),
                                     [=](benchmark::State& state)
                                     {
                                         for (auto _ : state)
                                         {
                                         }
                                         state.counters["precompileSeconds"] = startup.precompileSeconds;
                                         state.counters["loadSeconds"] = startup.loadSeconds;
                                         state.counters["firstFrameSeconds"] = startup.firstFrameSeconds;
                                         state.counters["ofCold"] =
                                             cold.precompileSeconds > 0.0
                                                 ? startup.precompileSeconds / cold.precompileSeconds
                                                 : 0.0;
                                     })
            ->Iterations(1);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
