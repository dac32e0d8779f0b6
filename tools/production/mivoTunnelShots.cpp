// The procedural surfaces in the production: a tunnel under the harbour that
// its own camera flies into, tentacles swaying from the rocks before the
// quay (their tentacle texture bends them in the vertex program), and a
// sphere flake hanging before the lighthouse lamp.

#include "tools/production/mivoProductionShots.h"
#include "tools/production/mivoSceneBuilder.h"

#include <array>
#include <cmath>
#include <string>

namespace
{
constexpr const char* kTunnelMaterialType = "mivoNativeShader";
constexpr float kQuarterTurn = 1.5707963f;
constexpr float kTunnelDepth = -60.0f;

// A tube deep under the harbour, out of the other cameras' sight: five path
// members running away from its camera (turned so that their z axes lie
// across the path), the tunnel swept along them and lined with the quay's
// stone along its texture coordinates, and the camera drifting into its
// mouth.
void tunnel(mivoSceneBuilder& scene)
{
    if (scene.material(kTunnelMaterialType, "tunnelStone"))
    {
        scene.setFloat3("tunnelStone", "inc", 0.05f, 0.14f, 0.18f);
        scene.setInt("tunnelStone", "dsd", 1);
        scene.node("mivo2DFileTexture", "tunnelStoneTexture");
        scene.setString("tunnelStoneTexture", "fn", "textures/stone.png");
        scene.setFloat("tunnelStoneTexture", "ts", 1.0f);
        scene.setFloat("tunnelStoneTexture", "tt", 1.0f);
        for (const char* channel : {"r", "g", "b"})
            scene.connect("tunnelStoneTexture", std::string("os") + channel, "tunnelStone",
                          std::string("col") + channel);
    }
    mivoDependencyNode* group = scene.transform("tunnelPath", 0.0f, kTunnelDepth, 0.0f);
    scene.node("objectSet", "tunnelMembers");
    const std::array<std::array<float, 3>, 5> points = {
        {{0.0f, 0.0f, 2.0f}, {0.0f, 0.0f, -8.0f}, {3.0f, 1.0f, -18.0f}, {6.0f, -0.5f, -28.0f}, {4.0f, -1.5f, -38.0f}}};
    for (size_t k = 0; k < points.size(); ++k)
    {
        const std::string member = "tunnelPoint" + std::to_string(k);
        scene.transform(member, points[k][0], points[k][1], points[k][2], group);
        scene.setFloat(member, "ry", kQuarterTurn);
        scene.connect(member, "iog[0]", "tunnelMembers", "dsm[" + std::to_string(k) + "]");
    }
    scene.node("mivoTunnelSurface", "tunnelShape", scene.transform("tunnel", 0.0f, 0.0f, 0.0f));
    scene.setInt("tunnelShape", "ud", 16);
    scene.setInt("tunnelShape", "vd", 28);
    scene.setFloat("tunnelShape", "s", 2.5f);
    scene.setFloat("tunnelShape", "uts", 3.0f);
    scene.setFloat("tunnelShape", "vts", 10.0f);
    scene.connect("tunnelMembers", "pcnr", "tunnelShape", "pcnr");
    scene.connect("tunnelShape", "iog[0]", "tunnelStoneSG", "dsm[0]");

    scene.camera("tunnelCam", 0.0f, kTunnelDepth + 0.4f, 6.0f, 0.02f, 0.08f, 0.12f);
    scene.animate("animCurveTL", "tunnelCam", "tz", {{0.0f, 6.0f}, {2.0f, 4.0f}, {4.0f, -4.0f}});
}

// A tapering tube along y from 0 to 1: the template every tentacle shares.
mivoMeshGeometry tentacleTube(int sides, int rings)
{
    mivoMeshGeometry g;
    const float pi = 3.14159265f;
    for (int j = 0; j <= rings; ++j)
        for (int i = 0; i <= sides; ++i)
        {
            const float u = static_cast<float>(i) / static_cast<float>(sides);
            const float v = static_cast<float>(j) / static_cast<float>(rings);
            const float r = 0.5f * (1.0f - 0.85f * v);
            const float c = std::cos(2.0f * pi * u), s = std::sin(2.0f * pi * u);
            g.positions.push_back({r * c, v, r * s});
            g.normals.push_back({c, 0.0f, s});
            g.texCoords.push_back({u, v});
        }
    const auto at = [sides](int i, int j) { return static_cast<uint32_t>(j * (sides + 1) + i); };
    for (int j = 0; j < rings; ++j)
        for (int i = 0; i < sides; ++i)
            g.triangles.insert(g.triangles.end(),
                               {at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i + 1, j)});
    return g;
}

