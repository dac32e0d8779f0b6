// Surface detail drawn by the native material's generators and the fur
// material: the lighthouse's stone bump-mapped, relief-mapped planks on the
// harbour's quay, and moss furring the largest rock in the bay. The
// normal, relief and fur-length pictures are made here from integer hashes:
// the same bytes on every run.

#include "graph/mivoDependencyNode.h"
#include "tools/production/mivoProductionShots.h"
#include "tools/production/mivoSceneBuilder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
constexpr const char* kStoneNormals = "textures/stoneNormal.png";
constexpr const char* kPlankRelief = "textures/plankRelief.png";
constexpr const char* kWoodPicture = "textures/wood.png";
constexpr const char* kMossLength = "textures/mossLength.png";

// A value in [0, 1) for each integer lattice point.
float hash(int32_t x, int32_t y, uint32_t seed)
{
    uint32_t h = static_cast<uint32_t>(x) * 2654435761u ^ static_cast<uint32_t>(y) * 2246822519u ^ seed * 3266489917u;
    h = (h ^ (h >> 15)) * 2246822519u;
    h ^= h >> 13;
    return static_cast<float>(h & 0xFFFFFFu) / 16777216.0f;
}

uint8_t toByte(float value)
{
    return static_cast<uint8_t>(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// A tangent-space normal map of a height field that tiles with `size`
// texels: the normal (x, y, z) as bytes (n + 1) / 2. `strength` scales the
// slopes.
std::vector<uint8_t> normalPicture(const std::vector<float>& height, int32_t size, float strength)
{
    const auto at = [&](int32_t x, int32_t y) { return height[((y + size) % size) * size + (x + size) % size]; };
    std::vector<uint8_t> texels;
    for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x)
        {
            const float dx = (at(x + 1, y) - at(x - 1, y)) * 0.5f * strength;
            const float dy = (at(x, y + 1) - at(x, y - 1)) * 0.5f * strength;
            const float length = std::sqrt(dx * dx + dy * dy + 1.0f);
            for (float n : {-dx / length, -dy / length, 1.0f / length})
                texels.push_back(toByte(0.5f * n + 0.5f));
        }
    return texels;
}

// The height of the stone picture's ashlar (courses 32 texels high of blocks
// 64 wide, every other course shifted by half a block): each block a little
// domed and pitted, the mortar joints sunk between them.
std::vector<float> ashlarHeight(int32_t size)
{
    std::vector<float> height;
    for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x)
        {
            const int32_t course = y / 32;
            const int32_t shifted = x + (course % 2) * 32;
            const int32_t inX = shifted % 64, inY = y % 32;
            const float edge = static_cast<float>(std::min({inX, 63 - inX, inY, 31 - inY}));
            float h = std::min(1.0f, edge / 6.0f);
            h = h * (2.0f - h) + 0.15f * hash(x / 2, y / 2, 7u);
            height.push_back(y % 32 < 3 || shifted % 64 < 3 ? 0.0f : h);
        }
    return height;
}

// The planks' relief as the cone-stepping program reads it: the normal's x
// and y in red and green, the cone ratio in blue, the depth below the top in
// alpha. The planks run along the first coordinate, one every 16 texels
// across (the wood picture's planks, at half its resolution), with a groove
// between them and rounded edges. Each texel's cone ratio is the widest cone
// standing on it (radius over height) that holds no higher texel, measured
// across the tiling.
std::vector<uint8_t> plankRelief(int32_t size)
{
    std::vector<float> depth(static_cast<size_t>(size) * size);
    for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x)
        {
            const int32_t across = y % 16;
            float d = 0.08f * hash(x / 4, y / 16, 17u);
            if (across == 0)
                d = 1.0f;
            else if (across == 1 || across == 15)
                d = std::max(d, 0.45f);
            depth[y * size + x] = d;
        }
    const std::vector<uint8_t> normals = normalPicture(
        [&]
        {
            std::vector<float> height(depth.size());
            std::transform(depth.begin(), depth.end(), height.begin(), [](float d) { return -d; });
            return height;
        }(),
        size, 3.0f);
    std::vector<uint8_t> texels;
    for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x)
        {
            const float d = depth[y * size + x];
            float ratio = 1.0f;
            for (int32_t qy = 0; qy < size; ++qy)
                for (int32_t qx = 0; qx < size; ++qx)
                {
                    const float rise = d - depth[qy * size + qx];
                    if (rise <= 0.0f)
                        continue;
                    const int32_t ax = std::abs(qx - x), ay = std::abs(qy - y);
                    const float wx = static_cast<float>(std::min(ax, size - ax)) / static_cast<float>(size);
                    const float wy = static_cast<float>(std::min(ay, size - ay)) / static_cast<float>(size);
                    ratio = std::min(ratio, std::sqrt(wx * wx + wy * wy) / rise);
                }
            const size_t n = static_cast<size_t>(y * size + x) * 3;
            texels.insert(texels.end(), {normals[n], normals[n + 1], toByte(ratio), toByte(d)});
        }
    return texels;
}

