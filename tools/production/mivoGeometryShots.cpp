// The harbour's procedural geometry: a sea fan of coral growing in the
// shallows before the quay (a diffusion-limited aggregate whose points each
// carry a small block of coral, baked into one mesh by the instancing
// surface), and lamps along the quay (one lamp drawn once per point of a
// point mesh by the geometry instancer).

#include "tools/production/mivoProductionShots.h"
#include "tools/production/mivoSceneBuilder.h"

#include <array>
#include <string>
#include <vector>

namespace
{
constexpr const char* kMaterialType = "mivoNativeShader";

bool material(mivoSceneBuilder& scene, const std::string& name, float red, float green, float blue)
{
    if (!scene.material(kMaterialType, name))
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
} // namespace

MIVO_PRODUCTION_SHOT("harbour", 220, geometry);
