// The meshes of the harbour and the lighthouse, drawn through the production's
// material: the quay and a boat hull crossing the bay, the lighthouse tower
// turning slowly, and the translucent glass of its lamp. Each shape is
// flat-shaded: every triangle has vertices of its own with the face's normal.

#include "graph/mivoDependencyNode.h"
#include "graph/mivoNodeContainer.h"
#include "tools/production/mivoProductionShots.h"
#include "tools/production/mivoSceneBuilder.h"

#include <array>
#include <cmath>
#include <initializer_list>

namespace
{
using Point = std::array<float, 3>;

// The material every shape is drawn with.
constexpr const char* kShotMaterialType = "mivoNativeShader";

Point minus(const Point& a, const Point& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

Point unitCross(const Point& a, const Point& b)
{
    const Point c = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    const float length = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
    return length > 0.0f ? Point{c[0] / length, c[1] / length, c[2] / length} : Point{0.0f, 1.0f, 0.0f};
}

// A planar polygon, its corners counter-clockwise seen from outside, as a fan.
void face(mivoMeshGeometry& geometry, std::initializer_list<Point> corners)
{
    const Point* c = corners.begin();
    const Point normal = unitCross(minus(c[1], c[0]), minus(c[2], c[0]));
    const uint32_t first = static_cast<uint32_t>(geometry.positions.size());
    for (const Point& corner : corners)
    {
        geometry.positions.push_back(corner);
        geometry.normals.push_back(normal);
    }
    for (uint32_t i = 1; i + 1 < corners.size(); ++i)
        geometry.triangles.insert(geometry.triangles.end(), {first, first + i, first + i + 1});
}

// A box from (x0, y0, z0) to (x1, y1, z1).
mivoMeshGeometry box(float x0, float y0, float z0, float x1, float y1, float z1)
{
    mivoMeshGeometry g;
    face(g, {{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}});
    face(g, {{x1, y0, z0}, {x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}});
    face(g, {{x1, y0, z1}, {x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}});
    face(g, {{x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}});
    face(g, {{x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}, {x0, y1, z0}});
    face(g, {{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}});
    return g;
}

// A boat hull along x: a deck of the given length and beam over a narrower
// keel, pointed at the bow (+x).
mivoMeshGeometry hull(float length, float beam, float depth)
{
    const float h = length / 2.0f, b = beam / 2.0f, k = beam / 6.0f;
    const Point deckStern0 = {-h, 0, -b}, deckStern1 = {-h, 0, b}, deckMid0 = {h * 0.5f, 0, -b},
                deckMid1 = {h * 0.5f, 0, b}, bow = {h, 0, 0};
    const Point keelStern0 = {-h * 0.9f, -depth, -k}, keelStern1 = {-h * 0.9f, -depth, k},
                keelMid0 = {h * 0.45f, -depth, -k}, keelMid1 = {h * 0.45f, -depth, k},
                keelBow = {h * 0.9f, -depth * 0.5f, 0};
    mivoMeshGeometry g;
    face(g, {deckStern1, deckMid1, deckMid0, deckStern0});
    face(g, {deckMid1, bow, deckMid0});
    face(g, {deckStern1, keelStern1, keelMid1, deckMid1});
    face(g, {deckStern0, deckMid0, keelMid0, keelStern0});
    face(g, {deckMid1, keelMid1, keelBow, bow});
    face(g, {deckMid0, bow, keelBow, keelMid0});
    face(g, {keelStern0, keelMid0, keelMid1, keelStern1});
    face(g, {keelMid0, keelBow, keelMid1});
    face(g, {deckStern0, keelStern0, keelStern1, deckStern1});
    return g;
}

// A tapered tower of `sides` faces from radius r0 at y 0 to r1 at y height,
// closed at the top. Its texture coordinates run round the tower (one unit
// per face) and up it (one unit per `course` of height), so that a tiled
// picture wraps it; the top takes its x and z.
mivoMeshGeometry tower(int sides, float r0, float r1, float height, float course)
{
    mivoMeshGeometry g;
    const float step = 6.2831853f / static_cast<float>(sides);
    const float top = height / course;
    for (int i = 0; i < sides; ++i)
    {
        const float a0 = step * static_cast<float>(i), a1 = step * static_cast<float>(i + 1);
        const Point b0 = {r0 * std::cos(a0), 0, -r0 * std::sin(a0)}, b1 = {r0 * std::cos(a1), 0, -r0 * std::sin(a1)};
        const Point t0 = {r1 * std::cos(a0), height, -r1 * std::sin(a0)},
                    t1 = {r1 * std::cos(a1), height, -r1 * std::sin(a1)};
        const float u = static_cast<float>(i);
        face(g, {b0, b1, t1, t0});
        g.texCoords.insert(g.texCoords.end(), {{u, 0.0f}, {u + 1.0f, 0.0f}, {u + 1.0f, top}, {u, top}});
        face(g, {{0, height, 0}, t0, t1});
        g.texCoords.insert(g.texCoords.end(), {{0.0f, 0.0f}, {t0[0], t0[2]}, {t1[0], t1[2]}});
    }
    return g;
}

bool stoneMaterial(mivoSceneBuilder& scene, const std::string& name, float red, float green, float blue)
{
    if (!scene.material(kShotMaterialType, name))
        return false;
    scene.setFloat3(name, "col", red, green, blue);
    // The translucency pre-pass's shader, made with the first native material.
    scene.staticShader("frontFaceShader");
    return true;
}

void harbourMeshes(mivoSceneBuilder& scene)
{
    stoneMaterial(scene, "quayStone", 0.55f, 0.5f, 0.45f);
    stoneMaterial(scene, "hullPaint", 0.7f, 0.15f, 0.1f);
    scene.mesh("quay", scene.transform("quay", 0.0f, -1.0f, 0.0f), box(-12.0f, -1.0f, -3.0f, 12.0f, 0.5f, 3.0f),
               "quayStoneSG");
    // The boat crosses the bay in front of the quay on its own curve; the hull rocks.
    scene.setFloat3("bay", "t", 0.0f, 0.0f, 8.0f);
    scene.mesh("hull", scene.find("boat"), hull(6.0f, 2.4f, 1.2f), "hullPaintSG");
    scene.animate("animCurveTA", "boat", "rx",
                  {{0.0f, -0.08f}, {4.0f, 0.08f}, {8.0f, -0.08f}, {12.0f, 0.08f}, {16.0f, -0.08f}});
}

void lighthouseMeshes(mivoSceneBuilder& scene)
{
    stoneMaterial(scene, "towerStone", 0.9f, 0.88f, 0.8f);
    mivoDependencyNode* tower = scene.transform("tower", 0.0f, -2.0f, 0.0f);
    scene.mesh("tower", tower, ::tower(8, 1.6f, 1.0f, 9.0f, 1.0f), "towerStoneSG");
    scene.animate("animCurveTA", "tower", "ry", {{0.0f, 0.0f}, {8.0f, 0.6f}});
}

// The lamp on top of the tower (made by the post-processing shot) is
// translucent glass: it glows warmer where the light passes through more of it.
void lampTranslucency(mivoSceneBuilder& scene)
{
    bool found = false;
    for (const mivoDependencyNode* node : scene.scene().nodes())
        found = found || node->name() == "lampGlass";
    if (!found)
        return;
    scene.setInt("lampGlass", "utransl", 1);
    scene.setFloat3("lampGlass", "transl0", 0.35f, 0.15f, 0.0f);
    scene.setFloat3("lampGlass", "transl1", 1.0f, 0.85f, 0.4f);
    scene.setFloat("lampGlass", "transls", 1.4f);
}
} // namespace

MIVO_PRODUCTION_SHOT("harbour", 100, harbourMeshes);
MIVO_PRODUCTION_SHOT("lighthouse", 100, lighthouseMeshes);
MIVO_PRODUCTION_SHOT("lighthouse", 330, lampTranslucency);