// Three tentacles rising from the rocks, each along four path members that
// sway with the sea; their width pulses, which renews their texture.
void tentacles(mivoSceneBuilder& scene)
{
    const bool drawn = scene.material(kTunnelMaterialType, "tentacleSkin");
    mivoDependencyNode* hidden = scene.transform("tentacleTemplate", 0.0f, 0.0f, 0.0f);
    scene.mesh("tentacleTemplate", hidden, tentacleTube(8, 12), "tentacleSkinSG");
    scene.setInt("tentacleTemplate", "pvis", 0);
    scene.setInt("tentacleTemplateShape", "pvis", 0);
    if (drawn)
    {
        scene.setFloat3("tentacleSkin", "col", 0.6f, 0.22f, 0.3f);
        scene.setFloat3("tentacleSkin", "spec", 0.8f, 0.7f, 0.7f);
        scene.node("mivoTentacleDisplacement", "tentacleBend");
        scene.connect("tentacleBend", "ssc", "tentacleSkin", "dsc");
    }

    mivoDependencyNode* group = scene.transform("tentacles", 0.0f, 0.0f, 0.0f);
    // Base, height, sway phase.
    const std::array<std::array<float, 5>, 3> roots = {
        {{10.2f, -1.0f, 4.6f, 2.6f, 0.0f}, {12.4f, -1.4f, 3.2f, 2.0f, 1.3f}, {8.9f, -1.6f, 6.0f, 1.6f, 2.4f}}};
    for (size_t t = 0; t < roots.size(); ++t)
    {
        const std::string name = "tentacle" + std::to_string(t);
        const std::string set = name + "Path";
        scene.node("objectSet", set);
        for (int k = 0; k < 4; ++k)
        {
            const std::string member = name + "Point" + std::to_string(k);
            const float lift = roots[t][3] * static_cast<float>(k) / 3.0f;
            scene.transform(member, roots[t][0], roots[t][1] + lift, roots[t][2], group);
            scene.connect(member, "iog[0]", set, "dsm[" + std::to_string(k) + "]");
            if (k == 0)
                continue;
            // Higher members sway further, a little later.
            const float reach = 0.5f * static_cast<float>(k);
            const float x = roots[t][0], z = roots[t][2];
            const float phase = roots[t][4] + 0.5f * static_cast<float>(k);
            scene.animate("animCurveTL", member, "tx",
                          {{0.0f, x + reach * std::sin(phase)},
                           {2.0f, x + reach * std::sin(phase + 2.1f)},
                           {4.0f, x + reach * std::sin(phase + 4.2f)},
                           {6.0f, x + reach * std::sin(phase + 6.3f)},
                           {8.0f, x + reach * std::sin(phase + 8.4f)},
                           {12.0f, x + reach * std::sin(phase + 12.6f)},
                           {16.0f, x + reach * std::sin(phase + 16.8f)}});
            scene.animate("animCurveTL", member, "tz",
                          {{0.0f, z + 0.6f * reach * std::cos(phase)},
                           {3.0f, z + 0.6f * reach * std::cos(phase + 3.0f)},
                           {6.0f, z + 0.6f * reach * std::cos(phase + 6.0f)},
                           {10.0f, z + 0.6f * reach * std::cos(phase + 10.0f)},
                           {16.0f, z + 0.6f * reach * std::cos(phase + 16.0f)}});
        }
        scene.node("mivoTentacleSurface", name, group);
        scene.setFloat(name, "mind", 0.0f);
        scene.setFloat(name, "maxd", 1.0f);
        scene.animate("animCurveTU", name, "tentw",
                      {{0.0f, 0.55f}, {4.0f, 0.65f}, {8.0f, 0.55f}, {12.0f, 0.65f}, {16.0f, 0.55f}});
        scene.connect("tentacleTemplateShape", "o", name, "inm");
        scene.connect(set, "pcnr", name, "pcnr");
        scene.connect(name, "iog[0]", "tentacleSkinSG", "dsm[" + std::to_string(t + 1) + "]");
    }
}

// Glass spheres of a flake of three levels beside the lamp, turning slowly.
void sphereFlake(mivoSceneBuilder& scene)
{
    if (scene.material("mivoBlitterObjectShader", "flakeGlass"))
    {
        scene.setFloat3("flakeGlass", "col", 0.75f, 0.9f, 1.0f);
        scene.setFloat("flakeGlass", "ps", 0.5f);
        scene.setInt("flakeGlass", "urs", 1);
    }
    scene.transform("flakeHanger", 1.25f, 7.3f, 1.2f);
    scene.node("mivoSphereFlakeSurface", "sphereFlake", scene.find("flakeHanger"));
    scene.setInt("sphereFlake", "numi", 3);
    scene.setFloat("sphereFlake", "sr", 0.22f);
    scene.setFloat("sphereFlake", "ss", 0.42f);
    scene.setFloat("sphereFlake", "twis", 20.0f);
    scene.setInt("sphereFlake", "lrs", 5);
    scene.setInt("sphereFlake", "hrs", 3);
    scene.connect("sphereFlake", "iog[0]", "flakeGlassSG", "dsm[0]");
    scene.animate("animCurveTA", "flakeHanger", "ry", {{0.0f, 0.0f}, {8.0f, 1.2f}});
}
} // namespace

MIVO_PRODUCTION_SHOT("harbour", 400, tunnel);
MIVO_PRODUCTION_SHOT("harbour", 410, tentacles);
MIVO_PRODUCTION_SHOT("lighthouse", 400, sphereFlake);
