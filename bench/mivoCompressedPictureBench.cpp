// The lighthouse tower of the sample production, whose bump-mapped stone
// samples two pictures (its colour, `towerStoneTexture`, and its normals,
// `towerStoneBump`), played by the player at 1280 x 720 with both pictures
// replaced: as DXT1 blocks and as uncompressed RGBA8 texels, at 16 x 4096 and
// at 1024 x 1024, each in a child process of its own in the same run. The
// scene stands still at one time, so every frame shows the same picture.
// One row per picture, and per size the ratio of the DXT1 frame to the RGBA8
// one:
//   frameMs      the median time of a frame, from one presentation to the next
//   frames       the frames it is taken from (the first two are not timed)
//   ofRgba8      the frame over the RGBA8 frame of the same size
// Needs a display (tools/with-display.sh).
#include "app/mivoWin32Window.h"
#include "app/mivoWinMain.h"
#include "bench/mivoBenchProduction.h"
#include "core/mivoDigest.h"
#include "platform/mivoPlatformQuitSignal.h"
#include "tools/mivoToolDds.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
constexpr const char* kChildVariable = "MIVO_COMPRESSED_PICTURE_BENCH";
constexpr const char* kStonePicture = "textures/stone.png";
constexpr const char* kStoneNormals = "textures/stoneNormal.png";
// Frames shown before the timing starts (uploads, programs), then the frames
// timed: at most kTimedFrames, and no more once kTimedSeconds have passed.
constexpr int kUntimedFrames = 2;
constexpr int kTimedFrames = 5;
constexpr double kTimedSeconds = 30.0;

using Clock = std::chrono::steady_clock;

struct Variant
{
    const char* name;
    bool blocks;
    int width;
    int height;
    // The blocks carry their whole mip chain (the RGBA8 texels get theirs
    // built by the texture node, as any one-level picture of bytes does).
    bool chain = false;
};

const Variant kVariants[] = {
    {"DXT1/16x4096", true, 16, 4096},
    {"DXT1+chain/16x4096", true, 16, 4096, true},
    {"RGBA8/16x4096", false, 16, 4096},
    {"DXT1/1024x1024", true, 1024, 1024},
    {"DXT1+chain/1024x1024", true, 1024, 1024, true},
    {"RGBA8/1024x1024", false, 1024, 1024},
};

// An ashlar-like pattern: courses of blocks with mortar between them and a
// little grain; `normals` gives a normal map of the same blocks.
std::vector<uint8_t> stoneTexels(int width, int height, bool normals)
{
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const int course = y / 32;
            const bool mortarRow = y % 32 < 3;
            const bool mortarColumn = (x + (course % 2) * 24) % 48 < 3;
            const uint32_t grain = (uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u) % 23;
            uint8_t* texel = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
            if (normals)
            {
                texel[0] = uint8_t(mortarColumn ? 60 : 128 + grain);
                texel[1] = uint8_t(mortarRow ? 60 : 128 + grain);
                texel[2] = 235;
            }
            else
            {
                const uint8_t shade = uint8_t(mortarRow || mortarColumn ? 90 : 170 + grain + (course * 37) % 40);
                texel[0] = shade;
                texel[1] = uint8_t(shade * 15 / 16);
                texel[2] = uint8_t(shade * 13 / 16);
            }
            texel[3] = 255;
        }
    return rgba;
}

uint16_t packRgb565(const uint8_t* texel)
{
    return uint16_t((texel[0] >> 3) << 11 | (texel[1] >> 2) << 5 | texel[2] >> 3);
}

