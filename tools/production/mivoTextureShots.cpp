// The production's pictures and the texture nodes that show them: stone on
// the quay and the lighthouse, wood, and a sky cube map the lamp glass and
// the marble door columns reflect. Every picture is made here,
// texel by texel, from integer hashes: the same bytes on every run.

#include "graph/mivoDependencyNode.h"
#include "tools/production/mivoProductionShots.h"
#include "tools/production/mivoSceneBuilder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace
{
using Color = std::array<float, 3>;

constexpr const char* kStonePicture = "textures/stone.png";
constexpr const char* kTextureWoodPicture = "textures/wood.png";
constexpr const char* kSkyPicture = "textures/skyCross.png";
constexpr const char* kNightSkyPicture = "textures/nightSky.dds";

// A value in [0, 1) for each integer lattice point.
float pictureHash(int32_t x, int32_t y, uint32_t seed)
{
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return static_cast<float>(h & 0xFFFFFFu) / 16777216.0f;
}

// Smooth value noise with a period of `period` lattice cells, so that the
// pictures tile.
float noise(float x, float y, int32_t period, uint32_t seed)
{
    const float fx = std::floor(x), fy = std::floor(y);
    const int32_t x0 = static_cast<int32_t>(fx), y0 = static_cast<int32_t>(fy);
    const auto wrap = [period](int32_t v) { return ((v % period) + period) % period; };
    float tx = x - fx, ty = y - fy;
    tx = tx * tx * (3.0f - 2.0f * tx);
    ty = ty * ty * (3.0f - 2.0f * ty);
    const float a = pictureHash(wrap(x0), wrap(y0), seed), b = pictureHash(wrap(x0 + 1), wrap(y0), seed);
    const float c = pictureHash(wrap(x0), wrap(y0 + 1), seed), d = pictureHash(wrap(x0 + 1), wrap(y0 + 1), seed);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

// Four octaves of noise over a tile of `size` texels.
float fractal(float x, float y, int32_t size, uint32_t seed)
{
    float sum = 0.0f, weight = 0.5f;
    int32_t cells = 4;
    for (int octave = 0; octave < 4; ++octave)
    {
        const float scale = static_cast<float>(cells) / static_cast<float>(size);
        sum += weight * noise(x * scale, y * scale, cells, seed + static_cast<uint32_t>(octave));
        weight *= 0.5f;
        cells *= 2;
    }
    return sum / 0.9375f;
}

uint8_t pictureByte(float value)
{
    return static_cast<uint8_t>(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}

void put(std::vector<uint8_t>& texels, const Color& color)
{
    for (float channel : color)
        texels.push_back(pictureByte(channel));
}

Color mix(const Color& a, const Color& b, float t)
{
    return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
}

// Ashlar: courses 32 texels high of blocks 64 wide, every other course
// shifted by half a block, in pale mortar.
std::vector<uint8_t> stonePicture(int32_t size)
{
    std::vector<uint8_t> texels;
    for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x)
        {
            const int32_t course = y / 32;
            const int32_t shifted = x + (course % 2) * 32;
            const int32_t block = (shifted / 64) % (size / 64);
            const bool mortar = y % 32 < 3 || shifted % 64 < 3;
            const float grain = fractal(static_cast<float>(x), static_cast<float>(y), size, 11u);
            const float tint = pictureHash(block, course, 5u);
            Color color = mix(Color{0.42f, 0.4f, 0.37f}, Color{0.62f, 0.58f, 0.5f}, tint);
            color = mix(color, Color{0.25f, 0.24f, 0.22f}, 0.5f * grain);
            if (mortar)
                color = mix(Color{0.78f, 0.75f, 0.68f}, color, 0.3f * grain);
            put(texels, color);
        }
    return texels;
}

// Planks 32 texels wide along x with their growth rings.
std::vector<uint8_t> woodPicture(int32_t size)
{
    std::vector<uint8_t> texels;
    for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x)
        {
            const int32_t plank = y / 32;
            const float warp = fractal(static_cast<float>(x), static_cast<float>(y), size, 23u);
            const float ring =
                0.5f +
                0.5f * std::sin((static_cast<float>(y % 32) + 10.0f * warp + 7.0f * pictureHash(plank, 0, 3u)) * 0.9f);
            Color color = mix(Color{0.36f, 0.22f, 0.11f}, Color{0.62f, 0.43f, 0.24f}, ring);
            if (y % 32 < 2)
                color = mix(color, Color{0.12f, 0.07f, 0.04f}, 0.8f);
            put(texels, color);
        }
    return texels;
}

// The direction of a texel of cube face `face` (positive X, negative X,
// positive Y, negative Y, positive Z, negative Z), rows from the top.
std::array<float, 3> faceDirection(int face, int32_t x, int32_t y, int32_t side)
{
    const float s = 2.0f * (static_cast<float>(x) + 0.5f) / static_cast<float>(side) - 1.0f;
    const float t = 2.0f * (static_cast<float>(y) + 0.5f) / static_cast<float>(side) - 1.0f;
    std::array<float, 3> d;
    switch (face)
    {
    case 0:
        d = {1.0f, -t, -s};
        break;
    case 1:
        d = {-1.0f, -t, s};
        break;
    case 2:
        d = {s, 1.0f, t};
        break;
    case 3:
        d = {s, -1.0f, -t};
        break;
    case 4:
        d = {s, -t, 1.0f};
        break;
    default:
        d = {-s, -t, -1.0f};
        break;
    }
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    return {d[0] / length, d[1] / length, d[2] / length};
}

// A dawn sky over the sea as radiance: a low sun in the east (+x), a blue
// zenith, a hazy horizon, dark water below, light clouds.
Color skyRadiance(const std::array<float, 3>& d)
{
    const float elevation = d[1];
    const float sun = std::max(0.0f, d[0] * 0.97f + d[1] * 0.24f);
    if (elevation < 0.0f)
    {
        const float depth = std::min(1.0f, -elevation * 4.0f);
        Color water = mix(Color{0.35f, 0.38f, 0.42f}, Color{0.03f, 0.08f, 0.13f}, depth);
        const float glitter = std::pow(sun, 40.0f) * (1.0f - depth);
        return {water[0] + glitter * 2.0f, water[1] + glitter * 1.6f, water[2] + glitter * 1.1f};
    }
    Color sky = mix(Color{0.95f, 0.72f, 0.55f}, Color{0.18f, 0.36f, 0.72f}, std::pow(elevation, 0.45f));
    const float clouds = std::max(0.0f, fractal((d[0] / (elevation + 0.2f) + 4.0f) * 24.0f,
                                                (d[2] / (elevation + 0.2f) + 4.0f) * 24.0f, 192, 41u) -
                                            0.45f) *
                         1.6f * std::min(1.0f, elevation * 6.0f);
    sky = mix(sky, Color{0.98f, 0.9f, 0.84f}, std::min(1.0f, clouds));
    const float glow = std::pow(sun, 8.0f) * 0.6f + std::pow(sun, 400.0f) * 12.0f;
    return {sky[0] + glow, sky[1] + glow * 0.8f, sky[2] + glow * 0.55f};
}

// The six faces laid out as a vertical cross three faces wide and four
// high, the bottom square turned by 180 degrees; `texel` writes one texel.
template <class Write> void crossPicture(int32_t side, Write texel)
{
    struct Cell
    {
        int32_t row, column;
    };
    const Cell cells[6] = {{1, 2}, {1, 0}, {0, 1}, {2, 1}, {1, 1}, {3, 1}};
    for (int32_t y = 0; y < 4 * side; ++y)
        for (int32_t x = 0; x < 3 * side; ++x)
        {
            int face = -1;
            for (int f = 0; f < 6; ++f)
                if (cells[f].row == y / side && cells[f].column == x / side)
                    face = f;
            if (face < 0)
            {
                texel(nullptr);
                continue;
            }
            int32_t fx = x % side, fy = y % side;
            if (face == 5)
            {
                fx = side - 1 - fx;
                fy = side - 1 - fy;
            }
            const Color radiance = skyRadiance(faceDirection(face, fx, fy, side));
            texel(&radiance);
        }
}

std::vector<uint8_t> skyPicture(int32_t side)
{
    std::vector<uint8_t> texels;
    crossPicture(side,
                 [&](const Color* radiance)
                 {
                     // Displayed colour: the radiance tone-mapped.
                     const Color shown = radiance ? Color{(*radiance)[0] / (1.0f + (*radiance)[0] * 0.3f),
                                                          (*radiance)[1] / (1.0f + (*radiance)[1] * 0.3f),
                                                          (*radiance)[2] / (1.0f + (*radiance)[2] * 0.3f)}
                                                  : Color{0.0f, 0.0f, 0.0f};
                     put(texels, shown);
                 });
    return texels;
}

// The night sky over the open sea as radiance: the full moon low ahead of
// the sea's camera (towards negative z, where its key light stands) in its
// halo, a few stars, a deep blue zenith over a paler horizon, the black
// water below.
Color nightRadiance(const std::array<float, 3>& d, uint32_t star)
{
    // A unit vector.
    constexpr std::array<float, 3> kMoon = {0.18f, 0.2955f, -0.9382f};
    const float elevation = d[1];
    if (elevation < 0.0f)
        return mix(Color{0.16f, 0.22f, 0.36f}, Color{0.01f, 0.02f, 0.04f}, std::min(1.0f, -elevation * 3.0f));
    Color sky = mix(Color{0.16f, 0.22f, 0.36f}, Color{0.02f, 0.04f, 0.12f}, std::pow(elevation, 0.5f));
    const float toMoon = std::max(0.0f, d[0] * kMoon[0] + d[1] * kMoon[1] + d[2] * kMoon[2]);
    // A disc about three degrees wide with a soft rim, in a halo.
    const float disc = std::clamp((toMoon - 0.99945f) / 0.0001f, 0.0f, 1.0f);
    const float glow = std::pow(toMoon, 24.0f) * 0.45f + std::pow(toMoon, 600.0f) * 0.3f + disc * 3.0f;
    // One texel in two thousand is a star, high enough that the swell
    // hardly mirrors it.
    const float twinkle = star % 2000u == 0u ? 0.4f * std::clamp(elevation * 4.0f - 1.0f, 0.0f, 1.0f) : 0.0f;
    return {sky[0] + glow * 0.9f + twinkle, sky[1] + glow * 0.92f + twinkle, sky[2] + glow + twinkle};
}

// The six faces of a cube map of the night sky, each `side` texels square,
// rows from the top, tone-mapped like the dawn sky's cross.
std::vector<uint8_t> nightSkyFaces(int32_t side)
{
    std::vector<uint8_t> texels;
    for (int face = 0; face < 6; ++face)
        for (int32_t y = 0; y < side; ++y)
            for (int32_t x = 0; x < side; ++x)
            {
                const uint32_t star = static_cast<uint32_t>(pictureHash(x, y + side * face, 61u) * 16777216.0f);
                const Color radiance = nightRadiance(faceDirection(face, x, y, side), star);
                put(texels, Color{radiance[0] / (1.0f + radiance[0] * 0.3f), radiance[1] / (1.0f + radiance[1] * 0.3f),
                                  radiance[2] / (1.0f + radiance[2] * 0.3f)});
            }
    return texels;
}

void stonePictures(mivoSceneBuilder& scene)
{
    scene.picture(kStonePicture, 128, 128, stonePicture(128));
}

void harbourPictures(mivoSceneBuilder& scene)
{
    stonePictures(scene);
    scene.picture(kTextureWoodPicture, 128, 128, woodPicture(128));
}

void lighthousePictures(mivoSceneBuilder& scene)
{
    stonePictures(scene);
    scene.picture(kSkyPicture, 192, 256, skyPicture(64));
}

void seaPictures(mivoSceneBuilder& scene)
{
    scene.picture(kNightSkyPicture, 256, 256, nightSkyFaces(256), 6);
}
} // namespace

