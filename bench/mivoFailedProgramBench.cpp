// The production's title played by the player at 1280 x 720 in benchmark
// mode, unchanged and with one of its programs failing to compile (the
// fragment program of the glass that draws both title words), each run in
// a child process of its own, the two in turn, in the same run. A program
// that does not compile is compiled once: its frames cost no more than the
// unchanged title's (its two words are not drawn).
// Per row, the median of kRounds runs:
//   frames       the frames shown in the kTimedSeconds after the title's first two
//   ofUnchanged  frames over the unchanged title's frames of the same seconds
// Needs a display (tools/with-display.sh).
#include "bench/mivoBenchProduction.h"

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
constexpr const char* kChildVariable = "MIVO_FAILED_PROGRAM_BENCH";
constexpr int kUntimedFrames = 2;
constexpr double kTimedSeconds = 3.0;
constexpr int kRounds = 5;
constexpr const char* kProgram = "mivo/compiledShaders/94.fs";
constexpr const char* kProgramLine = "mivoValue2=saturate(dot(p0.xyz,normal));";

using Clock = std::chrono::steady_clock;

struct Variant
{
    std::string name;
    bool failing;
};

const std::vector<Variant>& variants()
{
    static const std::vector<Variant> list = {
        {"BM_TitleFrames/unchanged", false},
        {"BM_TitleFrames/oneProgramFailing", true},
    };
    return list;
}

// A copy of the production whose timeline plays the title alone, with the
// glass's program broken when the variant asks for it.
fs::path productionFolder(const Variant& variant)
{
    const fs::path folder = mivoBenchProductionFolder("mivoFailedProgramBench");
    std::ofstream(folder / "script.pss")
        << "init\nset timeLineAt 0\nset timeLineEnd 12000\nset loop 0\n"
           "set requirements 2 vertexBufferObjects frameBufferObject\nend_init\n\nbegin\n"
           "loadScene \"mivo/title/title.pa\"\n"
           "playScene \"mivo/title/title.pa\" |world|titleCam titleCamShape 0 0 12000 1\nend\n";
    if (variant.failing)
    {
        std::stringstream text;
        text << std::ifstream(folder / kProgram).rdbuf();
        std::string program = text.str();
        const size_t at = program.find(kProgramLine);
        if (at == std::string::npos)
            std::fprintf(stderr, "mivoFailedProgramBench: %s has changed\n", kProgram);
        else
            program.replace(at, std::string(kProgramLine).size(), "mivoValue2=undefinedThing;");
        std::ofstream(folder / kProgram, std::ios::binary) << program;
    }
    return folder;
}

int s_shown = 0;
int s_timed = 0;
Clock::time_point s_timingStarted;
std::string s_output;

// Counts the frames shown in the timed seconds, then writes the count and
// asks the player to end.
void countPresent(mivoWin32Window& window)
{
    if (window.loading() || s_output.empty())
        return;
    const Clock::time_point now = Clock::now();
    if (++s_shown == kUntimedFrames)
        s_timingStarted = now;
    if (s_shown <= kUntimedFrames)
        return;
    if (std::chrono::duration<double>(now - s_timingStarted).count() <= kTimedSeconds)
    {
        ++s_timed;
        return;
    }
    std::ofstream(s_output) << s_timed << "\n";
    s_output.clear();
    std::raise(SIGTERM);
}

void measureChild(const Variant& variant, const std::string& output)
{
    const fs::path folder = productionFolder(variant);
    s_output = output;
    mivoBenchPlayFolder(folder, countPresent);
}

int measure(const char* program, const Variant& variant)
{
    int frames = 0;
    if (!(std::istringstream(mivoBenchChildOutput(program, kChildVariable, variant.name)) >> frames))
        std::fprintf(stderr, "mivoFailedProgramBench: %s gave no figures\n", variant.name.c_str());
    return frames;
}

double median(std::vector<int> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}
} // namespace

int main(int argc, char** argv)
{
    if (mivoBenchServeChild(kChildVariable, variants(), measureChild))
        return 0;
    benchmark::Initialize(&argc, argv);
    const std::vector<Variant>& all = variants();
    // In turn, so that a change of the machine's load reaches every variant alike.
    std::vector<std::vector<int>> frames(all.size());
    for (int round = 0; round < kRounds; ++round)
        for (size_t i = 0; i < all.size(); ++i)
            frames[i].push_back(measure(argv[0], all[i]));
    const double unchanged = median(frames[0]);
    for (size_t i = 0; i < all.size(); ++i)
    {
        const double own = median(frames[i]);
        benchmark::RegisterBenchmark(all[i].name.c_str(),
                                     [=](benchmark::State& state)
                                     {
                                         for (auto _ : state)
                                         {
                                         }
                                         state.counters["frames"] = own;
                                         state.counters["ofUnchanged"] = unchanged > 0.0 ? own / unchanged : 0.0;
                                     })
            ->Iterations(1);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