// DXT1 blocks of the texels: each block's darkest and brightest texels as
// its two colours, every texel given the nearest of the four colours between
// them. A block past the picture's edge repeats its last column or row.
std::vector<uint8_t> dxt1Blocks(const std::vector<uint8_t>& rgba, int width, int height)
{
    std::vector<uint8_t> blocks;
    for (int by = 0; by < height; by += 4)
        for (int bx = 0; bx < width; bx += 4)
        {
            const auto texel = [&](int i)
            {
                const int x = std::min(bx + i % 4, width - 1);
                const int y = std::min(by + i / 4, height - 1);
                return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
            };
            const auto brightness = [](const uint8_t* t) { return int(t[0]) * 2 + int(t[1]) * 5 + int(t[2]); };
            int darkest = 0;
            int brightest = 0;
            for (int i = 1; i < 16; ++i)
            {
                if (brightness(texel(i)) < brightness(texel(darkest)))
                    darkest = i;
                if (brightness(texel(i)) > brightness(texel(brightest)))
                    brightest = i;
            }
            uint16_t bright = packRgb565(texel(brightest));
            uint16_t dark = packRgb565(texel(darkest));
            uint32_t indices = 0;
            if (bright == dark)
                dark = bright > 0 ? uint16_t(bright - 1) : 1; // four colours need the first to be larger
            if (bright < dark)
                std::swap(bright, dark);
            const int low = brightness(texel(darkest));
            const int range = std::max(brightness(texel(brightest)) - low, 1);
            for (int i = 0; i < 16; ++i)
            {
                // 0 the first colour, 1 the second, 2 and 3 between them.
                static const uint32_t kIndexOfStep[] = {1, 3, 2, 0};
                const int step = std::clamp((brightness(texel(i)) - low) * 3 + range / 2, 0, 3 * range) / range;
                indices |= kIndexOfStep[std::min(step, 3)] << (2 * i);
            }
            for (const uint32_t value : {uint32_t(bright), uint32_t(bright) >> 8, uint32_t(dark), uint32_t(dark) >> 8})
                blocks.push_back(uint8_t(value));
            for (int i = 0; i < 4; ++i)
                blocks.push_back(uint8_t(indices >> (8 * i)));
        }
    return blocks;
}

// The next mip level: each texel the average of two by two (a side of 1
// taken twice).
std::vector<uint8_t> halved(const std::vector<uint8_t>& rgba, int width, int height)
{
    const int w = std::max(width / 2, 1);
    const int h = std::max(height / 2, 1);
    std::vector<uint8_t> next(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c)
            {
                int sum = 0;
                for (const int dy : {0, 1})
                    for (const int dx : {0, 1})
                    {
                        const int sx = std::min(2 * x + dx, width - 1);
                        const int sy = std::min(2 * y + dy, height - 1);
                        sum += rgba[(size_t(sy) * size_t(width) + size_t(sx)) * 4 + size_t(c)];
                    }
                next[(size_t(y) * size_t(w) + size_t(x)) * 4 + size_t(c)] = uint8_t(sum / 4);
            }
    return next;
}

bool writePicture(const fs::path& folder, const char* picture, const Variant& variant, bool normals)
{
    const std::string path = (folder / "mivo" / "texturesWIN32" / md5DigestOfString(picture).toHexString()).string();
    std::vector<uint8_t> rgba = stoneTexels(variant.width, variant.height, normals);
    if (!variant.blocks)
        return mivoToolDds::write(path, rgba, variant.width, variant.height);
    std::vector<uint8_t> blocks;
    uint32_t levels = 0;
    for (int width = variant.width, height = variant.height;;
         width = std::max(width / 2, 1), height = std::max(height / 2, 1))
    {
        const std::vector<uint8_t> level = dxt1Blocks(rgba, width, height);
        blocks.insert(blocks.end(), level.begin(), level.end());
        ++levels;
        if (!variant.chain || (width == 1 && height == 1))
            break;
        rgba = halved(rgba, width, height);
    }
    return mivoToolDds::writeDxt1(path, blocks, variant.width, variant.height, levels);
}

// A copy of the production whose timeline holds the lighthouse alone, at a
// standing time, with the tower's pictures replaced.
fs::path productionFolder(const Variant& variant)
{
    const fs::path folder = mivoBenchProductionFolder("mivoCompressedPictureBench");
    std::ofstream(folder / "script.pss")
        << "init\nset timeLineAt 0\nset timeLineEnd 3600000\nset loop 0\n"
           "set requirements 2 vertexBufferObjects frameBufferObject\nend_init\n\nbegin\n"
           "loadScene \"mivo/lighthouse/lighthouse.pa\"\n"
           "playScene \"mivo/lighthouse/lighthouse.pa\" |world|lighthouseCam lighthouseCamShape 0 4000 3600000 0\n"
           "end\n";
    if (!writePicture(folder, kStonePicture, variant, false) || !writePicture(folder, kStoneNormals, variant, true))
        std::fprintf(stderr, "mivoCompressedPictureBench: cannot write the pictures\n");
    return folder;
}

