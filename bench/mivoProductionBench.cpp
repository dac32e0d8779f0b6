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
// Needs a display (tools/with-display.sh).
#include "app/mivoBaseApp.h"
#include "app/mivoPreviewPipeline.h"
#include "app/mivoWin32Window.h"
#include "app/mivoWinMain.h"
#include "graph/mivoNodeContainer.h"
#include "platform/mivoPlatformEvent.h"
#include "platform/mivoPlatformMessageBox.h"
#include "platform/mivoPlatformSDLWindow.h"
#include "render/mivoPassLog.h"
#include "render/mivoRenderWindow.h"
#include "render/opengl/mivoOpenGLRenderer.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace
{
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
// Set in the child that measures on the no-op driver: where it writes its figures.
constexpr const char* kChildVariable = "MIVO_PRODUCTION_BENCH_OUTPUT";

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
class BoxReader : public mivoPlatformMessageBox
{
public:
    void show(const mivoPlatformSDLWindow*, const std::string&, const std::string&) override {}
};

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
// The frame being recorded, and the passes of each scene's recorded frame.
mivoPassLog* s_recorder = nullptr;
std::map<std::string, size_t> s_scenePasses;
constexpr int kRecordedFrame = 3;

void timePresent(mivoWin32Window& window)
{
    const Clock::time_point now = Clock::now();
    mivoBaseApp* app = mivoBaseApp::instance();
    const mivoNodeContainer* scene = app && app->pipeline() ? app->pipeline()->currentScene() : nullptr;
    const bool recorded = s_recorder && mivoPassLog::active() == s_recorder;
    if (recorded)
    {
        s_recorder->endFrame(std::string());
        s_recorder->stop();
        if (scene && !s_scenePasses.count(scene->sceneName()))
            s_scenePasses[scene->sceneName()] = s_recorder->lastFramePasses().size();
    }
    if (!window.loading() && scene && s_presented && !recorded)
    {
        SceneTime& time = s_scenes[scene->sceneName()];
        ++time.frames;
        time.seconds += std::chrono::duration<double>(now - s_lastPresent).count();
        if (time.frames == kRecordedFrame - 1 && s_recorder && !s_scenePasses.count(scene->sceneName()))
        {
            s_recorder->discardFrame();
            s_recorder->start();
        }
    }
    s_lastPresent = Clock::now();
    s_presented = !window.loading();
}

// Plays the production once: the clear-and-swap rate, then each scene's.
struct Figures
{
    double clearSwapFps = 0.0;
    std::map<std::string, double> sceneFps;
    std::map<std::string, size_t> scenePasses;
};

Figures measure()
{
    Figures figures;
    figures.clearSwapFps = clearAndSwapFps();

    const fs::path folder =
        fs::temp_directory_path() / ("mivoProductionBench" + std::to_string(Clock::now().time_since_epoch().count()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::copy(MIVO_SAMPLE_PRODUCTION, folder, fs::copy_options::recursive);
    std::ofstream(folder / "mivo.ini") << "windowed 1 width " << kWidth << " height " << kHeight
                                       << " displayPanel 0 noMusic 1 benchmark 1 quality 1 loop 0"
                                          " scriptFileName script.pss\n";
    const fs::path previous = fs::current_path();
    fs::current_path(folder);
    BoxReader box;
    mivoPlatformSetMessageBox(&box);
    s_scenes.clear();
    s_scenePasses.clear();
    s_presented = false;
    mivoPassLog recorder;
    s_recorder = &recorder;
    mivoWin32Window::setPresentObserver(timePresent);
    WinMain();
    mivoWin32Window::setPresentObserver(nullptr);
    recorder.stop();
    s_recorder = nullptr;
    figures.scenePasses = s_scenePasses;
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
} // namespace

int main(int argc, char** argv)
{
    if (const char* output = std::getenv(kChildVariable))
    {
        write(measure(), output);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    const Figures software = measure();
    const Figures noop = measureOnNoopDriver(argv[0]);
    for (const auto& [scene, fps] : software.sceneFps)
    {
        const auto found = noop.sceneFps.find(scene);
        const double noopFps = found == noop.sceneFps.end() ? 0.0 : found->second;
        const auto counted = software.scenePasses.find(scene);
        const size_t passes = counted == software.scenePasses.end() ? 0 : counted->second;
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
                                     })
            ->Iterations(1);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