MIVO_PRODUCTION_SHOT("harbour", 50, harbourPictures);
MIVO_PRODUCTION_SHOT("sea", 50, seaPictures);
MIVO_PRODUCTION_SHOT("lighthouse", 50, lighthousePictures);

namespace
{
// The material the shots texture, when the scene has it: the production's
// materials exist only where a concrete material type can be made by name.
mivoDependencyNode* existingTexture(mivoSceneBuilder& scene, const std::string& name)
{
    for (mivoDependencyNode* node : scene.scene().nodes())
        if (node->name() == name)
            return node;
    return nullptr;
}

// A texture output becomes a material's colour input ("col", "refl", ...).
void feedTexture(mivoSceneBuilder& scene, const std::string& texture, const std::string& material,
                 const std::string& input)
{
    for (const char* channel : {"r", "g", "b"})
        scene.connect(texture, std::string("os") + channel, material, input + channel);
}

// A file texture of a production picture, sampled at the object-space
// position, so that the production's meshes need no texture coordinates.
void fileTexture(mivoSceneBuilder& scene, const std::string& name, const std::string& picture)
{
    scene.node("mivo2DFileTexture", name);
    scene.setString(name, "fn", picture);
    scene.setInt(name, "tct", 6);
}

// An octagonal column of radius r from y 0 to height, closed at the top.
mivoMeshGeometry column(float r, float height)
{
    mivoMeshGeometry g;
    const float step = 6.2831853f / 8.0f;
    for (int i = 0; i < 8; ++i)
    {
        const float a0 = step * static_cast<float>(i), a1 = step * static_cast<float>(i + 1);
        const std::array<float, 3> b0 = {r * std::cos(a0), 0.0f, -r * std::sin(a0)},
                                   b1 = {r * std::cos(a1), 0.0f, -r * std::sin(a1)};
        const std::array<float, 3> t0 = {b0[0], height, b0[2]}, t1 = {b1[0], height, b1[2]};
        const std::array<float, 3> normal = {std::cos((a0 + a1) * 0.5f), 0.0f, -std::sin((a0 + a1) * 0.5f)};
        const uint32_t first = static_cast<uint32_t>(g.positions.size());
        for (const auto& corner : {b0, b1, t1, t0})
        {
            g.positions.push_back(corner);
            g.normals.push_back(normal);
        }
        g.triangles.insert(g.triangles.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
        const uint32_t cap = static_cast<uint32_t>(g.positions.size());
        for (const auto& corner : {std::array<float, 3>{0.0f, height, 0.0f}, t0, t1})
        {
            g.positions.push_back(corner);
            g.normals.push_back({0.0f, 1.0f, 0.0f});
        }
        g.triangles.insert(g.triangles.end(), {cap, cap + 1, cap + 2});
    }
    return g;
}

// The quay's stone, weathered by a ramp of algae greens multiplied over it.
void harbourTextures(mivoSceneBuilder& scene)
{
    if (!existingTexture(scene, "quayStone"))
        return;
    fileTexture(scene, "quayStoneTexture", kStonePicture);
    scene.node("mivo1DRampTexture", "quayTideRamp");
    scene.setInt("quayTideRamp", "tct", 6);
    const float tide[5][3] = {
        {1.0f, 1.0f, 0.95f}, {0.85f, 0.9f, 0.8f}, {0.7f, 0.8f, 0.65f}, {0.85f, 0.9f, 0.8f}, {1.0f, 1.0f, 0.95f}};
    for (int i = 0; i < 5; ++i)
        scene.setFloat3("quayTideRamp", "cl" + std::to_string(i + 1), tide[i][0], tide[i][1], tide[i][2]);
    scene.node("mivoTextureMixer", "quayWeathering");
    scene.connect("quayStoneTexture", "os", "quayWeathering", "it0");
    scene.connect("quayTideRamp", "os", "quayWeathering", "it1");
    scene.setInt("quayWeathering", "bm1", 1);
    scene.setFloat("quayWeathering", "o1", 0.7f);
    feedTexture(scene, "quayWeathering", "quayStone", "col");
}

// Rust running down the hull's starboard side from the deck: the blood
// node's stroke along a path of five points in the hull's own space.
void harbourRust(mivoSceneBuilder& scene)
{
    if (!existingTexture(scene, "hullPaint"))
        return;
    scene.node("objectSet", "rustPath");
    const float points[5][4] = {{0.6f, 0.05f, 1.2f, 0.12f},
                                {0.75f, -0.3f, 1.05f, 0.16f},
                                {0.7f, -0.6f, 0.85f, 0.2f},
                                {0.85f, -0.9f, 0.6f, 0.22f},
                                {0.8f, -1.2f, 0.4f, 0.18f}};
    for (int k = 0; k < 5; ++k)
    {
        const std::string member = "rust" + std::to_string(k);
        scene.transform(member, points[k][0], points[k][1], points[k][2]);
        scene.setFloat3(member, "s", points[k][3], 1.0f, 1.0f);
        scene.connect(member, "iog[0]", "rustPath", "dsm[" + std::to_string(k) + "]");
    }
    scene.node("mivoProceduralBlood", "hullRust");
    scene.connect("rustPath", "pcnr", "hullRust", "pcnr");
    scene.setFloat("hullRust", "swidth", 1.0f);
    scene.setFloat("hullRust", "slength", 1.0f);
    scene.setFloat3("hullRust", "bckg", 0.7f, 0.15f, 0.1f);
    scene.setFloat3("hullRust", "scol", 0.42f, 0.24f, 0.1f);
    // Eight samples a pass: the fine pass still steps a quarter of the
    // stroke's narrowest width along the path, at half the instructions of
    // the default fifteen (the hull's program was the production's longest).
    scene.setInt("hullRust", "steps", 8);
    feedTexture(scene, "hullRust", "hullPaint", "col");
    // Close to the hull's starboard side as the boat passes, seven seconds in.
    scene.camera("hullCam", -3.5f, -0.4f, 13.0f, 0.1f, 0.25f, 0.5f);
}

// A cube map of a production picture (a cross, or with `cubeType`
// "mivoCubeMapFileTexture" a picture of six faces) looked up along the
// reflected view, scaled by `strength` through a mixer and added to a
// material's ambient colour: the surface mirrors the picture whatever its
// lighting.
void reflect(mivoSceneBuilder& scene, const std::string& material, const std::string& picture, float strength,
             const std::string& cubeType = "mivoCubeMapCrossTexture")
{
    const std::string cube = material + "Reflection";
    const std::string scale = material + "ReflectionStrength";
    scene.node(cubeType, cube);
    scene.setString(cube, "fn", picture);
    scene.setInt(cube, "tct", 3);
    scene.node("mivoTextureMixer", scale);
    scene.connect(cube, "os", scale, "it0");
    scene.setFloat(scale, "o0", strength);
    feedTexture(scene, scale, material, "acol");
}

// The tower's stone, and polished marble columns at its door mirroring the
// dawn sky.
void lighthouseTextures(mivoSceneBuilder& scene)
{
    if (!existingTexture(scene, "towerStone"))
        return;
    fileTexture(scene, "towerStoneTexture", kStonePicture);
    feedTexture(scene, "towerStoneTexture", "towerStone", "col");

    scene.material("mivoNativeShader", "doorMarble");
    scene.node("mivoProceduralMarble", "doorMarbleVeins");
    const float scales[] = {0.7f, 1.3f, 2.9f, 6.1f, 12.7f};
    const float weights[] = {0.45f, 0.25f, 0.15f, 0.1f, 0.05f};
    for (int i = 0; i < 5; ++i)
    {
        scene.setFloat("doorMarbleVeins", "ss" + std::to_string(i), scales[i]);
        scene.setFloat("doorMarbleVeins", "sw" + std::to_string(i), weights[i]);
    }
    feedTexture(scene, "doorMarbleVeins", "doorMarble", "col");
    reflect(scene, "doorMarble", kSkyPicture, 0.15f);
    for (const float x : {-0.9f, 0.9f})
    {
        const std::string name = x < 0.0f ? "doorColumnLeft" : "doorColumnRight";
        scene.mesh(name, scene.transform(name, x, -2.0f, 1.9f), column(0.22f, 2.6f), "doorMarbleSG");
    }
    scene.camera("doorCam", 0.0f, -0.6f, 6.5f, 0.85f, 0.45f, 0.1f);
}

// The lamp's glass on top of the tower mirrors the sky.
void lampReflection(mivoSceneBuilder& scene)
{
    if (!existingTexture(scene, "lampGlass"))
        return;
    reflect(scene, "lampGlass", kSkyPicture, 0.35f);
    scene.camera("lanternCam", 0.0f, 7.8f, 4.0f, 0.85f, 0.45f, 0.1f);
}
} // namespace

MIVO_PRODUCTION_SHOT("harbour", 300, harbourTextures);
MIVO_PRODUCTION_SHOT("harbour", 310, harbourRust);
MIVO_PRODUCTION_SHOT("lighthouse", 300, lighthouseTextures);
MIVO_PRODUCTION_SHOT("lighthouse", 310, lampReflection);

namespace
{
// A cube map filters within each face, from its first level: wrapping round
// a face would draw its edges in the opposite edge's colour, and the mip
// level chosen where a pixel's neighbours look up another face would draw
// them as lines of dots. Where a face's texels are smaller on screen than a
// pixel (the swell's reflection at a glancing angle) the pixel takes the
// nearest texel: filtered linearly there, a cube map is also filtered
// anisotropically (sixteen samples), which took most of the sea's frame on
// the software rasteriser. Magnified, as the sky is everywhere, the faces
// are filtered linearly all the same.
void clampToFaces(mivoSceneBuilder& scene, const std::string& cube)
{
    for (const char* wrap : {"ws", "wt", "wr"})
        scene.setInt(cube, wrap, 1);
    scene.setInt(cube, "min", 4);
}

// The open sea mirrors the night sky's cube map, the moon's path on the
// swell among it.
void seaReflection(mivoSceneBuilder& scene)
{
    if (!existingTexture(scene, "seaWater"))
        return;
    reflect(scene, "seaWater", kNightSkyPicture, 0.6f, "mivoCubeMapFileTexture");
    clampToFaces(scene, "seaWaterReflection");
}

// The sky itself: a box round the sea, seen from inside, shows the cube map
// along the view.
void seaSky(mivoSceneBuilder& scene)
{
    if (!scene.material("mivoNativeShader", "seaSky"))
        return;
    for (const char* black : {"col", "diff", "spec"})
        scene.setFloat3("seaSky", black, 0.0f, 0.0f, 0.0f);
    scene.node("mivoCubeMapFileTexture", "seaSkyDome");
    scene.setString("seaSkyDome", "fn", kNightSkyPicture);
    scene.setInt("seaSkyDome", "tct", 4);
    clampToFaces(scene, "seaSkyDome");
    feedTexture(scene, "seaSkyDome", "seaSky", "acol");
    mivoMeshGeometry dome = mivoBoxGeometry(-450.0f, -450.0f, -450.0f, 450.0f, 450.0f, 450.0f);
    for (size_t t = 0; t < dome.triangles.size(); t += 3)
        std::swap(dome.triangles[t + 1], dome.triangles[t + 2]);
    for (auto& n : dome.normals)
        n = {-n[0], -n[1], -n[2]};
    scene.mesh("seaSky", scene.transform("seaSkyPlace", 0.0f, 0.0f, 0.0f), dome, "seaSkySG");
}

// A bank of clouds along the horizon under the moon, in two layers that
// take their colours from one palette: each cloud material's atlas cell
// ("ctex") picks its cell of the palette, silver in the moonlight near it,
// slate further off.
void seaClouds(mivoSceneBuilder& scene)
{
    scene.node("mivo2DCloudColorTexture", "seaCloudPalette");
    scene.setInt("seaCloudPalette", "tct", 0);
    for (int32_t n = 0; n < 16; ++n)
    {
        const float lit = pictureHash(n, 0, 71u);
        const Color color = n < 8 ? mix(Color{0.42f, 0.46f, 0.58f}, Color{0.66f, 0.7f, 0.8f}, lit)
                                  : mix(Color{0.16f, 0.2f, 0.3f}, Color{0.3f, 0.34f, 0.45f}, lit);
        char name[16];
        std::snprintf(name, sizeof name, "cl%.2d", n);
        scene.setFloat3("seaCloudPalette", name, color[0], color[1], color[2]);
    }
    struct Layer
    {
        const char* name;
        int32_t cell;
        float size;
        std::array<float, 3> low, high;
    };
    const Layer layers[2] = {{"seaCloudsNear", 5, 9.0f, {-20.0f, 5.0f, -70.0f}, {20.0f, 8.0f, -60.0f}},
                             {"seaCloudsFar", 12, 12.0f, {-60.0f, 6.0f, -95.0f}, {60.0f, 10.0f, -85.0f}}};
    uint32_t seed = 0;
    for (const Layer& layer : layers)
    {
        if (!scene.material("mivoCloudShader", layer.name))
            return;
        feedTexture(scene, "seaCloudPalette", layer.name, "col");
        scene.setFloat3(layer.name, "cl2", 0.08f, 0.1f, 0.18f);
        scene.setFloat(layer.name, "alph", 0.8f);
        scene.setFloat(layer.name, "ps", layer.size);
        scene.setInt(layer.name, "ctex", layer.cell);
        scene.setInt(layer.name, "cc", layer.cell);
        std::vector<std::array<float, 3>> puffs;
        for (int32_t i = 0; i < 10; ++i, ++seed)
        {
            std::array<float, 3> p;
            for (int c = 0; c < 3; ++c)
                p[c] = layer.low[c] + (layer.high[c] - layer.low[c]) * pictureHash(static_cast<int32_t>(seed), c, 83u);
            puffs.push_back(p);
        }
        const std::string place = std::string(layer.name) + "Place";
        scene.pointMesh(layer.name, scene.transform(place, 0.0f, 0.0f, 0.0f), puffs, std::string(layer.name) + "SG");
    }
    scene.animate("animCurveTL", "seaCloudsNearPlace", "tx", {{0.0f, -3.0f}, {32.0f, 3.0f}});
}
} // namespace

MIVO_PRODUCTION_SHOT("sea", 300, seaReflection);
MIVO_PRODUCTION_SHOT("sea", 305, seaSky);
MIVO_PRODUCTION_SHOT("sea", 310, seaClouds);
