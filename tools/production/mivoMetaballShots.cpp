// A glass buoy bobbing in the bay before the harbour camera that melts into
// droplets and flows back together: the iso surface of four metaballs,
// built every frame by the metaball volumizer on a small grid. The balls
// move in the volumizer's cube round the world origin (they draw nothing);
// the volumizer's shape is placed out in the bay, where its cube becomes
// the buoy.

#include "tools/production/mivoProductionShots.h"
#include "tools/production/mivoSceneBuilder.h"

#include <array>
#include <string>

namespace
{
void glassBuoy(mivoSceneBuilder& scene)
{
    // Green sea glass, half see-through, under the material's own key light.
    const bool drawn = scene.material("mivoNativeShader", "buoyGlass");
    if (drawn)
    {
        scene.setFloat3("buoyGlass", "col", 0.2f, 0.5f, 0.4f);
        scene.setFloat3("buoyGlass", "spec", 0.9f, 0.9f, 0.9f);
        scene.setInt("buoyGlass", "utransp", 1);
        scene.setFloat3("buoyGlass", "transp", 0.3f, 0.3f, 0.3f);
    }

    scene.node("objectSet", "buoyBalls");
    // Directions the balls drift apart along as the buoy melts.
    const std::array<std::array<float, 3>, 4> directions = {
        {{0.8f, 0.3f, 0.2f}, {-0.7f, 0.2f, 0.4f}, {0.1f, 0.1f, -0.9f}, {-0.2f, 0.9f, 0.1f}}};
    for (size_t k = 0; k < directions.size(); ++k)
    {
        const std::string name = "buoyBall" + std::to_string(k);
        const std::string place = name + "Place";
        scene.transform(place, 0.0f, 0.0f, 0.0f);
        scene.node("mivoMetaball", name, scene.find(place));
        scene.connect(place, "iog[0]", "buoyBalls", "dsm[" + std::to_string(k) + "]");
        // Whole, melting apart and sinking, apart, flowing back, whole again.
        const char* axes[] = {"tx", "ty", "tz"};
        for (int a = 0; a < 3; ++a)
        {
            const float near = 0.12f * directions[k][a];
            const float far = 0.55f * directions[k][a] - (a == 1 ? 0.25f : 0.0f);
            scene.animate("animCurveTL", place, axes[a],
                          {{0.0f, near}, {3.0f, near}, {6.0f, far}, {9.0f, far}, {12.0f, near}, {16.0f, near}});
        }
    }

    mivoDependencyNode* buoy = scene.transform("buoy", 3.0f, -1.2f, 11.0f);
    scene.animate("animCurveTL", "buoy", "ty", {{0.0f, -1.2f}, {4.0f, -1.1f}, {8.0f, -1.2f}, {12.0f, -1.1f}});
    scene.node("mivoMetaballVolumizer", "buoyShape", buoy);
    scene.setInt("buoyShape", "sz", 24);
    scene.setFloat("buoyShape", "lvl", 16.0f);
    scene.connect("buoyBalls", "pcnr", "buoyShape", "pcnr");
    if (drawn)
        scene.connect("buoyShape", "iog[0]", "buoyGlassSG", "dsm[0]");
    scene.camera("buoyCam", 3.0f, -0.7f, 14.0f, 0.1f, 0.25f, 0.5f);
}
} // namespace

MIVO_PRODUCTION_SHOT("harbour", 250, glassBuoy);
