// Block-compressed pictures in the sample production, played by the player
// at 1280 x 720, each variant in a child process of its own in the same run.
// The scenes stand still at one time, so every frame shows the same picture.
//   BM_TowerPictures: the lighthouse tower, whose bump-mapped stone samples
//     two pictures (its colour, `towerStoneTexture`, and its normals,
//     `towerStoneBump`), both replaced by DXT1 blocks (of one level, and with
//     their chain) and by uncompressed RGBA8 texels, at 16 x 4096 and at
//     1024 x 1024; ofRgba8 is the frame over the RGBA8 frame of the same size.
//   BM_HarbourStone: the harbour as its first frame shows it, with the quay's
//     stone (`quayStoneTexture`, which the tunnel's stone shares) replaced by
//     DXT5 blocks of one level: at 16384 x 8192, whose decoded chain would
//     pass the picture budget, so that it keeps its blocks, and at the largest
//     size of the same shape that the budget takes decoded; ofDecoded is the
//     frame over the decoded one's.
// Per row:
//   frameMs      the median time of a frame, from one presentation to the next
//   frames       the frames it is taken from (the first two are not timed)
// Needs a display (tools/with-display.sh).
#include "app/mivoWin32Window.h"
#include "bench/mivoBenchProduction.h"
#include "core/mivoDigest.h"
#include "media/mivoImageLimits.h"
#include "render/opengl/mivoOpenGLDecodedUpload.h"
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

enum class Scene
{
    tower,
    harbour,
};

enum class Texels
{
    rgba8,
    dxt1,
    dxt5,
};

struct Variant
{
    std::string name;
    Scene scene;
    Texels texels;
    int width;
    int height;
    // The blocks carry their whole mip chain (the RGBA8 texels get theirs
    // built by the texture node, as any one-level picture of bytes does).
    bool chain = false;
    // The scene's frames are compared with this variant's: the tower's
    // RGBA8 pictures of the same size, the harbour's decoded stone.
    bool reference = false;
};

// The largest DXT5 picture of one level, twice as wide as high, whose
// decoded chain the picture budget takes.
void largestDecodedDxt5(int& width, int& height)
{
    for (height = 8192; height > 4; height -= 4)
    {
        width = 2 * height;
        const mivoImageShape shape{.width = uint32_t(width),
                                   .height = uint32_t(height),
                                   .depth = 1,
                                   .faces = 1,
                                   .format = COMPRESSED_DXT5,
                                   .components = 4,
                                   .mipChain = false};
        if (decodedUploadRefusal(shape, kMivoDecodedStripBytes).empty())
            return;
    }
}

const std::vector<Variant>& variants()
{
    static const std::vector<Variant> list = []
    {
        std::vector<Variant> all = {
            {"BM_TowerPictures/DXT1/16x4096", Scene::tower, Texels::dxt1, 16, 4096},
            {"BM_TowerPictures/DXT1+chain/16x4096", Scene::tower, Texels::dxt1, 16, 4096, true},
            {"BM_TowerPictures/RGBA8/16x4096", Scene::tower, Texels::rgba8, 16, 4096, false, true},
            {"BM_TowerPictures/DXT1/1024x1024", Scene::tower, Texels::dxt1, 1024, 1024},
            {"BM_TowerPictures/DXT1+chain/1024x1024", Scene::tower, Texels::dxt1, 1024, 1024, true},
            {"BM_TowerPictures/RGBA8/1024x1024", Scene::tower, Texels::rgba8, 1024, 1024, false, true},
            {"BM_HarbourStone/DXT5kept/16384x8192", Scene::harbour, Texels::dxt5, 16384, 8192},
        };
        int width = 0;
        int height = 0;
        largestDecodedDxt5(width, height);
        all.push_back({"BM_HarbourStone/DXT5decoded/" + std::to_string(width) + "x" + std::to_string(height),
                       Scene::harbour, Texels::dxt5, width, height, false, true});
        return all;
    }();
    return list;
}

