// The sample production played by the player in benchmark mode at 1280 x 720,
// against a minimal program that only clears and swaps a window of the same
// size on the same OpenGL, in the same run. The engine's run reports its
// frames per second (fps), the minimal program's (clearSwapFps), their ratio
// (fpsRatio) and the share of each frame the engine itself takes
// (engineShare = 1 - fpsRatio). Needs a display (xvfb-run).
#include "app/mivoWinMain.h"
#include "platform/mivoPlatformEvent.h"
#include "platform/mivoPlatformMessageBox.h"
#include "platform/mivoPlatformSDLWindow.h"
#include "render/mivoRenderWindow.h"
#include "render/opengl/mivoOpenGLRenderer.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace
{
constexpr int kWidth = 1280;
constexpr int kHeight = 720;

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

// Keeps the benchmark box's frame count instead of waiting for an answer.
class BoxReader : public mivoPlatformMessageBox
{
public:
    void show(const mivoPlatformSDLWindow*, const std::string& caption, const std::string& text) override
    {
        if (caption == "BENCHMARK INFO")
            frames = std::stoi(text);
    }
    int frames = 0;
};

void BM_SampleProduction(benchmark::State& state)
{
    const double baseline = clearAndSwapFps();

    const fs::path folder = fs::temp_directory_path() / "mivoProductionBench";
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
    double seconds = 0.0;
    for (auto _ : state)
    {
        const Clock::time_point start = Clock::now();
        WinMain();
        seconds = secondsSince(start);
        state.SetIterationTime(seconds);
    }
    mivoPlatformSetMessageBox(nullptr);
    fs::current_path(previous);
    fs::remove_all(folder);

    // The run includes loading; the frames are those of the whole run.
    const double fps = seconds > 0.0 ? box.frames / seconds : 0.0;
    state.counters["frames"] = box.frames;
    state.counters["fps"] = fps;
    state.counters["clearSwapFps"] = baseline;
    state.counters["fpsRatio"] = baseline > 0.0 ? fps / baseline : 0.0;
    state.counters["engineShare"] = baseline > 0.0 ? 1.0 - fps / baseline : 0.0;
}
BENCHMARK(BM_SampleProduction)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
} // namespace

BENCHMARK_MAIN();
