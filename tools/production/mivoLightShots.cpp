// The lights of the production. The harbour at dawn is lit by a low sun and
// a wide, pale ambient glow over the bay, and the boat carries a lamp; the
// lighthouse's beam turns over the quay around the tower, its crates
// throwing soft shadows that sweep round with it. Every material of a scene
// is lit by every light of the scene.

#include "nodes/materials/mivoSurfaceShaderNode.h"
#include "tools/production/mivoProductionShots.h"
#include "tools/production/mivoSceneBuilder.h"

#include <cmath>
#include <string>
#include <vector>

namespace
{
constexpr const char* kLightMaterialType = "mivoNativeShader";
constexpr float kLightTurn = 6.2831853f;

// Lights every material of the scene with the lights, in the order given.
void lightMaterials(mivoSceneBuilder& scene, const std::vector<std::string>& lights)
{
    std::vector<std::string> materials;
    for (mivoDependencyNode* node : scene.scene().nodes())
        if (node->isOfType(mivoSurfaceShaderNode::kTypeId))
            materials.push_back(node->name());
    for (const std::string& material : materials)
        scene.lightMaterial(material, lights);
}

// A light of the type under a new transform placed at x, y, z and turned by rx, ry.
void light(mivoSceneBuilder& scene, const std::string& type, const std::string& name, mivoDependencyNode* parent,
           float x, float y, float z, float rx, float ry)
{
    mivoDependencyNode* place = scene.transform(name + "Place", x, y, z, parent);
    scene.setFloat3(name + "Place", "r", rx, ry, 0.0f);
    scene.node(type, name, place);
}

void harbourLights(mivoSceneBuilder& scene)
{
    // The sun low over the hills behind the camera, to the left.
    light(scene, "mivoDirectionalLight", "sun", nullptr, 0, 0, 0, 2.7f, -0.5f);
    scene.setFloat3("sun", "lc", 1.0f, 0.85f, 0.65f);
    scene.setFloat("sun", "i", 0.9f);
    // A pale glow filling the bay: strong over the water, gone far off.
    light(scene, "mivoSphericalAmbientLight", "bayGlow", nullptr, 0, 2, 4, 0, 0);
    scene.setFloat3("bayGlowPlace", "s", 40.0f, 20.0f, 30.0f);
    scene.setFloat3("bayGlow", "lc", 0.2f, 0.28f, 0.4f);
    // The boat's lamp over its deck, fading with distance.
    light(scene, "mivoPointLight", "boatLamp", scene.find("boat"), 1.0f, 1.5f, 0.0f, 0, 0);
    scene.setFloat3("boatLamp", "lc", 1.0f, 0.6f, 0.25f);
    scene.setFloat("boatLamp", "i", 2.5f);
    scene.setInt("boatLamp", "decr", 1);
    lightMaterials(scene, {"sun", "bayGlow", "boatLamp"});
}

void lighthouseLights(mivoSceneBuilder& scene)
{
    // The quay round the tower's foot, with crates the beam sweeps over.
    if (scene.material(kLightMaterialType, "quaySlab"))
        scene.setFloat3("quaySlab", "col", 0.5f, 0.48f, 0.45f);
    if (scene.material(kLightMaterialType, "crateWood"))
        scene.setFloat3("crateWood", "col", 0.55f, 0.38f, 0.2f);
    scene.mesh("lighthouseQuay", scene.transform("lighthouseQuay", 0.0f, -2.0f, 0.0f),
               mivoBoxGeometry(-18.0f, -1.0f, -18.0f, 18.0f, 0.0f, 18.0f), "quaySlabSG");
    for (int i = 0; i < 6; ++i)
    {
        const float angle = kLightTurn * static_cast<float>(i) / 6.0f + 0.3f;
        const float radius = 5.0f + 1.5f * static_cast<float>(i % 2);
        const std::string name = "crate" + std::to_string(i);
        mivoDependencyNode* place = scene.transform(name, radius * std::sin(angle), -2.0f, radius * std::cos(angle));
        scene.mesh(name, place, mivoBoxGeometry(-0.6f, 0.0f, -0.6f, 0.6f, 1.2f + 0.4f * (i % 3), 0.6f), "crateWoodSG");
    }

    // The beam: a turning pivot at the lamp room, the light in front of
    // the glass looking out and down, one turn every 8 seconds.
    mivoDependencyNode* pivot = scene.transform("beamPivot", 0.0f, 7.4f, 0.0f);
    scene.animate("animCurveTA", "beamPivot", "ry", {{0.0f, 0.0f}, {8.0f, -kLightTurn}});
    light(scene, "mivoUberLight", "beam", pivot, 0.0f, 0.0f, -1.4f, -0.6f, 0.0f);
    scene.setFloat3("beam", "lc", 1.0f, 0.95f, 0.8f);
    scene.setFloat("beam", "i", 2.2f);
    scene.setFloat("beam", "ncp", 0.5f);
    scene.setFloat("beam", "fcp", 40.0f);
    scene.setFloat("beam", "ss", 0.05f);
    scene.setInt("beam", "usm", 1);
    // Eight blocker-search and twelve filter samples: each shaded pixel of
    // the quay reads the shadow map twenty times, not twenty-eight; the
    // penumbrae stay soft, a little grainier.
    scene.setInt("beam", "bs", 8);
    scene.setInt("beam", "fs", 12);
    scene.node("mivo2DRenderableTexture", "beamShadowMap");
    scene.setInt("beamShadowMap", "texw", 512);
    scene.setInt("beamShadowMap", "texh", 512);
    scene.connect("beam", "olds", "beamShadowMap", "is");
    // The dusk sky's glow, so that the quay outside the beam is not black.
    light(scene, "mivoSphericalAmbientLight", "duskGlow", nullptr, 0, 0, 0, 0, 0);
    scene.setFloat3("duskGlowPlace", "s", 60.0f, 60.0f, 60.0f);
    scene.setFloat3("duskGlow", "lc", 0.25f, 0.15f, 0.12f);
    lightMaterials(scene, {"beam", "duskGlow"});
}
} // namespace

MIVO_PRODUCTION_SHOT("harbour", 200, harbourLights);
MIVO_PRODUCTION_SHOT("lighthouse", 200, lighthouseLights);
