// Ribbons in the production: a wake of two flat trails behind the boat's
// stern as it crosses the bay, and ribbons of light swirling round the top
// of the lighthouse, their leaders pulled by two metaballs that circle the
// tower. The ribbons follow the scene's time: their "itime" runs with it.

#include "tools/production/mivoProductionShots.h"
#include "tools/production/mivoSceneBuilder.h"

#include <array>
#include <string>
#include <vector>

namespace
{
// A glowing, double-sided material for the ribbons.
void ribbonMaterial(mivoSceneBuilder& scene, const std::string& name, std::array<float, 3> colour,
                    std::array<float, 3> glow)
{
    if (!scene.material("mivoNativeShader", name))
        return;
    scene.setFloat3(name, "col", colour[0], colour[1], colour[2]);
    scene.setFloat3(name, "inc", glow[0], glow[1], glow[2]);
    scene.setInt(name, "dsd", 1);
}

// The seeds of a ribbons node: a shape whose vertices are the seeds and
// whose one triangle is a point, drawing nothing.
void seeds(mivoSceneBuilder& scene, const std::string& name, mivoDependencyNode* parent,
           const std::vector<std::array<float, 3>>& points, const std::string& shadingEngine)
{
    mivoMeshGeometry geometry;
    geometry.positions = points;
    geometry.normals.assign(points.size(), {0.0f, 1.0f, 0.0f});
    geometry.triangles = {0, 0, 0};
    scene.mesh(name, parent, geometry, shadingEngine);
}

// Trail ribbons of `slots` rings of two vertices, `width` wide, from the
// seeds' shape, drawn in the material after the seeds' shape (its first
// member); "itime" runs with the scene.
void trails(mivoSceneBuilder& scene, const std::string& name, const std::string& seedShape, int32_t slots, float width,
            const std::string& material, float endSeconds)
{
    scene.node("mivoRibbonsSurface", name, scene.transform(name + "Place", 0.0f, 0.0f, 0.0f));
    scene.setInt(name, "ribbtype", 2);
    scene.setInt(name, "nos", slots);
    scene.setInt(name, "nrails", 2);
    scene.setFloat(name, "rw", width / 2.0f);
    scene.connect(seedShape, "o", name, "igeom");
    scene.connect(name, "iog[0]", material + "SG", "dsm[1]");
    scene.animate("animCurveTU", name, "itime", {{0.0f, 0.0f}, {endSeconds, endSeconds}});
}

// The wake lies flat on the water: the rings' up vector is across the
// boat's course, so each ring of two spans the water sideways.
void boatWake(mivoSceneBuilder& scene)
{
    ribbonMaterial(scene, "wakeFoam", {0.8f, 0.9f, 0.95f}, {0.45f, 0.55f, 0.6f});
    seeds(scene, "wakeSeeds", scene.find("boat"), {{-3.1f, -0.3f, 0.7f}, {-3.1f, -0.3f, -0.7f}}, "wakeFoamSG");
    trails(scene, "boatWake", "wakeSeedsShape", 48, 1.0f, "wakeFoam", 16.0f);
    scene.setFloat3("boatWake", "upvec", 0.0f, 0.0f, 1.0f);
}

// Three leaders start at the lamp room and fall toward two metaballs on
// arms turning round the tower at different heights; their trails swirl.
void lighthouseRibbons(mivoSceneBuilder& scene)
{
    ribbonMaterial(scene, "lampRibbonGlow", {1.0f, 0.85f, 0.45f}, {0.9f, 0.7f, 0.3f});
    mivoDependencyNode* lamp = scene.transform("lampRibbonSeeds", 0.0f, 7.4f, 0.0f);
    seeds(scene, "lampSeeds", lamp, {{2.2f, 0.0f, 0.0f}, {-1.1f, 0.3f, 1.9f}, {-1.1f, -0.3f, -1.9f}},
          "lampRibbonGlowSG");

    scene.node("objectSet", "lampPulls");
    const struct
    {
        const char* name;
        float x, y, turns;
    } arms[] = {{"lampPullA", 3.0f, 7.8f, 2.0f}, {"lampPullB", -3.5f, 6.6f, -1.5f}};
    int32_t member = 0;
    for (const auto& arm : arms)
    {
        const std::string name = arm.name;
        scene.transform(name + "Arm", 0.0f, arm.y, 0.0f);
        scene.animate("animCurveTA", name + "Arm", "ry", {{0.0f, 0.0f}, {8.0f, arm.turns * 6.2831853f}});
        mivoDependencyNode* place = scene.transform(name, arm.x, 0.0f, 0.0f, scene.find(name + "Arm"));
        scene.node("mivoMetaball", name + "Ball", place);
        scene.setFloat(name + "Ball", "mgn", 0.1f);
        scene.setFloat(name + "Ball", "mgncoff", 0.3f);
        scene.connect(name + "Arm", "iog[0]", "lampPulls", "dsm[" + std::to_string(member++) + "]");
    }

    trails(scene, "lampRibbons", "lampSeedsShape", 40, 0.24f, "lampRibbonGlow", 8.0f);
    scene.setInt("lampRibbons", "useattr", 1);
    scene.connect("lampPulls", "pcnr", "lampRibbons", "pcnr");
}
} // namespace

MIVO_PRODUCTION_SHOT("harbour", 300, boatWake);
MIVO_PRODUCTION_SHOT("lighthouse", 300, lighthouseRibbons);