// The moss's length: patches of long and short moss, the hairs leaning a
// little down the rock (the second byte: along the first coordinate).
std::vector<uint8_t> mossLength(int32_t size)
{
    std::vector<uint8_t> texels;
    for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x)
        {
            const float patch = 0.5f * hash(x / 4, y / 4, 29u) + 0.5f * hash(x / 2, y / 2, 31u);
            texels.insert(texels.end(), {toByte(0.35f + 0.65f * patch), toByte(0.5f), toByte(0.42f)});
        }
    return texels;
}

mivoDependencyNode* existing(mivoSceneBuilder& scene, const std::string& name)
{
    for (mivoDependencyNode* node : scene.scene().nodes())
        if (node->name() == name)
            return node;
    return nullptr;
}

// A file texture of a production picture at the first texture coordinate,
// tiled once per unit.
void tiledTexture(mivoSceneBuilder& scene, const std::string& name, const std::string& picture)
{
    scene.node("mivo2DFileTexture", name);
    scene.setString(name, "fn", picture);
    scene.setInt(name, "tct", 0);
    scene.setFloat(name, "ts", 1.0f);
    scene.setFloat(name, "tt", 1.0f);
}

void feed(mivoSceneBuilder& scene, const std::string& texture, const std::string& material, const std::string& input)
{
    for (const char* channel : {"r", "g", "b"})
        scene.connect(texture, std::string("os") + channel, material, input + channel);
}