std::vector<double> s_frameMs;
int s_shown = 0;
Clock::time_point s_lastPresent;
Clock::time_point s_timingStarted;
std::string s_output;

double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Times the frames; once enough are timed, writes the figures and asks the
// player to end.
void timePresent(mivoWin32Window& window)
{
    const Clock::time_point now = Clock::now();
    if (window.loading())
        return;
    if (++s_shown > kUntimedFrames)
        s_frameMs.push_back(std::chrono::duration<double, std::milli>(now - s_lastPresent).count());
    else if (s_shown == kUntimedFrames)
        s_timingStarted = now;
    s_lastPresent = now;
    const bool enough =
        int(s_frameMs.size()) >= kTimedFrames ||
        (!s_frameMs.empty() && std::chrono::duration<double>(now - s_timingStarted).count() > kTimedSeconds);
    if (!enough || s_output.empty())
        return;
    std::ofstream(s_output) << median(s_frameMs) << " " << s_frameMs.size() << "\n";
    s_output.clear();
    std::raise(SIGTERM);
}

void measureChild(const Variant& variant, const std::string& output)
{
    const fs::path folder = productionFolder(variant);
    const fs::path previous = fs::current_path();
    fs::current_path(folder);
    mivoBenchSilentMessageBox box;
    mivoPlatformSetMessageBox(&box);
    mivoPlatformWatchQuitSignals();
    s_output = output;
    mivoWin32Window::setPresentObserver(timePresent);
    WinMain();
    mivoWin32Window::setPresentObserver(nullptr);
    mivoPlatformStopWatchingQuitSignals();
    mivoPlatformSetMessageBox(nullptr);
    fs::current_path(previous);
    fs::remove_all(folder);
}

struct Figures
{
    double frameMs = 0.0;
    int frames = 0;
};

Figures measure(const char* program, const Variant& variant)
{
    const fs::path output = fs::temp_directory_path() /
                            ("mivoCompressedPictureBenchOut" + std::to_string(Clock::now().time_since_epoch().count()));
    const std::string command = std::string(kChildVariable) + "='" + variant.name + "=" + output.string() + "' '" +
                                program + "' > /dev/null 2>&1";
    static_cast<void>(std::system(command.c_str()));
    Figures figures;
    std::ifstream in(output);
    if (!(in >> figures.frameMs >> figures.frames))
        std::fprintf(stderr, "mivoCompressedPictureBench: %s gave no figures\n", variant.name);
    fs::remove(output);
    return figures;
}
} // namespace

int main(int argc, char** argv)
{
    if (const char* child = std::getenv(kChildVariable))
    {
        const std::string request = child;
        const size_t split = request.find('=');
        for (const Variant& variant : kVariants)
            if (request.substr(0, split) == variant.name)
                measureChild(variant, request.substr(split + 1));
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    std::vector<Figures> figures;
    for (const Variant& variant : kVariants)
        figures.push_back(measure(argv[0], variant));
    for (size_t i = 0; i < figures.size(); ++i)
    {
        const Variant& variant = kVariants[i];
        const Figures own = figures[i];
        // The RGBA8 picture of the same size.
        double rgba8Ms = 0.0;
        for (size_t j = 0; j < figures.size(); ++j)
            if (!kVariants[j].blocks && kVariants[j].width == variant.width && kVariants[j].height == variant.height)
                rgba8Ms = figures[j].frameMs;
        benchmark::RegisterBenchmark((std::string("BM_TowerPictures/") + variant.name).c_str(),
                                     [=](benchmark::State& state)
                                     {
                                         for (auto _ : state)
                                         {
                                         }
                                         state.counters["frameMs"] = own.frameMs;
                                         state.counters["frames"] = own.frames;
                                         state.counters["ofRgba8"] = rgba8Ms > 0.0 ? own.frameMs / rgba8Ms : 0.0;
                                     })
            ->Iterations(1);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
