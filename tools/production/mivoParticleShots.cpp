// The particle materials in the production: sea spray thrown up along the
// quay and a layer of clouds over the harbour, and the lamp glass of the
// lighthouse as a cluster of glassy spheres turning with the tower.
//
// No particle system makes the spray yet: the builder scatters its points
// once, from a fixed seed, into a point mesh; the spray material gives each
// point its random phase, spin, size and alpha.

#include "core/mivoRandom.h"
#include "tools/production/mivoProductionShots.h"
#include "tools/production/mivoSceneBuilder.h"

#include <array>
#include <cmath>
#include <vector>

namespace
{
using Point = std::array<float, 3>;

// Points scattered uniformly in the box from `low` to `high`.
std::vector<Point> scatter(mivoRandom& random, int32_t count, const Point& low, const Point& high)
{
    std::vector<Point> points;
    for (int32_t i = 0; i < count; ++i)
    {
        Point p;
        for (int c = 0; c < 3; ++c)
            p[c] = random.uniform(low[c], high[c]);
        points.push_back(p);
    }
    return points;
}

// The spray hangs low over the water before the quay's face (z = 3), denser
// near the wall; the clouds drift west of the bay behind the quay.
void harbourParticles(mivoSceneBuilder& scene)
{
    mivoRandom random(37);
    if (scene.material("mivoParticleShader", "seaSpray"))
    {
        scene.setFloat3("seaSpray", "col", 0.95f, 0.97f, 1.0f);
        scene.setFloat3("seaSpray", "tcol", 0.35f, 0.55f, 0.7f);
        scene.setFloat("seaSpray", "alph", 0.8f);
        scene.setFloat("seaSpray", "ps", 0.45f);
        scene.setInt("seaSpray", "urr", 1);
        scene.setInt("seaSpray", "urs", 1);
        scene.setInt("seaSpray", "ura", 1);
        scene.setInt("seaSpray", "udf", 1);
        // Nothing nearer than two units: the quay camera stands in the spray.
        scene.setFloat("seaSpray", "mind", 2.0f);
        scene.setFloat("seaSpray", "minbd", 4.0f);
        scene.setFloat("seaSpray", "maxbd", 60.0f);
    }
    std::vector<Point> spray = scatter(random, 160, {-11.0f, -1.8f, 3.1f}, {11.0f, 0.6f, 4.2f});
    const std::vector<Point> far = scatter(random, 60, {-11.0f, -1.6f, 4.2f}, {11.0f, -0.4f, 6.0f});
    spray.insert(spray.end(), far.begin(), far.end());
    scene.pointMesh("spray", scene.transform("sprayPlace", 0.0f, 0.0f, 0.0f), spray, "seaSpraySG");
    scene.animate("animCurveTL", "sprayPlace", "ty",
                  {{0.0f, 0.0f},
                   {2.0f, 0.25f},
                   {4.0f, 0.0f},
                   {6.0f, 0.25f},
                   {8.0f, 0.0f},
                   {10.0f, 0.25f},
                   {12.0f, 0.0f},
                   {14.0f, 0.25f},
                   {16.0f, 0.0f}});

    if (scene.material("mivoCloudShader", "harbourClouds"))
    {
        scene.setFloat3("harbourClouds", "col", 1.0f, 0.97f, 0.92f);
        scene.setFloat3("harbourClouds", "cl2", 0.45f, 0.5f, 0.62f);
        scene.setFloat("harbourClouds", "alph", 0.85f);
        scene.setFloat("harbourClouds", "ps", 7.0f);
        scene.setInt("harbourClouds", "ctex", 6);
        scene.setInt("harbourClouds", "cc", 9);
    }
    // West of the bay, low enough to leave the cameras' sky clear above them.
    const std::vector<Point> clouds = scatter(random, 16, {-27.0f, 7.0f, -30.0f}, {-16.0f, 10.0f, -18.0f});
    scene.pointMesh("clouds", scene.transform("cloudLayer", 0.0f, 0.0f, 0.0f), clouds, "harbourCloudsSG");
    scene.animate("animCurveTL", "cloudLayer", "tx", {{0.0f, -2.0f}, {22.0f, 2.0f}});
}

// The lamp room on top of the tower (9 units up): a large lens with a ring of
// small prisms around it, turning with the tower.
void lighthouseLamp(mivoSceneBuilder& scene)
{
    if (scene.material("mivoBlitterObjectShader", "lampLens"))
    {
        scene.setFloat3("lampLens", "col", 1.0f, 0.82f, 0.45f);
        scene.setFloat("lampLens", "ps", 2.0f);
        scene.setInt("lampLens", "urs", 1);
        scene.setFloat("lampLens", "mms0", 0.45f);
        scene.setFloat("lampLens", "mms1", 0.6f);
    }
    std::vector<Point> glass = {{0.0f, 0.0f, 0.0f}};
    for (int i = 0; i < 10; ++i)
    {
        const float angle = 6.2831853f * static_cast<float>(i) / 10.0f;
        glass.push_back({0.9f * std::cos(angle), 0.25f * static_cast<float>(i % 2), 0.9f * std::sin(angle)});
    }
    scene.pointMesh("lampPrisms", scene.transform("lensRoom", 0.0f, 9.7f, 0.0f, scene.find("tower")), glass,
                    "lampLensSG");
}
} // namespace

MIVO_PRODUCTION_SHOT("harbour", 200, harbourParticles);
MIVO_PRODUCTION_SHOT("lighthouse", 200, lighthouseLamp);
