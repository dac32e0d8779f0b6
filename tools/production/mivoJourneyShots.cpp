// What the scenes around the harbour and the lighthouse show, in the native
// material: the opening title's block letters, the tunnel's rings the camera
// flies through, the swell of the open sea under the moon, and the closing
// shot's tower on its headland. Each scene is lit by a light and a glow of
// its own; the families' shots add to these scenes from their own files.

#include "graph/mivoAttributeBlueprint.h"
#include "tools/production/mivoProductionShots.h"
#include "tools/production/mivoSceneBuilder.h"

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace
{
constexpr const char* kMaterialType = "mivoNativeShader";
constexpr float kTurn = 6.2831853f;

void material(mivoSceneBuilder& scene, const std::string& name, float red, float green, float blue)
{
    if (!scene.material(kMaterialType, name))
        mivoProductionFail("no " + std::string(kMaterialType) + " for " + name);
    scene.setFloat3(name, "col", red, green, blue);
    scene.staticShader("frontFaceShader");
}

// Appends the geometry, its vertex numbers moved past what is there.
void append(mivoMeshGeometry& to, const mivoMeshGeometry& from)
{
    const auto first = static_cast<uint32_t>(to.positions.size());
    to.positions.insert(to.positions.end(), from.positions.begin(), from.positions.end());
    to.normals.insert(to.normals.end(), from.normals.begin(), from.normals.end());
    for (const uint32_t vertex : from.triangles)
        to.triangles.push_back(first + vertex);
}

// A directional light turned by rx, ry and a glow of radius `reach` round
// the origin, connected to the "lcd<k>"/"lcs<k>" inputs of the materials.
void light(mivoSceneBuilder& scene, const std::string& prefix, float rx, float ry, std::array<float, 3> color,
           std::array<float, 3> glow, float reach, float intensity, const std::vector<std::string>& materials)
{
    const std::string key = prefix + "Key";
    const std::string fill = prefix + "Glow";
    scene.transform(key + "Place", 0.0f, 0.0f, 0.0f);
    scene.setFloat3(key + "Place", "r", rx, ry, 0.0f);
    scene.node("mivoDirectionalLight", key, scene.find(key + "Place"));
    scene.setFloat3(key, "lc", color[0], color[1], color[2]);
    scene.setFloat(key, "i", intensity);
    scene.transform(fill + "Place", 0.0f, 0.0f, 0.0f);
    scene.setFloat3(fill + "Place", "s", reach, reach, reach);
    scene.node("mivoSphericalAmbientLight", fill, scene.find(fill + "Place"));
    scene.setFloat3(fill, "lc", glow[0], glow[1], glow[2]);
    for (const std::string& name : materials)
    {
        int k = 0;
        for (const std::string& lightName : {key, fill})
        {
            for (const char* plug : {"lcd", "lcs"})
            {
                const std::string input = plug + std::to_string(k);
                scene.addAttribute(name, createFloat3Blueprint(input, 0.0f, 0.0f, 0.0f));
                scene.connect(lightName, plug, name, input);
            }
            ++k;
        }
        scene.createDynamicAffects(name);
    }
}

// The letters of the title on a grid of 3 x 5 cells, top row first.
const std::array<const char*, 5>* glyph(char letter)
{
    static const std::array<const char*, 5> kA = {"###", "#.#", "###", "#.#", "#.#"};
    static const std::array<const char*, 5> kB = {"##.", "#.#", "##.", "#.#", "##."};
    static const std::array<const char*, 5> kG = {"###", "#..", "#.#", "#.#", "###"};
    static const std::array<const char*, 5> kH = {"#.#", "#.#", "###", "#.#", "#.#"};
    static const std::array<const char*, 5> kL = {"#..", "#..", "#..", "#..", "###"};
    static const std::array<const char*, 5> kO = {"###", "#.#", "#.#", "#.#", "###"};
    static const std::array<const char*, 5> kR = {"##.", "#.#", "##.", "#.#", "#.#"};
    static const std::array<const char*, 5> kS = {"###", "#..", "###", "..#", "###"};
    static const std::array<const char*, 5> kU = {"#.#", "#.#", "#.#", "#.#", "###"};
    switch (letter)
    {
    case 'A':
        return &kA;
    case 'B':
        return &kB;
    case 'G':
        return &kG;
    case 'H':
        return &kH;
    case 'L':
        return &kL;
    case 'O':
        return &kO;
    case 'R':
        return &kR;
    case 'S':
        return &kS;
    case 'U':
        return &kU;
    default:
        return nullptr;
    }
}

// A line of block letters centred on x 0, its base at y 0, a cell `cell` wide.
mivoMeshGeometry blockText(const std::string& text, float cell)
{
    mivoMeshGeometry g;
    const float advance = 4.0f * cell;
    const float left = -0.5f * (advance * static_cast<float>(text.size()) - cell);
    for (size_t i = 0; i < text.size(); ++i)
    {
        const auto* rows = glyph(text[i]);
        if (!rows)
            continue;
        const float x0 = left + advance * static_cast<float>(i);
        for (int row = 0; row < 5; ++row)
            for (int column = 0; column < 3; ++column)
                if ((*rows)[row][column] == '#')
                {
                    const float x = x0 + cell * static_cast<float>(column);
                    const float y = cell * static_cast<float>(4 - row);
                    append(g, mivoBoxGeometry(x, y, -0.5f * cell, x + cell, y + cell, 0.5f * cell));
                }
    }
    return g;
}

// "GLASS HARBOUR" in glass-green blocks over the night; the camera drifts
// in and the letters turn to face it.
void titleScene(mivoSceneBuilder& scene)
{
    material(scene, "titleGlass", 0.7f, 1.0f, 0.95f);
    mivoDependencyNode* words = scene.transform("titleWords", 0.0f, 1.0f, 0.0f);
    scene.mesh("titleGlass", words, blockText("GLASS", 0.5f), "titleGlassSG");
    mivoDependencyNode* second = scene.transform("titleHarbour", 0.0f, -2.2f, 0.0f);
    scene.mesh("titleHarbour", second, blockText("HARBOUR", 0.5f), "titleGlassSG");
    scene.animate("animCurveTA", "titleWords", "ry", {{0.0f, 0.5f}, {6.0f, 0.0f}, {12.0f, -0.15f}});
    scene.animate("animCurveTA", "titleHarbour", "ry", {{0.0f, -0.5f}, {7.0f, 0.0f}, {12.0f, 0.15f}});
    scene.animate("animCurveTL", "titleCam", "tz", {{0.0f, 13.0f}, {12.0f, 9.0f}});
    light(scene, "title", -0.4f, 0.3f, {0.7f, 0.8f, 1.0f}, {0.25f, 0.3f, 0.4f}, 40.0f, 1.6f, {"titleGlass"});
}

// A ring of `sides` slabs round the z axis at z, inner radius r, `depth` long.
mivoMeshGeometry ring(int sides, float r, float z, float depth)
{
    mivoMeshGeometry g;
    for (int i = 0; i < sides; ++i)
    {
        const float a = kTurn * (static_cast<float>(i) + 0.5f) / static_cast<float>(sides);
        const float half = r * std::tan(kTurn / static_cast<float>(2 * sides)) * 0.9f;
        // A slab across the ring's direction, turned into place corner by corner.
        const mivoMeshGeometry slab = mivoBoxGeometry(-half, r, z - depth, half, r + 0.4f, z);
        mivoMeshGeometry turned = slab;
        const float c = std::cos(a), s = std::sin(a);
        for (auto& p : turned.positions)
            p = {c * p[0] - s * p[1], s * p[0] + c * p[1], p[2]};
        for (auto& n : turned.normals)
            n = {c * n[0] - s * n[1], s * n[0] + c * n[1], n[2]};
        append(g, turned);
    }
    return g;
}

// Rings of stone down the z axis, every third one lit like glass; the
// camera flies through them, rolling slowly.
void tunnelScene(mivoSceneBuilder& scene)
{
    material(scene, "tunnelStone", 0.45f, 0.42f, 0.5f);
    material(scene, "tunnelGlass", 0.3f, 0.8f, 0.95f);
    mivoMeshGeometry stone;
    mivoMeshGeometry glass;
    for (int i = 0; i < 16; ++i)
        append(i % 3 == 2 ? glass : stone, ring(8, 3.0f, -6.0f * static_cast<float>(i), 1.5f));
    mivoDependencyNode* tube = scene.transform("tube", 0.0f, 0.0f, 0.0f);
    scene.mesh("tunnelStone", tube, stone, "tunnelStoneSG");
    scene.mesh("tunnelGlass", tube, glass, "tunnelGlassSG");
    scene.animate("animCurveTL", "tunnelCam", "tz", {{0.0f, 8.0f}, {24.0f, -60.0f}});
    scene.animate("animCurveTA", "tunnelCam", "rz", {{0.0f, 0.0f}, {24.0f, 1.2f}});
    light(scene, "tunnel", 0.2f, 0.1f, {0.9f, 0.8f, 1.0f}, {0.25f, 0.2f, 0.35f}, 120.0f, 1.0f,
          {"tunnelStone", "tunnelGlass"});
}

// A swell of `cells` x `cells` facets, `size` wide, its crests running along x.
mivoMeshGeometry swell(int cells, float size)
{
    mivoMeshGeometry g;
    const float step = size / static_cast<float>(cells);
    const auto height = [](float x, float z)
    { return 0.35f * std::sin(0.6f * z + 0.2f * x) + 0.15f * std::sin(1.3f * x); };
    for (int i = 0; i < cells; ++i)
        for (int j = 0; j < cells; ++j)
        {
            const float x0 = -0.5f * size + step * static_cast<float>(i), x1 = x0 + step;
            const float z0 = -0.5f * size + step * static_cast<float>(j), z1 = z0 + step;
            const std::array<float, 3> a = {x0, height(x0, z0), z0}, b = {x1, height(x1, z0), z0},
                                       c = {x1, height(x1, z1), z1}, d = {x0, height(x0, z1), z1};
            // Facet normal: (d - a) x (b - a) points up.
            const std::array<float, 3> u = {d[0] - a[0], d[1] - a[1], d[2] - a[2]},
                                       v = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
            std::array<float, 3> n = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
            const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            n = {n[0] / length, n[1] / length, n[2] / length};
            const auto first = static_cast<uint32_t>(g.positions.size());
            for (const auto& p : {a, b, c, d})
            {
                g.positions.push_back(p);
                g.normals.push_back(n);
            }
            g.triangles.insert(g.triangles.end(), {first, first + 3, first + 2, first, first + 2, first + 1});
        }
    return g;
}

// The open sea at night: the swell rolls under the camera, a buoy rides it.
void seaScene(mivoSceneBuilder& scene)
{
    material(scene, "seaWater", 0.15f, 0.4f, 0.55f);
    material(scene, "buoyPaint", 0.85f, 0.2f, 0.1f);
    mivoDependencyNode* water = scene.transform("water", 0.0f, -1.5f, 0.0f);
    scene.mesh("seaWater", water, swell(16, 64.0f), "seaWaterSG");
    scene.animate("animCurveTL", "water", "tz", {{0.0f, 0.0f}, {32.0f, 12.0f}});
    mivoDependencyNode* buoy = scene.transform("buoy", 2.0f, -1.2f, 2.0f);
    scene.mesh("buoy", buoy, mivoBoxGeometry(-0.4f, 0.0f, -0.4f, 0.4f, 1.6f, 0.4f), "buoyPaintSG");
    scene.animate("animCurveTL", "buoy", "ty",
                  {{0.0f, -1.2f},
                   {4.0f, -0.9f},
                   {8.0f, -1.3f},
                   {12.0f, -0.9f},
                   {16.0f, -1.2f},
                   {20.0f, -0.9f},
                   {24.0f, -1.3f},
                   {28.0f, -0.9f},
                   {32.0f, -1.2f}});
    scene.animate("animCurveTA", "buoy", "rz",
                  {{0.0f, -0.1f}, {6.0f, 0.12f}, {12.0f, -0.1f}, {18.0f, 0.12f}, {24.0f, -0.1f}, {32.0f, 0.1f}});
    // The camera looks down on the swell as it turns along the horizon.
    scene.setFloat3("seaCam", "r", -0.3f, 0.0f, 0.0f);
    scene.animate("animCurveTA", "seaCam", "ry", {{0.0f, 0.25f}, {32.0f, -0.25f}});
    light(scene, "moon", -0.5f, 2.6f, {0.6f, 0.65f, 0.8f}, {0.1f, 0.14f, 0.22f}, 80.0f, 1.6f,
          {"seaWater", "buoyPaint"});
}

// The headland and its tower against the last light; the camera pulls back
// and rises for the greetings.
void closingScene(mivoSceneBuilder& scene)
{
    material(scene, "headlandRock", 0.3f, 0.27f, 0.25f);
    material(scene, "closingTower", 0.92f, 0.9f, 0.85f);
    mivoDependencyNode* headland = scene.transform("headland", 0.0f, -3.0f, 0.0f);
    scene.mesh("headland", headland, mivoBoxGeometry(-10.0f, -1.0f, -6.0f, 10.0f, 1.0f, 6.0f), "headlandRockSG");
    mivoDependencyNode* tower = scene.transform("headlandTower", -3.0f, -2.0f, -1.0f);
    mivoMeshGeometry body = mivoBoxGeometry(-0.8f, 0.0f, -0.8f, 0.8f, 7.0f, 0.8f);
    append(body, mivoBoxGeometry(-1.1f, 7.0f, -1.1f, 1.1f, 7.4f, 1.1f));
    append(body, mivoBoxGeometry(-0.6f, 7.4f, -0.6f, 0.6f, 8.4f, 0.6f));
    scene.mesh("headlandTower", tower, body, "closingTowerSG");
    scene.animate("animCurveTL", "closingCam", "tz", {{0.0f, 14.0f}, {24.0f, 26.0f}});
    scene.animate("animCurveTL", "closingCam", "ty", {{0.0f, 1.0f}, {24.0f, 4.0f}});
    light(scene, "dusk", 2.8f, 0.9f, {1.0f, 0.6f, 0.4f}, {0.2f, 0.12f, 0.15f}, 60.0f, 1.0f,
          {"headlandRock", "closingTower"});
}
} // namespace

MIVO_PRODUCTION_SHOT("title", 100, titleScene);
MIVO_PRODUCTION_SHOT("tunnel", 100, tunnelScene);
MIVO_PRODUCTION_SHOT("sea", 100, seaScene);
MIVO_PRODUCTION_SHOT("closing", 100, closingScene);
