// The harbour's procedural geometry: a sea fan of coral growing in the
// shallows before the quay (a diffusion-limited aggregate whose points each
// carry a small block of coral, baked into one mesh by the instancing
// surface), and lamps along the quay (one lamp drawn once per point of a
// point mesh by the geometry instancer). Out on the open sea, two
// will-o'-the-wisps: glowing threads, each the path of a heavy point flung
// between two unseen pulls (the attractors surface), that spin themselves
// out over the swell and wind up again.

#include "tools/production/mivoProductionShots.h"
#include "tools/production/mivoSceneBuilder.h"

#include <array>
#include <string>
#include <tuple>
#include <vector>

namespace
{
constexpr const char* kGeometryMaterialType = "mivoNativeShader";

bool material(mivoSceneBuilder& scene, const std::string& name, float red, float green, float blue)
{
    if (!scene.material(kGeometryMaterialType, name))
        return false;
    scene.setFloat3(name, "col", red, green, blue);
    return true;
}

// The fan grows in its own plane (x-y) from one seed, a point more each
// frame, and every point gets a block of coral; the fan stands on the sea
// floor with its lower half under the water.
void coral(mivoSceneBuilder& scene)
{
    const bool drawn = material(scene, "coralPink", 0.95f, 0.45f, 0.4f);
    mivoDependencyNode* place = scene.transform("coralFan", 3.5f, -0.6f, 12.0f);
    scene.setFloat3("coralFan", "s", 16.0f, 16.0f, 16.0f);
    scene.node("mivoDLAGeometry", "coralGrowth", place);
    scene.setInt("coralGrowth", "type", 1);
    scene.setInt("coralGrowth", "seed", 7);
    scene.animate("animCurveTU", "coralGrowth", "noi", {{0.0f, 1.0f}, {10.0f, 400.0f}});
    scene.mesh("coralBlock", scene.transform("coralBlock", 0.0f, 0.0f, 0.0f),
               mivoBoxGeometry(-0.05f, -0.05f, -0.05f, 0.05f, 0.05f, 0.05f), "");
    // The points are placed in the world by the fan's transform; the baked
    // mesh hangs directly below the world.
    scene.node("mivoInstancingSurface", "coral", scene.world());
    scene.connect("coralBlockShape", "o", "coral", "inm");
    scene.connect("coralGrowth", "o", "coral", "iig");
    if (drawn)
        scene.member("coral", "coralPinkSG");
}

// A lamp post standing at the origin: an iron post with a glowing head.
void lamps(mivoSceneBuilder& scene)
{
    const bool iron = material(scene, "lampIron", 0.12f, 0.12f, 0.14f);
    const bool glow = material(scene, "lampGlow", 1.0f, 0.85f, 0.45f);
    if (glow)
        scene.setFloat3("lampGlow", "inc", 0.9f, 0.75f, 0.35f);
    const std::vector<std::array<float, 3>> places = {
        {-10.0f, -0.5f, 2.2f}, {-5.0f, -0.5f, 2.2f}, {0.0f, -0.5f, 2.2f}, {5.0f, -0.5f, 2.2f}};
    scene.pointMesh("lampPlaces", scene.transform("lampPlaces", 0.0f, 0.0f, 0.0f), places, "");

    mivoDependencyNode* lamps = scene.node("mivoGeometryInstancer", "quayLamps", scene.world());
    scene.connect("lampPlacesShape", "o", "quayLamps", "inm");
    mivoDependencyNode* lamp = scene.transform("lamp", 0.0f, 0.0f, 0.0f, lamps);
    if (iron)
        scene.mesh("lampPost", lamp, mivoBoxGeometry(-0.08f, 0.0f, -0.08f, 0.08f, 2.6f, 0.08f), "lampIronSG");
    if (glow)
        scene.mesh("lampHead", lamp, mivoBoxGeometry(-0.22f, 2.6f, -0.22f, 0.22f, 3.1f, 0.22f), "lampGlowSG");
}

void geometry(mivoSceneBuilder& scene)
{
    coral(scene);
    lamps(scene);
}

// A wisp's thread: a thin tube of five sides flown from near the first pull
// and drawn out from its start through the first 20 s of the scene, then
// taken in from its start until 30 s.
void wispThread(mivoSceneBuilder& scene, const std::string& name, mivoDependencyNode* parent,
                std::array<float, 3> start, std::array<float, 3> velocity, const std::string& material)
{
    scene.node("mivoAttractorsSurface", name, parent);
    scene.setFloat3(name, "hipos", start[0], start[1], start[2]);
    scene.setFloat3(name, "hivel", velocity[0], velocity[1], velocity[2]);
    scene.setInt(name, "nseg", 240);
    scene.setInt(name, "nppring", 5);
    scene.setFloat(name, "rrad", 0.03f);
    scene.setFloat(name, "attrgmass", 0.0001f);
    scene.setFloat(name, "tstep", 1.0f);
    scene.connect("wispPullSet", "pcnr", name, "pcnr");
    scene.animate("animCurveTU", name, "lastseg", {{0.0f, 0.0f}, {20.0f, 100.0f}});
    scene.animate("animCurveTU", name, "firstseg", {{20.0f, 0.0f}, {30.0f, 100.0f}});
    if (!material.empty())
        scene.member(name, material + "SG");
}

// The pulls are two metaballs grouped under one metaobject node, the set's
// only member. The threads hang below a native-mesh node in a group that
// turns slowly over the water; they fly in the group's own space, where the
// pulls stand.
void seaWisps(mivoSceneBuilder& scene)
{
    const bool pale = material(scene, "wispPale", 0.55f, 0.95f, 0.8f);
    if (pale)
        scene.setFloat3("wispPale", "inc", 0.45f, 0.85f, 0.7f);
    const bool blue = material(scene, "wispBlue", 0.5f, 0.7f, 1.0f);
    if (blue)
        scene.setFloat3("wispBlue", "inc", 0.4f, 0.6f, 0.95f);

    scene.node("objectSet", "wispPullSet");
    mivoDependencyNode* pulls = scene.node("mivoMetaObject", "wispPulls", scene.world());
    scene.member("wispPulls", "wispPullSet");
    for (const auto& [name, x, y] : {std::tuple{"wispPullA", -1.0f, 0.1f}, std::tuple{"wispPullB", 1.0f, 0.5f}})
    {
        scene.node("mivoMetaball", std::string(name) + "Ball", scene.transform(name, x, y, 0.0f, pulls));
        scene.setFloat(std::string(name) + "Ball", "mgncoff", 0.3f);
    }

    mivoDependencyNode* group = scene.node("mivoInstancer", "seaWisps", scene.world());
    scene.setFloat3("seaWisps", "t", 0.3f, 0.3f, 9.0f);
    scene.setFloat3("seaWisps", "s", 1.3f, 1.3f, 1.3f);
    scene.animate("animCurveTA", "seaWisps", "ry", {{0.0f, 0.0f}, {32.0f, 1.6f}});
    mivoDependencyNode* threads = scene.node("mivoNativeMesh", "wispThreads", group);
    wispThread(scene, "wispThreadA", threads, {0.0f, -0.1f, 1.0f}, {6.0f, 3.0f, -4.0f}, pale ? "wispPale" : "");
    wispThread(scene, "wispThreadB", threads, {0.2f, 0.8f, -0.8f}, {-5.0f, -2.0f, 3.5f}, blue ? "wispBlue" : "");
}
} // namespace

MIVO_PRODUCTION_SHOT("harbour", 220, geometry);
MIVO_PRODUCTION_SHOT("sea", 200, seaWisps);
