// The sample production played by the player in benchmark mode at 1280 x 720,
// against a minimal program that only clears and swaps a window of the same
// size on the same OpenGL, in the same run. The engine's run reports its
// frames per second (fps), the minimal program's (clearSwapFps), their ratio
// (fpsRatio) and the share of each frame the engine itself takes
// (engineShare = 1 - fpsRatio). Needs a display (xvfb-run).
#include "app/mivoWinMain.h"
#include "platform/mivoPlatformMessageBox.h"

#include <GL/gl.h>
#include <SDL2/SDL.h>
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

// Frames per second of clearing and swapping a window for about two seconds,
// without waiting for the display.
double clearAndSwapFps()
{
    SDL_Init(SDL_INIT_VIDEO);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_Window* window =
        SDL_CreateWindow("clear and swap", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    if (!window)
        return 0.0;
    SDL_GLContext context = SDL_GL_CreateContext(window);
    SDL_GL_SetSwapInterval(0);
    int frames = 0;
    const Clock::time_point start = Clock::now();
    while (secondsSince(start) < 2.0)
    {
        SDL_Event event;
        while (SDL_PollEvent(&event))
        {
        }
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        SDL_GL_SwapWindow(window);
        ++frames;
    }
    const double fps = frames / secondsSince(start);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    return fps;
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