// Texel (x, y) of an ashlar-like pattern, R, G, B, A: courses of blocks with
// mortar between them and a little grain; `normals` gives a normal map of the
// same blocks.
void stoneTexel(int x, int y, bool normals, uint8_t* texel)
{
    const int course = y / 32;
    const bool mortarRow = y % 32 < 3;
    const bool mortarColumn = (x + (course % 2) * 24) % 48 < 3;
    const uint32_t grain = (uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u) % 23;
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

std::vector<uint8_t> stoneTexels(int width, int height, bool normals)
{
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            stoneTexel(x, y, normals, &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]);
    return rgba;
}

uint16_t packRgb565(const uint8_t* texel)
{
    return uint16_t((texel[0] >> 3) << 11 | (texel[1] >> 2) << 5 | texel[2] >> 3);
}

using BlockTexels = uint8_t[16][4];

// The 8 bytes of a DXT1 colour block of 16 texels: their darkest and
// brightest as its two colours, every texel given the nearest of the four
// colours between them.
void appendColourBlock(std::vector<uint8_t>& blocks, const BlockTexels& texel)
{
    const auto brightness = [](const uint8_t* t) { return int(t[0]) * 2 + int(t[1]) * 5 + int(t[2]); };
    int darkest = 0;
    int brightest = 0;
    for (int i = 1; i < 16; ++i)
    {
        if (brightness(texel[i]) < brightness(texel[darkest]))
            darkest = i;
        if (brightness(texel[i]) > brightness(texel[brightest]))
            brightest = i;
    }
    uint16_t bright = packRgb565(texel[brightest]);
    uint16_t dark = packRgb565(texel[darkest]);
    uint32_t indices = 0;
    if (bright == dark)
        dark = bright > 0 ? uint16_t(bright - 1) : 1; // four colours need the first to be larger
    if (bright < dark)
        std::swap(bright, dark);
    const int low = brightness(texel[darkest]);
    const int range = std::max(brightness(texel[brightest]) - low, 1);
    for (int i = 0; i < 16; ++i)
    {
        // 0 the first colour, 1 the second, 2 and 3 between them.
        static const uint32_t kIndexOfStep[] = {1, 3, 2, 0};
        const int step = std::clamp((brightness(texel[i]) - low) * 3 + range / 2, 0, 3 * range) / range;
        indices |= kIndexOfStep[std::min(step, 3)] << (2 * i);
    }
    for (const uint32_t value : {uint32_t(bright), uint32_t(bright) >> 8, uint32_t(dark), uint32_t(dark) >> 8})
        blocks.push_back(uint8_t(value));
    for (int i = 0; i < 4; ++i)
        blocks.push_back(uint8_t(indices >> (8 * i)));
}

// DXT1 blocks of the texels. A block past the picture's edge repeats its
// last column or row.
std::vector<uint8_t> dxt1Blocks(const std::vector<uint8_t>& rgba, int width, int height)
{
    std::vector<uint8_t> blocks;
    BlockTexels texels;
    for (int by = 0; by < height; by += 4)
        for (int bx = 0; bx < width; bx += 4)
        {
            for (int i = 0; i < 16; ++i)
            {
                const int x = std::min(bx + i % 4, width - 1);
                const int y = std::min(by + i / 4, height - 1);
                std::copy_n(&rgba[(size_t(y) * size_t(width) + size_t(x)) * 4], 4, texels[i]);
            }
            appendColourBlock(blocks, texels);
        }
    return blocks;
}

