// The harbour's displaced meshes: a flag on a pole on the quay waving in the
// wind (a one-axis wave travelling along it), and rocks in the water before
// the quay with bulbs crawling over them. The displacements bend
// the meshes in the vertex programs of their materials.

#include "tools/production/mivoProductionShots.h"
#include "tools/production/mivoSceneBuilder.h"

#include <array>
#include <cmath>
#include <string>

namespace
{
constexpr const char* kMaterialType = "mivoNativeShader";

// A flat grid in the x-y plane facing +z, `columns` x `rows` cells over
// width x height, its left edge at x 0 and centred on y 0.
mivoMeshGeometry cloth(int columns, int rows, float width, float height)
{
    mivoMeshGeometry g;
    for (int j = 0; j <= rows; ++j)
        for (int i = 0; i <= columns; ++i)
        {
            const float u = static_cast<float>(i) / static_cast<float>(columns);
            const float v = static_cast<float>(j) / static_cast<float>(rows);
            g.positions.push_back({u * width, (v - 0.5f) * height, 0.0f});
            g.normals.push_back({0.0f, 0.0f, 1.0f});
            g.texCoords.push_back({u, v});
        }
    const auto at = [columns](int i, int j) { return static_cast<uint32_t>(j * (columns + 1) + i); };
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i)
            g.triangles.insert(g.triangles.end(),
                               {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    return g;
}

// A rounded rock: a sphere of radius r squashed to `flat` of its height,
// with the longitude as the first texture coordinate so that the bulbs
// travel around it.
mivoMeshGeometry rock(float r, float flat, int slices, int stacks)
{
    mivoMeshGeometry g;
    const float pi = 3.14159265f;
    for (int j = 0; j <= stacks; ++j)
        for (int i = 0; i <= slices; ++i)
        {
            const float u = static_cast<float>(i) / static_cast<float>(slices);
            const float v = static_cast<float>(j) / static_cast<float>(stacks);
            const float around = 2.0f * pi * u, up = pi * (v - 0.5f);
            const std::array<float, 3> n = {std::cos(up) * std::cos(around), std::sin(up),
                                            -std::cos(up) * std::sin(around)};
            g.positions.push_back({r * n[0], r * flat * n[1], r * n[2]});
            g.normals.push_back(n);
            g.texCoords.push_back({u, v});
        }
    const auto at = [slices](int i, int j) { return static_cast<uint32_t>(j * (slices + 1) + i); };
    for (int j = 0; j < stacks; ++j)
        for (int i = 0; i < slices; ++i)
            g.triangles.insert(g.triangles.end(),
                               {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    return g;
}

// A thin box for the flag pole, from the ground at y 0 to y height.
mivoMeshGeometry pole(float half, float height)
{
    mivoMeshGeometry g;
    const float x[2] = {-half, half}, z[2] = {-half, half};
    // Four sides, each a quad with its outward normal.
    const std::array<std::array<float, 3>, 4> normals = {{{0, 0, 1}, {1, 0, 0}, {0, 0, -1}, {-1, 0, 0}}};
    const std::array<std::array<float, 2>, 5> ring = {
        {{x[0], z[1]}, {x[1], z[1]}, {x[1], z[0]}, {x[0], z[0]}, {x[0], z[1]}}};
    for (int s = 0; s < 4; ++s)
    {
        const uint32_t first = static_cast<uint32_t>(g.positions.size());
        for (const std::array<float, 3>& corner :
             {std::array<float, 3>{ring[s][0], 0, ring[s][1]}, std::array<float, 3>{ring[s + 1][0], 0, ring[s + 1][1]},
              std::array<float, 3>{ring[s + 1][0], height, ring[s + 1][1]},
              std::array<float, 3>{ring[s][0], height, ring[s][1]}})
        {
            g.positions.push_back(corner);
            g.normals.push_back(normals[s]);
        }
        g.triangles.insert(g.triangles.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
    }
    return g;
}

void flag(mivoSceneBuilder& scene)
{
    if (scene.material(kMaterialType, "poleWood"))
        scene.setFloat3("poleWood", "col", 0.35f, 0.25f, 0.15f);
    mivoDependencyNode* base = scene.transform("flagPole", -7.0f, -0.5f, 2.5f);
    scene.mesh("flagPole", base, pole(0.1f, 5.5f), "poleWoodSG");

    const bool drawn = scene.material(kMaterialType, "flagCloth");
    mivoDependencyNode* cloth = scene.transform("flag", 0.1f, 4.5f, 0.0f, base);
    scene.mesh("flag", cloth, ::cloth(32, 10, 3.6f, 2.0f), "flagClothSG");
    if (!drawn)
        return;
    scene.setFloat3("flagCloth", "col", 0.8f, 0.1f, 0.1f);
    // The wave runs along the flag's length (eye-space x as the harbour
    // camera sees it) and widens the cloth across it; its centre travels with
    // the wind.
    scene.node("mivoOneAxisDisplacement", "wind");
    scene.setInt("wind", "ua", 0);
    scene.setFloat3("wind", "sc", -7.0f, 2.0f, -17.5f);
    scene.setFloat("wind", "p1", 0.25f);
    scene.setFloat("wind", "p2", 2.6f);
    scene.animate("animCurveTL", "wind", "sc0", {{0.0f, -7.0f}, {16.0f, -31.0f}});
    // The cloth's middle as the rising camera sees it.
    scene.animate("animCurveTL", "wind", "sc1", {{0.0f, 2.0f}, {16.0f, -2.0f}});
    scene.connect("wind", "ssc", "flagCloth", "dsc");
}

void rocks(mivoSceneBuilder& scene)
{
    const bool drawn = scene.material(kMaterialType, "rockStone");
    const std::array<std::array<float, 4>, 3> places = {
        {{10.5f, -1.8f, 4.5f, 1.4f}, {12.5f, -2.0f, 3.0f, 1.0f}, {9.0f, -2.1f, 6.0f, 0.8f}}};
    for (size_t k = 0; k < places.size(); ++k)
    {
        const std::string name = "rock" + std::to_string(k);
        mivoDependencyNode* place = scene.transform(name, places[k][0], places[k][1], places[k][2]);
        scene.mesh(name, place, rock(places[k][3], 0.6f, 32, 12), "rockStoneSG");
    }
    if (!drawn)
        return;
    scene.setFloat3("rockStone", "col", 0.35f, 0.38f, 0.3f);
    scene.node("mivoBulbDisplacement", "barnacles");
    scene.setInt("barnacles", "nob", 6);
    scene.setInt("barnacles", "texr", 0);
    scene.setInt("barnacles", "bs", 6);
    scene.setFloat("barnacles", "tcs", 2.0f);
    scene.setFloat("barnacles", "mag0", 0.1f);
    scene.setFloat("barnacles", "mag1", 0.35f);
    scene.animate("animCurveTU", "barnacles", "t", {{0.0f, 0.0f}, {16.0f, 1.0f}});
    scene.connect("barnacles", "ssc", "rockStone", "dsc");
}
} // namespace

MIVO_PRODUCTION_SHOT("harbour", 200, flag);
MIVO_PRODUCTION_SHOT("harbour", 210, rocks);
