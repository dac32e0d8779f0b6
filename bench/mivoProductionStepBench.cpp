// The sample production played by the player at 1280 x 720 on this
// machine's OpenGL (Mesa llvmpipe, the software renderer) with a clock that
// moves a fixed step of the timeline for every frame, so that the frames fall
// on chosen times whatever they cost; each row in a child process of its own.
// A frame's time runs from the previous frame's presentation to its own. The
// first frame of a span is drawn twice and timed the second time (the first
// draw of a scene after a jump pays for its first use).
//   BM_LighthouseSliver: timeline 44500 to 44700 ms, 1 ms apart, quality 0,
//     where the tower's edge-on face once cost seconds to minutes a frame.
//   BM_HeldLighthouse: the lighthouse held at its scene time 6292 ms (speed
//     0), ten frames, quality 0.
// Per row:
//   slowestMs    the slowest frame
//   slowestAt    the timeline time of that frame (ms)
//   medianMs     the median frame
//   frames       the frames timed
//   overOneSecond the frames that took over 1 s
//   busiestCpuMs the most processor time a frame took, the process's
//                (rasteriser threads included), which other work on a
//                shared machine does not stretch
// The five slowest frames and every frame over 1 s are printed before the
// rows, with their scene.
// Other spans: --from=MS --to=MS --step=MS --quality=Q (each optional, the
// defaults those of BM_LighthouseSliver) time that span of the whole
// production alone, e.g. the production 5 ms apart at quality 0 in pieces
// run side by side.
// Needs a display (tools/with-display.sh).
#include "app/mivoBaseApp.h"
#include "app/mivoEditorTimeLine.h"
#include "app/mivoPreviewPipeline.h"
#include "app/mivoShellClock.h"
#include "app/mivoWin32Window.h"
#include "bench/mivoBenchProduction.h"
#include "graph/mivoNodeContainer.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
constexpr const char* kChildVariable = "MIVO_PRODUCTION_STEP_BENCH";
constexpr double kSlowMs = 1000.0;
// The slowest frames printed (and every one over kSlowMs).
constexpr size_t kSlowestShown = 5;

using Clock = std::chrono::steady_clock;

struct Variant
{
    std::string name;
    int32_t from = 44500;
    int32_t to = 44700;
    int32_t step = 1;
    int quality = 0;
    // The lighthouse alone, standing at this scene time; -1 plays the production.
    int32_t heldSceneTime = -1;
};

std::vector<Variant> s_variants;

// A copy of the production to play: the whole timeline, or the lighthouse
// held at one scene time.
fs::path productionFolder(const Variant& variant)
{
    const fs::path folder = mivoBenchProductionFolder("mivoProductionStepBench");
    std::ofstream(folder / "mivo.ini") << "windowed 1 width 1280 height 720 displayPanel 0 noMusic 1 benchmark 1"
                                          " quality "
                                       << variant.quality << " loop 0 scriptFileName script.pss\n";
    if (variant.heldSceneTime >= 0)
        std::ofstream(folder / "script.pss")
            << "init\nset timeLineAt 0\nset timeLineEnd 3600000\nset loop 0\n"
               "set requirements 2 vertexBufferObjects frameBufferObject\nend_init\n\nbegin\n"
               "loadScene \"mivo/lighthouse/lighthouse.pa\"\n"
               "playScene \"mivo/lighthouse/lighthouse.pa\" |world|lighthouseCam lighthouseCamShape 0 "
            << variant.heldSceneTime << " 3600000 0\nend\n";
    return folder;
}

// The clock the timeline runs on: moved by hand between frames.
int32_t s_clock = 0;
int32_t steppedClock()
{
    return s_clock;
}

struct Frame
{
    int32_t at = 0;
    double ms = 0.0;
    // The processor time of the whole process (the driver's rasteriser
    // threads with the player's), which other work on the machine leaves as
    // it is where it stretches `ms`.
    double cpuMs = 0.0;
    std::string scene;
};

Variant s_running;
std::vector<Frame> s_frames;
std::string s_output;
bool s_warmedUp = false;
Clock::time_point s_lastPresent;
std::clock_t s_lastCpu = 0;

void writeFrames()
{
    std::ofstream out(s_output);
    for (const Frame& frame : s_frames)
        out << frame.at << " " << frame.ms << " " << frame.cpuMs << " " << (frame.scene.empty() ? "-" : frame.scene)
            << "\n";
    s_output.clear();
}

// Times each frame of the span and moves the clock to the next frame's time.
void stepPresent(mivoWin32Window& window)
{
    const Clock::time_point now = Clock::now();
    const std::clock_t cpu = std::clock();
    mivoBaseApp* app = mivoBaseApp::instance();
    mivoPreviewPipeline* pipeline = app ? app->pipeline() : nullptr;
    if (window.loading() || !pipeline || !pipeline->timeLine() || s_output.empty())
    {
        s_lastPresent = Clock::now();
        s_lastCpu = std::clock();
        return;
    }
    const int32_t shown = pipeline->timeLine()->timeLineAt;
    const bool inSpan = shown >= s_running.from;
    if (inSpan && s_warmedUp)
    {
        const mivoNodeContainer* scene = pipeline->currentScene();
        s_frames.push_back({shown, std::chrono::duration<double, std::milli>(now - s_lastPresent).count(),
                            1000.0 * double(cpu - s_lastCpu) / CLOCKS_PER_SEC,
                            scene ? scene->sceneName() : std::string()});
    }
    int32_t next = shown + s_running.step;
    if (!inSpan)
        next = s_running.from;
    else if (!s_warmedUp)
    {
        s_warmedUp = true;
        next = shown;
    }
    if (next > s_running.to)
    {
        writeFrames();
        std::raise(SIGTERM);
        return;
    }
    s_clock += next - shown;
    s_lastPresent = Clock::now();
    s_lastCpu = std::clock();
}

