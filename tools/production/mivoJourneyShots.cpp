// What the scenes around the harbour and the lighthouse show, in the native
// material: the opening title's block letters, the tunnel's rings the camera
// flies through, the swell of the open sea under the moon, and the closing
// shot's tower on its headland. Each scene is lit by a light and a glow of
// its own; the families' shots add to these scenes from their own files.

#include "tools/production/mivoProductionShots.h"
#include "tools/production/mivoSceneBuilder.h"

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace
{
constexpr const char* kJourneyMaterialType = "mivoNativeShader";
constexpr float kTurn = 6.2831853f;

void journeyMaterial(mivoSceneBuilder& scene, const std::string& name, float red, float green, float blue)
{
    if (!scene.material(kJourneyMaterialType, name))
        mivoProductionFail("no " + std::string(kJourneyMaterialType) + " for " + name);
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
// the origin, lighting the materials.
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
        scene.lightMaterial(name, {key, fill});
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
    journeyMaterial(scene, "titleGlass", 0.7f, 1.0f, 0.95f);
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
    journeyMaterial(scene, "tunnelStone", 0.45f, 0.42f, 0.5f);
    journeyMaterial(scene, "tunnelGlass", 0.3f, 0.8f, 0.95f);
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

// A swell of `cells` x `cells` squares, `size` wide, its crests running
// along x, shaded smoothly: each vertex has the normal of the swell's height
// field where it stands.
mivoMeshGeometry swell(int cells, float size)
{
    mivoMeshGeometry g;
    const float step = size / static_cast<float>(cells);
    for (int i = 0; i <= cells; ++i)
        for (int j = 0; j <= cells; ++j)
        {
            const float x = -0.5f * size + step * static_cast<float>(i);
            const float z = -0.5f * size + step * static_cast<float>(j);
            const float swellPhase = 0.6f * z + 0.2f * x, chop = 2.1f * x + 1.7f * z;
            const float y = 0.35f * std::sin(swellPhase) + 0.15f * std::sin(1.3f * x) + 0.06f * std::sin(chop);
            const float slopeX = 0.07f * std::cos(swellPhase) + 0.195f * std::cos(1.3f * x) + 0.126f * std::cos(chop);
            const float slopeZ = 0.21f * std::cos(swellPhase) + 0.102f * std::cos(chop);
            const float length = std::sqrt(slopeX * slopeX + 1.0f + slopeZ * slopeZ);
            g.positions.push_back({x, y, z});
            g.normals.push_back({-slopeX / length, 1.0f / length, -slopeZ / length});
        }
    const auto vertex = [cells](int i, int j) { return static_cast<uint32_t>(i * (cells + 1) + j); };
    for (int i = 0; i < cells; ++i)
        for (int j = 0; j < cells; ++j)
        {
            const uint32_t a = vertex(i, j), b = vertex(i + 1, j), c = vertex(i + 1, j + 1), d = vertex(i, j + 1);
            g.triangles.insert(g.triangles.end(), {a, d, c, a, c, b});
        }
    return g;
}

// The open sea at night: the swell rolls under the camera, a buoy rides it.
// The moon stands low ahead (the key light's axis points at it) and lays its
// glitter on the water, which mirrors the night sky (the textures' shot).
// The swell drifts at 0.375 units a second of its own clock, a time warp
// that lets it slacken for the calm in the middle of the shot; the buoy
// bobs and rolls by how far the swell has come, so it keeps time with it.
void seaScene(mivoSceneBuilder& scene)
{
    journeyMaterial(scene, "seaWater", 0.08f, 0.22f, 0.3f);
    scene.setInt("seaWater", "brdf", 1);
    scene.setFloat3("seaWater", "spec", 0.7f, 0.72f, 0.8f);
    scene.setFloat("seaWater", "shin", 60.0f);
    journeyMaterial(scene, "buoyPaint", 0.85f, 0.2f, 0.1f);
    mivoDependencyNode* water = scene.transform("water", 0.0f, -1.5f, 0.0f);
    scene.mesh("seaWater", water, swell(48, 64.0f), "seaWaterSG");
    // Beyond the swell the sea runs flat to the horizon, just below the
    // swell's troughs where the two overlap.
    mivoMeshGeometry offing;
    offing.positions = {
        {-480.0f, 0.0f, -20.0f}, {480.0f, 0.0f, -20.0f}, {480.0f, 0.0f, -480.0f}, {-480.0f, 0.0f, -480.0f}};
    offing.normals.assign(4, {0.0f, 1.0f, 0.0f});
    offing.triangles = {0, 1, 2, 0, 2, 3};
    scene.mesh("offing", scene.transform("offingPlace", 0.0f, -2.1f, 0.0f), offing, "seaWaterSG");

    // Time to time (ticks of 1/6000 s): the swell's clock runs at full speed,
    // at three eighths through the calm, then at full speed again.
    scene.node("timeToUnitConversion", "swellClock");
    scene.animate("animCurveTT", "swellClock", "i",
                  {{0.0f, 0.0f}, {10.0f, 60000.0f}, {22.0f, 87000.0f}, {32.0f, 147000.0f}});
    scene.node("unitConversion", "swellDrift");
    scene.setFloat("swellDrift", "cf", 0.375f);
    scene.connect("swellClock", "o", "swellDrift", "i");
    scene.connect("swellDrift", "o", "water", "tz");

    // The buoy and its mooring mark, grouped under one DAG node.
    mivoDependencyNode* marks = scene.node("dagNode", "seaMarks", scene.world());
    mivoDependencyNode* buoy = scene.transform("buoy", 2.0f, -1.2f, 2.0f, marks);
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
    // The buoy's curves read the swell's drift turned back into its clock's
    // seconds instead of the scene time.
    scene.node("unitToTimeConversion", "buoyPhase");
    scene.setFloat("buoyPhase", "cf", 1000.0f / 0.375f);
    scene.connect("water", "tz", "buoyPhase", "i");
    scene.connect("buoyPhase", "o", "buoy_ty", "i");
    scene.connect("buoyPhase", "o", "buoy_rz", "i");

    // The camera looks down on the swell as it turns along the horizon.
    scene.setFloat3("seaCam", "r", -0.12f, 0.0f, 0.0f);
    scene.animate("animCurveTA", "seaCam", "ry", {{0.0f, 0.25f}, {32.0f, -0.25f}});
    light(scene, "moon", 0.3f, -0.19f, {0.75f, 0.8f, 0.95f}, {0.16f, 0.2f, 0.3f}, 400.0f, 1.3f,
          {"seaWater", "buoyPaint"});
}

// The headland and its tower against the last light; the camera pulls back
// and rises for the greetings.
void closingScene(mivoSceneBuilder& scene)
{
    journeyMaterial(scene, "headlandRock", 0.3f, 0.27f, 0.25f);
    journeyMaterial(scene, "closingTower", 0.92f, 0.9f, 0.85f);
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
