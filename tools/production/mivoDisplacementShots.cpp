// The harbour's displaced meshes: a flag on a pole on the quay waving in the
// wind (a one-axis wave travelling along it), rocks in the water before
// the quay with bulbs crawling over them, a flock of gulls circling over the
// bay along a loop of locators, and a school of fish leaping out of the
// water, beating their tails. The displacements bend and place the meshes in
// the vertex programs of their materials.

#include "graph/mivoDependencyNode.h"
#include "tools/production/mivoProductionShots.h"
#include "tools/production/mivoSceneBuilder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace
{
constexpr const char* kMaterialType = "mivoNativeShader";

// True when the material was made (its type can be created by name).
bool hasMaterial(mivoSceneBuilder& scene, const std::string& name)
{
    for (const mivoDependencyNode* node : scene.scene().nodes())
        if (node->name() == name)
            return true;
    return false;
}

// The materials of the displaced meshes, made before the scene's lights so
// that the lights reach them; the meshes come after the bay's scenery.
void materials(mivoSceneBuilder& scene)
{
    const struct
    {
        const char* name;
        float red, green, blue;
    } kMaterials[] = {{"poleWood", 0.35f, 0.25f, 0.15f},
                      {"flagCloth", 0.8f, 0.1f, 0.1f},
                      {"rockStone", 0.35f, 0.38f, 0.3f},
                      {"gullFeathers", 0.95f, 0.95f, 0.9f},
                      {"fishScales", 0.6f, 0.68f, 0.75f}};
    for (const auto& m : kMaterials)
        if (scene.material(kMaterialType, m.name))
            scene.setFloat3(m.name, "col", m.red, m.green, m.blue);
    // The low sun skims the gulls' wings and the fish: they glow a little of
    // their own to stand out against the sky and the water.
    if (hasMaterial(scene, "gullFeathers"))
        scene.setFloat3("gullFeathers", "inc", 0.5f, 0.5f, 0.48f);
    if (hasMaterial(scene, "fishScales"))
        scene.setFloat3("fishScales", "inc", 0.25f, 0.3f, 0.35f);
}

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
    mivoDependencyNode* base = scene.transform("flagPole", -7.0f, -0.5f, 2.5f);
    scene.mesh("flagPole", base, pole(0.1f, 5.5f), "poleWoodSG");

    const bool drawn = hasMaterial(scene, "flagCloth");
    mivoDependencyNode* cloth = scene.transform("flag", 0.1f, 4.5f, 0.0f, base);
    scene.mesh("flag", cloth, ::cloth(32, 10, 3.6f, 2.0f), "flagClothSG");
    if (!drawn)
        return;
    // The wave is laid out for the harbour camera; the quay camera rushing
    // back would see the cloth drawn out across its view.
    scene.animate("animCurveTU", "flagShape", "pvis", {{9.35f, 1.0f}, {9.4f, 0.0f}});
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
    const bool drawn = hasMaterial(scene, "rockStone");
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

// A gull heading along +z with its wings raised in a shallow V, each
// triangle twice (one for each side) so that it shows from above and below.
mivoMeshGeometry gull()
{
    mivoMeshGeometry g;
    const std::array<std::array<float, 3>, 3> wings[] = {
        {{{0.0f, 0.0f, 0.25f}, {0.0f, 0.0f, -0.2f}, {-0.7f, 0.2f, -0.1f}}},
        {{{0.0f, 0.0f, 0.25f}, {0.7f, 0.2f, -0.1f}, {0.0f, 0.0f, -0.2f}}},
        {{{0.0f, 0.0f, -0.1f}, {0.0f, 0.0f, -0.35f}, {-0.1f, 0.0f, -0.35f}}},
        {{{0.0f, 0.0f, -0.1f}, {0.1f, 0.0f, -0.35f}, {0.0f, 0.0f, -0.35f}}}};
    constexpr float kSize = 2.5f;
    for (const auto& w : wings)
        for (const float side : {1.0f, -1.0f})
        {
            const uint32_t first = static_cast<uint32_t>(g.positions.size());
            for (int k = 0; k < 3; ++k)
            {
                const std::array<float, 3>& p = w[side > 0.0f ? k : 2 - k];
                g.positions.push_back({kSize * p[0], kSize * p[1], kSize * p[2]});
                g.normals.push_back({0.0f, side, 0.0f});
            }
            g.triangles.insert(g.triangles.end(), {first, first + 1, first + 2});
        }
    return g;
}

// Gulls circle over the bay. Their displacement adds the path to the
// flock's eye-space place, so the flock rides with the harbour camera and
// its loop of locators is laid out as the camera sees it: a closed ring
// above the far water, each locator's z axis along the way. Seen from
// another camera the flock would stand elsewhere, so it shows only while
// the harbour camera plays.
void gulls(mivoSceneBuilder& scene)
{
    const bool drawn = hasMaterial(scene, "gullFeathers");
    mivoDependencyNode* camera = scene.find("harbourCam");
    // The hidden model belongs to a plain material: it has none of the
    // boids' streams that the flock's material reads.
    scene.mesh("gull", scene.transform("gullModel", 0.0f, 0.0f, 0.0f, camera), gull(), "poleWoodSG");
    scene.setInt("gullShape", "pvis", 0);
    scene.node("mivoStupidBoids", "gullFlock", camera);
    scene.connect("gullShape", "o", "gullFlock", "ig");
    scene.setInt("gullFlock", "nb", 14);
    scene.setInt("gullFlock", "s", 7);
    scene.setFloat("gullFlock", "ts", 0.3f);
    scene.setFloat("gullFlock", "rs", 1.6f);
    scene.setInt("gullFlock", "crbuff", 0);
    // Tied to the harbour camera, the flock leaves before the other cameras
    // of the harbour take over from it.
    scene.animate("animCurveTU", "gullFlock", "pvis", {{6.85f, 1.0f}, {6.9f, 0.0f}});
    scene.connect("gullFlock", "iog[0]", "gullFeathersSG", "dsm[0]");
    if (!drawn)
        return;

    scene.node("objectSet", "gullLoop");
    const std::vector<std::array<float, 3>> ring = {{-5.4f, 4.0f, -14.4f}, {-1.2f, 6.0f, -18.0f}, {4.2f, 5.5f, -16.2f},
                                                    {6.0f, 4.0f, -12.0f},  {1.8f, 3.2f, -9.6f},   {-3.6f, 3.2f, -10.8f},
                                                    {-5.4f, 4.0f, -14.4f}};
    const size_t n = ring.size();
    for (size_t k = 0; k < n; ++k)
    {
        // Along the chord through the neighbours; the ring's ends meet.
        const std::array<float, 3>& before = ring[k == 0 ? n - 2 : k - 1];
        const std::array<float, 3>& after = ring[k + 1 == n ? 1 : k + 1];
        const std::string name = "gullWay" + std::to_string(k);
        scene.transform(name, ring[k][0], ring[k][1], ring[k][2]);
        scene.setFloat3(name, "r", 0.0f, std::atan2(after[0] - before[0], after[2] - before[2]), 0.0f);
        scene.connect(name, "iog[0]", "gullLoop", "dsm[" + std::to_string(k) + "]");
    }
    scene.node("mivoStupidBoidsDisplacement", "gullFlight");
    scene.connect("gullLoop", "pcnr", "gullFlight", "pcnr");
    scene.setInt("gullFlight", "texr", 0);
    scene.setInt("gullFlight", "texw", 0);
    scene.animate("animCurveTL", "gullFlight", "toff", {{0.0f, 0.0f}, {16.0f, 1.6f}});
    scene.connect("gullFlight", "ssc", "gullFeathers", "dsc");
}

// A fish heading along +x, its flank in the x-y plane: a body of diamond
// sections from the tail's root (x -0.45) to the snout (x 0.55) and a tail
// fin behind. The front follows the spine (bone 0), the tail its own bone
// (bone 1) that turns about the middle; between them the weights blend.
mivoMeshGeometry fish()
{
    mivoMeshGeometry g;
    const auto vertex = [&g](const std::array<float, 3>& p, const std::array<float, 3>& n)
    {
        const float tail = std::clamp((0.1f - p[0]) / 0.3f, 0.0f, 1.0f);
        g.positions.push_back(p);
        g.normals.push_back(n);
        g.weights.push_back({1.0f - tail, tail, 0.0f, 0.0f});
        g.bones.push_back({0.0f, 1.0f, -1.0f, -1.0f});
        return static_cast<uint32_t>(g.positions.size() - 1);
    };
    // Half height and half width of each section along x.
    const std::array<std::array<float, 3>, 6> sections = {{{-0.45f, 0.05f, 0.02f},
                                                           {-0.25f, 0.2f, 0.07f},
                                                           {0.0f, 0.3f, 0.1f},
                                                           {0.25f, 0.27f, 0.09f},
                                                           {0.45f, 0.14f, 0.05f},
                                                           {0.55f, 0.0f, 0.0f}}};
    // The section's corners: top, near side, bottom, far side.
    const std::array<std::array<float, 2>, 4> around = {{{1, 0}, {0, 1}, {-1, 0}, {0, -1}}};
    for (size_t k = 0; k + 1 < sections.size(); ++k)
        for (size_t a = 0; a < 4; ++a)
        {
            const auto& c0 = around[a];
            const auto& c1 = around[(a + 1) % 4];
            // The face between two neighbouring corners, flat shaded.
            const std::array<float, 3> n = {0.0f, c0[0] + c1[0], c0[1] + c1[1]};
            const float length = std::sqrt(n[1] * n[1] + n[2] * n[2]);
            const std::array<float, 3> normal = {0.0f, n[1] / length, n[2] / length};
            const auto corner = [&](size_t s, const std::array<float, 2>& c) {
                return std::array<float, 3>{sections[s][0], c[0] * sections[s][1], c[1] * sections[s][2]};
            };
            const uint32_t v0 = vertex(corner(k, c0), normal), v1 = vertex(corner(k, c1), normal),
                           v2 = vertex(corner(k + 1, c1), normal), v3 = vertex(corner(k + 1, c0), normal);
            g.triangles.insert(g.triangles.end(), {v0, v2, v1, v0, v3, v2});
        }
    // The tail fin, one triangle for each side.
    for (const float side : {1.0f, -1.0f})
    {
        const uint32_t root = vertex({-0.42f, 0.0f, 0.0f}, {0.0f, 0.0f, side});
        const uint32_t top = vertex({-0.75f, 0.3f, 0.0f}, {0.0f, 0.0f, side});
        const uint32_t bottom = vertex({-0.75f, -0.3f, 0.0f}, {0.0f, 0.0f, side});
        g.triangles.insert(g.triangles.end(), side > 0.0f ? std::initializer_list<uint32_t>{root, bottom, top}
                                                          : std::initializer_list<uint32_t>{root, top, bottom});
    }
    return g;
}

// A school of fish leaps twice out of the bay right of the harbour camera,
// each fish at its own speed and its own phase of the tail's beat. The
// skinned displacement places the fish in the world along the path through
// the locators and bends each by the pose its phase reads from the bake of
// the skeleton's beat.
void leapingFish(mivoSceneBuilder& scene)
{
    const bool drawn = hasMaterial(scene, "fishScales");
    // The skeleton: the spine stays, the tail beats up and down twice a second.
    scene.node("joint", "fishSpine", scene.world());
    scene.node("joint", "fishTail", scene.world());
    scene.animate("animCurveTA", "fishTail", "rz",
                  {{0.0f, -0.4f}, {0.125f, 0.0f}, {0.25f, 0.4f}, {0.375f, 0.0f}, {0.5f, -0.4f}});
    scene.node("skinCluster", "fishSkin");
    scene.connect("fishSpine", "wm[0]", "fishSkin", "ma[0]");
    scene.connect("fishTail", "wm[0]", "fishSkin", "ma[1]");
    scene.mesh("fish", scene.transform("fishModel", 0.0f, 0.0f, 0.0f), fish(), "poleWoodSG");
    scene.connect("fishSkin", "og[0]", "fishShape", "i");
    scene.setInt("fishShape", "pvis", 0);
    scene.node("mivoStupidBoids", "fishSchool", scene.world());
    scene.connect("fishShape", "o", "fishSchool", "ig");
    scene.setInt("fishSchool", "nb", 10);
    scene.setInt("fishSchool", "s", 3);
    scene.setFloat("fishSchool", "ts", 1.0f);
    scene.setFloat("fishSchool", "rs", 0.8f);
    // Every fish upright, a little above or beside the path.
    scene.setFloat("fishSchool", "mmta0", 1.3f);
    scene.setFloat("fishSchool", "mmta1", 1.85f);
    scene.connect("fishSchool", "iog[0]", "fishScalesSG", "dsm[0]");
    if (!drawn)
        return;

    scene.node("objectSet", "fishWay");
    const std::array<std::array<float, 2>, 9> way = {{{3.0f, -3.2f},
                                                      {4.8f, -0.6f},
                                                      {6.3f, 0.5f},
                                                      {7.8f, -0.6f},
                                                      {9.6f, -3.2f},
                                                      {11.4f, -0.6f},
                                                      {12.9f, 0.5f},
                                                      {14.4f, -0.6f},
                                                      {16.2f, -3.2f}}};
    for (size_t k = 0; k < way.size(); ++k)
    {
        const std::string name = "fishWay" + std::to_string(k);
        scene.transform(name, way[k][0], way[k][1], 9.0f);
        scene.connect(name, "iog[0]", "fishWay", "dsm[" + std::to_string(k) + "]");
    }
    scene.node("mivoStupidSkinnedBoidsDisplacement", "fishSwim");
    scene.connect("fishWay", "pcnr", "fishSwim", "pcnr");
    scene.connect("fishShape", "o", "fishSwim", "ig");
    scene.setInt("fishSwim", "texr", 0);
    scene.setInt("fishSwim", "texw", 0);
    scene.setInt("fishSwim", "nof", 12);
    scene.setFloat("fishSwim", "bs", 1.6f);
    scene.animate("animCurveTL", "fishSwim", "toff", {{0.0f, 0.0f}, {16.0f, 3.2f}});
    scene.animate("animCurveTU", "fishSwim", "aoff", {{0.0f, 0.0f}, {16.0f, 96.0f}});
    scene.connect("fishSwim", "ssc", "fishScales", "dsc");
}
} // namespace

MIVO_PRODUCTION_SHOT("harbour", 150, materials);
MIVO_PRODUCTION_SHOT("harbour", 240, flag);
MIVO_PRODUCTION_SHOT("harbour", 250, rocks);
MIVO_PRODUCTION_SHOT("harbour", 260, gulls);
MIVO_PRODUCTION_SHOT("harbour", 270, leapingFish);