void measureChild(const Variant& variant, const std::string& output)
{
    s_running = variant;
    s_output = output;
    setShellClockSource(steppedClock);
    mivoBenchPlayFolder(productionFolder(variant), stepPresent);
    setShellClockSource(nullptr);
    // A span past the timeline's end ends with the run.
    if (!s_output.empty())
        writeFrames();
}

std::vector<Frame> measure(const char* program, const Variant& variant)
{
    std::vector<Frame> frames;
    std::istringstream in(mivoBenchChildOutput(program, kChildVariable, variant.name));
    Frame frame;
    while (in >> frame.at >> frame.ms >> frame.cpuMs >> frame.scene)
        frames.push_back(frame);
    if (frames.empty())
        std::fprintf(stderr, "mivoProductionStepBench: %s gave no frames\n", variant.name.c_str());
    return frames;
}

Variant spanVariant(int32_t from, int32_t to, int32_t step, int quality)
{
    Variant span;
    span.from = from;
    span.to = to;
    span.step = std::max(step, 1);
    span.quality = quality;
    span.name = "BM_Span/" + std::to_string(span.from) + "-" + std::to_string(span.to) + "/step" +
                std::to_string(span.step) + "/quality" + std::to_string(span.quality);
    return span;
}

// The variants: the two rows, the span the command line asks for, or in a
// child the span its request names.
void chooseVariants(int argc, char** argv)
{
    int32_t from = 44500;
    int32_t to = 44700;
    int32_t step = 1;
    int quality = 0;
    if (const char* request = std::getenv(kChildVariable);
        request && std::sscanf(request, "BM_Span/%d-%d/step%d/quality%d", &from, &to, &step, &quality) == 4)
    {
        s_variants.push_back(spanVariant(from, to, step, quality));
        return;
    }
    bool spanAsked = false;
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        const auto value = [&](const char* flag, auto& field)
        {
            const std::string prefix = std::string(flag) + "=";
            if (argument.rfind(prefix, 0) != 0)
                return;
            field = std::atoi(argument.c_str() + prefix.size());
            spanAsked = true;
        };
        value("--from", from);
        value("--to", to);
        value("--step", step);
        value("--quality", quality);
    }
    if (spanAsked)
    {
        s_variants.push_back(spanVariant(from, to, step, quality));
        return;
    }
    s_variants.push_back({"BM_LighthouseSliver"});
    s_variants.push_back({"BM_HeldLighthouse", 0, 9, 1, 0, 6292});
}
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    chooseVariants(argc, argv);
    if (mivoBenchServeChild(kChildVariable, s_variants, measureChild))
        return 0;
    std::vector<std::vector<Frame>> figures;
    for (const Variant& variant : s_variants)
        figures.push_back(measure(argv[0], variant));
    for (size_t i = 0; i < s_variants.size(); ++i)
    {
        const std::vector<Frame>& frames = figures[i];
        std::vector<double> times;
        for (const Frame& frame : frames)
            times.push_back(frame.ms);
        std::sort(times.begin(), times.end());
        const double medianMs = times.empty() ? 0.0 : times[times.size() / 2];
        Frame slowest;
        Frame busiest;
        int over = 0;
        for (const Frame& frame : frames)
        {
            if (frame.ms > slowest.ms)
                slowest = frame;
            if (frame.cpuMs > busiest.cpuMs)
                busiest = frame;
            over += frame.ms > kSlowMs ? 1 : 0;
        }
        // The slowest frames, slowest first.
        std::vector<Frame> order = frames;
        std::stable_sort(order.begin(), order.end(), [](const Frame& a, const Frame& b) { return a.ms > b.ms; });
        for (size_t k = 0; k < order.size() && (k < kSlowestShown || order[k].ms > kSlowMs); ++k)
            std::printf("%s: %.0f ms (%.0f ms of processor time) at %d ms (%s)\n", s_variants[i].name.c_str(),
                        order[k].ms, order[k].cpuMs, order[k].at, order[k].scene.c_str());
        std::printf("%s: slowest %.0f ms at %d ms (%s) of %zu frames, median %.0f ms; most processor time %.0f ms "
                    "at %d ms (%s)\n",
                    s_variants[i].name.c_str(), slowest.ms, slowest.at, slowest.scene.c_str(), frames.size(), medianMs,
                    busiest.cpuMs, busiest.at, busiest.scene.c_str());
        const double frameCount = double(frames.size());
        benchmark::RegisterBenchmark(s_variants[i].name.c_str(),
                                     [=](benchmark::State& state)
                                     {
                                         for (auto _ : state)
                                         {
                                         }
                                         state.counters["slowestMs"] = slowest.ms;
                                         state.counters["slowestAt"] = slowest.at;
                                         state.counters["medianMs"] = medianMs;
                                         state.counters["busiestCpuMs"] = busiest.cpuMs;
                                         state.counters["frames"] = frameCount;
                                         state.counters["overOneSecond"] = over;
                                     })
            ->Iterations(1);
    }
    std::fflush(stdout);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
