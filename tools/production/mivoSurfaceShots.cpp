// The procedural surfaces in the harbour: a sail on the boat rippling in
// the wind (a differential surface whose expressions read the "wind" and
// "billow" the scene drives), spray thrown up where waves meet the quay
// (point sources merged into one particle mesh by a particle engine).

#include "core/mivoRandom.h"
#include "tools/production/mivoProductionShots.h"
#include "tools/production/mivoSceneBuilder.h"

#include <array>
#include <string>
#include <vector>

namespace
{
// The sail hangs from the mast near the boat's middle: u runs up the mast,
// v along the boom; the cloth narrows to the masthead and bellies out in z.
void sail(mivoSceneBuilder& scene)
{
    if (scene.material("mivoNativeShader", "sailCloth"))
    {
        scene.setFloat3("sailCloth", "col", 0.93f, 0.89f, 0.8f);
        scene.setFloat3("sailCloth", "inc", 0.12f, 0.11f, 0.1f);
        scene.setInt("sailCloth", "dsd", 1);
    }
    scene.node("mivoDifferentialSurface", "sail", scene.transform("mast", -0.6f, 0.0f, 0.0f, scene.find("boat")));
    scene.setInt("sail", "ndU", 9);
    scene.setInt("sail", "ndV", 9);
    scene.setString("sail", "xes", "2.8*v*(1-0.85*u)-0.6");
    scene.setString("sail", "yes", "0.3+3.4*u");
    scene.setString("sail", "zes", "billow*sin(3.1416*v)*(1-0.6*u)+0.08*sin(7*v+wind)*u");
    scene.addAttribute("sail", "billow", "float");
    scene.addAttribute("sail", "wind", "float");
    scene.createDynamicAffects("sail");
    scene.setFloat("sail", "billow", 0.45f);
    scene.animate("animCurveTU", "sail", "wind", {{0.0f, 0.0f}, {22.0f, 66.0f}});
    scene.member("sail", "sailClothSG");
}

// Two plumes of spray before the quay's face, each a small point mesh that
// is not drawn itself; the engine draws them merged, in world space.
void quaySpray(mivoSceneBuilder& scene)
{
    if (scene.material("mivoParticleShader", "quaySpray"))
    {
        scene.setFloat3("quaySpray", "col", 0.97f, 0.98f, 1.0f);
        scene.setFloat3("quaySpray", "tcol", 0.5f, 0.7f, 0.85f);
        scene.setFloat("quaySpray", "alph", 0.85f);
        scene.setFloat("quaySpray", "ps", 0.12f);
        scene.setInt("quaySpray", "urr", 1);
        scene.setFloat("quaySpray", "mind", 2.0f);
    }
    scene.node("objectSet", "spraySources");
    mivoRandom random(91);
    const std::array<float, 2> sides = {-6.5f, 5.5f};
    for (size_t s = 0; s < sides.size(); ++s)
    {
        std::vector<std::array<float, 3>> plume;
        for (int i = 0; i < 28; ++i)
        {
            const float up = random.uniform(0.0f, 1.0f);
            const float spread = 0.2f + 0.6f * up;
            plume.push_back({random.uniform(-spread, spread), 2.2f * up, random.uniform(-0.3f, 0.3f)});
        }
        const std::string name = "sprayPlume" + std::to_string(s);
        scene.pointMesh(name, scene.transform(name, sides[s], -0.6f, 3.5f), plume, "");
        scene.member(name + "Shape", "spraySources");
    }
    scene.node("mivoParticleEngine", "quaySprayShape", scene.transform("quaySprayPlace", 0.0f, 0.0f, 0.0f));
    scene.connect("spraySources", "pcnr", "quaySprayShape", "pcnr");
    scene.member("quaySprayShape", "quaySpraySG");
}

void surfaces(mivoSceneBuilder& scene)
{
    sail(scene);
    quaySpray(scene);
}
} // namespace

MIVO_PRODUCTION_SHOT("harbour", 300, surfaces);