// A planar quadrilateral, corners counter-clockwise seen from outside, with
// its texture coordinates.
void quad(mivoMeshGeometry& g, const std::array<std::array<float, 3>, 4>& corners,
          const std::array<std::array<float, 2>, 4>& coordinates, const std::array<float, 3>& normal)
{
    const uint32_t first = static_cast<uint32_t>(g.positions.size());
    for (int k = 0; k < 4; ++k)
    {
        g.positions.push_back(corners[k]);
        g.normals.push_back(normal);
        g.texCoords.push_back(coordinates[k]);
    }
    g.triangles.insert(g.triangles.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
}

// A deck of planks from x0 to x1 and z0 to z1, `thick` high from y 0: its
// top and the three sides toward the water, two units to a texture repeat.
// The coordinates turn with each face so that the first runs along the
// face's tangent and the second along its binormal (right-handed with the
// normal).
mivoMeshGeometry deck(float x0, float x1, float z0, float z1, float thick)
{
    mivoMeshGeometry g;
    const float k = 0.5f;
    quad(g, {{{x0, thick, z1}, {x1, thick, z1}, {x1, thick, z0}, {x0, thick, z0}}},
         {{{x0 * k, -z1 * k}, {x1 * k, -z1 * k}, {x1 * k, -z0 * k}, {x0 * k, -z0 * k}}}, {0.0f, 1.0f, 0.0f});
    quad(g, {{{x0, 0.0f, z1}, {x1, 0.0f, z1}, {x1, thick, z1}, {x0, thick, z1}}},
         {{{x0 * k, 0.0f}, {x1 * k, 0.0f}, {x1 * k, thick * k}, {x0 * k, thick * k}}}, {0.0f, 0.0f, 1.0f});
    quad(g, {{{x1, 0.0f, z1}, {x1, 0.0f, z0}, {x1, thick, z0}, {x1, thick, z1}}},
         {{{-z1 * k, 0.0f}, {-z0 * k, 0.0f}, {-z0 * k, thick * k}, {-z1 * k, thick * k}}}, {1.0f, 0.0f, 0.0f});
    quad(g, {{{x0, 0.0f, z0}, {x0, 0.0f, z1}, {x0, thick, z1}, {x0, thick, z0}}},
         {{{z0 * k, 0.0f}, {z1 * k, 0.0f}, {z1 * k, thick * k}, {z0 * k, thick * k}}}, {-1.0f, 0.0f, 0.0f});
    return g;
}

// The top of a rock of radius r squashed to `flat` of its height (the
// rock's own shape), from latitude `from` (0 the equator, 1 the top) up:
// what the moss covers. The first coordinate runs round it `around` times.
mivoMeshGeometry cap(float r, float flat, float from, int slices, int stacks, float around)
{
    mivoMeshGeometry g;
    const float pi = 3.14159265f;
    for (int j = 0; j <= stacks; ++j)
        for (int i = 0; i <= slices; ++i)
        {
            const float u = static_cast<float>(i) / static_cast<float>(slices);
            const float v = from + (1.0f - from) * static_cast<float>(j) / static_cast<float>(stacks);
            const float turn = 2.0f * pi * u, up = 0.5f * pi * std::min(v, 0.98f);
            const std::array<float, 3> n = {std::cos(up) * std::cos(turn), std::sin(up),
                                            -std::cos(up) * std::sin(turn)};
            g.positions.push_back({r * n[0], r * flat * n[1], r * n[2]});
            // The squashed sphere's normal.
            const float nx = n[0] * flat, ny = n[1], nz = n[2] * flat;
            const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
            g.normals.push_back({nx / length, ny / length, nz / length});
            g.texCoords.push_back({u * around, v});
        }
    const auto at = [slices](int i, int j) { return static_cast<uint32_t>(j * (slices + 1) + i); };
    for (int j = 0; j < stacks; ++j)
        for (int i = 0; i < slices; ++i)
            g.triangles.insert(g.triangles.end(),
                               {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    return g;
}

// Planks on the quay, in the wood picture's colour, their grooves and grain
// cone-stepped in the fragment program (the picture follows the stepped
// coordinates), under the material's own key light.
void quayPlanks(mivoSceneBuilder& scene)
{
    scene.picture(kPlankRelief, 64, 64, plankRelief(64));
    if (!scene.material("mivoNativeShader", "quayPlanks"))
        return;
    scene.setFloat3("quayPlanks", "col", 0.8f, 0.75f, 0.7f);
    scene.setFloat("quayPlanks", "ds", 0.04f);
    tiledTexture(scene, "plankGrain", kWoodPicture);
    feed(scene, "plankGrain", "quayPlanks", "col");
    tiledTexture(scene, "plankRelief", kPlankRelief);
    feed(scene, "plankRelief", "quayPlanks", "disp");
    scene.mesh("quayDeck", scene.transform("quayDeck", 0.0f, -0.5f, 0.0f), deck(3.0f, 12.0f, -2.8f, 2.8f, 0.12f),
               "quayPlanksSG");
    // Low over the planks at the quay's edge.
    scene.camera("deckCam", 7.5f, 0.4f, 3.6f, 0.05f, 0.45f, 0.4f);
}

// Moss on the largest rock before the quay: twelve shells over its top.
void moss(mivoSceneBuilder& scene)
{
    if (!existing(scene, "rock0"))
        return;
    scene.picture(kMossLength, 32, 32, mossLength(32));
    if (!scene.material("mivoFurShader", "rockMoss"))
        return;
    scene.setInt("rockMoss", "ns", 12);
    scene.setFloat("rockMoss", "fl", 0.12f);
    scene.setFloat("rockMoss", "akil", 0.3f);
    scene.setFloat3("rockMoss", "fc0", 0.18f, 0.3f, 0.08f);
    scene.setFloat3("rockMoss", "fc1", 0.45f, 0.62f, 0.2f);
    scene.setFloat3("rockMoss", "fsc", 0.05f, 0.09f, 0.03f);
    scene.setFloat("rockMoss", "ftsc0", 2.0f);
    scene.setFloat("rockMoss", "ftsc1", 1.0f);
    scene.setString("rockMoss", "fn", kMossLength);
    scene.mesh("rockMoss", scene.find("rock0"), cap(1.4f, 0.6f, 0.35f, 16, 3, 4.0f), "rockMossSG");
    scene.camera("mossCam", 10.5f, 0.0f, 8.0f, 0.1f, 0.25f, 0.5f);
}

// The tower's ashlar in relief: its stone picture and a normal map of the
// same blocks, both wrapped round the tower by its texture coordinates.
void towerBump(mivoSceneBuilder& scene)
{
    if (!existing(scene, "towerStone"))
        return;
    scene.picture(kStoneNormals, 128, 128, normalPicture(ashlarHeight(128), 128, 2.5f));
    tiledTexture(scene, "towerStoneBump", kStoneNormals);
    feed(scene, "towerStoneBump", "towerStone", "bump");
    if (existing(scene, "towerStoneTexture"))
    {
        scene.setInt("towerStoneTexture", "tct", 0);
        scene.setFloat("towerStoneTexture", "ts", 1.0f);
        scene.setFloat("towerStoneTexture", "tt", 1.0f);
    }
}

} // namespace

MIVO_PRODUCTION_SHOT("harbour", 250, quayPlanks);
MIVO_PRODUCTION_SHOT("harbour", 320, moss);
MIVO_PRODUCTION_SHOT("lighthouse", 320, towerBump);