// DXT5 blocks of the stone's colours, opaque, made block by block (the
// largest picture's texels would take 512 MiB).
std::vector<uint8_t> dxt5StoneBlocks(int width, int height)
{
    std::vector<uint8_t> blocks;
    blocks.reserve(size_t((width + 3) / 4) * size_t((height + 3) / 4) * 16);
    BlockTexels texels;
    for (int by = 0; by < height; by += 4)
        for (int bx = 0; bx < width; bx += 4)
        {
            for (int i = 0; i < 16; ++i)
                stoneTexel(std::min(bx + i % 4, width - 1), std::min(by + i / 4, height - 1), false, texels[i]);
            // Both alphas 255, every texel the first.
            blocks.insert(blocks.end(), {255, 255, 0, 0, 0, 0, 0, 0});
            appendColourBlock(blocks, texels);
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
    if (variant.texels == Texels::dxt5)
        return mivoToolDds::writeDxt5(path, dxt5StoneBlocks(variant.width, variant.height), variant.width,
                                      variant.height);
    std::vector<uint8_t> rgba = stoneTexels(variant.width, variant.height, normals);
    if (variant.texels == Texels::rgba8)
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

// A copy of the production whose timeline holds the variant's scene alone,
// at a standing time, with its pictures replaced.
fs::path productionFolder(const Variant& variant)
{
    const fs::path folder = mivoBenchProductionFolder("mivoCompressedPictureBench");
    const bool tower = variant.scene == Scene::tower;
    const std::string scene = tower ? "mivo/lighthouse/lighthouse.pa" : "mivo/harbour/harbour.pa";
    const std::string camera =
        tower ? "|world|lighthouseCam lighthouseCamShape 0 4000" : "|world|harbourCam harbourCamShape 0 0";
    std::ofstream(folder / "script.pss")
        << "init\nset timeLineAt 0\nset timeLineEnd 3600000\nset loop 0\n"
           "set requirements 2 vertexBufferObjects frameBufferObject\nend_init\n\nbegin\n"
           "loadScene \""
        << scene << "\"\nplayScene \"" << scene << "\" " << camera << " 3600000 0\nend\n";
    bool written = writePicture(folder, kStonePicture, variant, false);
    if (tower)
        written = written && writePicture(folder, kStoneNormals, variant, true);
    if (!written)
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
    s_output = output;
    mivoBenchPlayFolder(folder, timePresent);
}

struct Figures
{
    double frameMs = 0.0;
    int frames = 0;
};

Figures measure(const char* program, const Variant& variant)
{
    Figures figures;
    std::istringstream in(mivoBenchChildOutput(program, kChildVariable, variant.name));
    if (!(in >> figures.frameMs >> figures.frames))
        std::fprintf(stderr, "mivoCompressedPictureBench: %s gave no figures\n", variant.name.c_str());
    return figures;
}
} // namespace

int main(int argc, char** argv)
{
    if (mivoBenchServeChild(kChildVariable, variants(), measureChild))
        return 0;
    benchmark::Initialize(&argc, argv);
    const std::vector<Variant>& all = variants();
    std::vector<Figures> figures;
    for (const Variant& variant : all)
        figures.push_back(measure(argv[0], variant));
    for (size_t i = 0; i < figures.size(); ++i)
    {
        const Variant& variant = all[i];
        const Figures own = figures[i];
        const bool tower = variant.scene == Scene::tower;
        double referenceMs = 0.0;
        for (size_t j = 0; j < figures.size(); ++j)
        {
            const Variant& other = all[j];
            if (other.reference && other.scene == variant.scene &&
                (!tower || (other.width == variant.width && other.height == variant.height)))
                referenceMs = figures[j].frameMs;
        }
        const char* ratio = tower ? "ofRgba8" : "ofDecoded";
        benchmark::RegisterBenchmark(variant.name.c_str(),
                                     [=](benchmark::State& state)
                                     {
                                         for (auto _ : state)
                                         {
                                         }
                                         state.counters["frameMs"] = own.frameMs;
                                         state.counters["frames"] = own.frames;
                                         state.counters[ratio] = referenceMs > 0.0 ? own.frameMs / referenceMs : 0.0;
                                     })
            ->Iterations(1);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
