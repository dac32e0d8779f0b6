// The post-processing of the production: each scene's camera output runs
// through a post-processing chain before it reaches the screen. The harbour
// is colour-graded warm; the lighthouse glows around what is
// bright (its lamp) and blurs outward for a moment as its beam sweeps by.

#include "graph/mivoAttributeHandle.h"
#include "graph/mivoDependencyNode.h"
#include "tools/production/mivoProductionShots.h"
#include "tools/production/mivoSceneBuilder.h"

#include <array>
#include <map>
#include <string>
#include <vector>

namespace
{
struct Effect
{
    const char* name;
    const char* file; // the template, and the name of the effect's shader
    std::array<float, 3> parameters;
    // The pass's size factors ("szp"): below 1 the pass draws a smaller
    // picture, above 1 it draws the smaller picture back at full size.
    std::array<float, 3> size{1.0f, 1.0f, 0.0f};
};

struct ColorOperation
{
    const char* name;
    std::array<float, 3> parameters;
};

void setElement(mivoSceneBuilder& scene, const std::string& node, const std::string& array, int index,
                const std::array<float, 3>& values, int count)
{
    for (int c = 0; c < count; ++c)
        scene.setFloat(node, array + "[" + std::to_string(index) + "]." + array + std::to_string(c), values[c]);
}

// A post-processing node under its own transform at `at`, a point every
// camera of the scene sees (a locator out of view is not drawn) and the
// centre of the distortions and of the radial blur, reading the frame the
// scene's camera draws ("mivoDefaultColorTexture", made here as the window
// would), with its chain, colour operations and shaders.
void postProcessing(mivoSceneBuilder& scene, const std::string& name, const std::array<float, 3>& at,
                    const std::vector<Effect>& effects, const std::vector<ColorOperation>& colors)
{
    mivoDependencyNode* place = scene.transform(name + "Place", at[0], at[1], at[2]);
    scene.node("mivoPostProcessing", name, place);
    scene.node("mivo2DRenderableTexture", "mivoDefaultColorTexture");
    scene.connect("mivoDefaultColorTexture", "os", name, "st");
    for (size_t i = 0; i < effects.size(); ++i)
    {
        const int index = static_cast<int>(i);
        scene.setString(name, "eft[" + std::to_string(index) + "]", effects[i].name);
        setElement(scene, name, "efp", index, effects[i].parameters, 3);
        if (effects[i].size[0] != 1.0f || effects[i].size[1] != 1.0f)
            setElement(scene, name, "szp", index, effects[i].size, 2);
    }
    for (size_t k = 0; k < colors.size(); ++k)
    {
        const int index = static_cast<int>(k);
        scene.setString(name, "cpt[" + std::to_string(index) + "]", colors[k].name);
        setElement(scene, name, "cpp", index, colors[k].parameters, 3);
    }
    // The chain is built now, so that each program is authored with the
    // defines of its pass.
    mivoStatus status;
    scene.plug(name, "cea").evaluate(status);

    scene.shader(name, "lastPass", "postProcessingLastStage.cg");
    std::map<std::string, bool> authored;
    for (size_t i = 0; i < effects.size(); ++i)
    {
        // Effects of one file share their shader's description: the first one's is made.
        if (authored[effects[i].file])
            continue;
        authored[effects[i].file] = true;
        scene.shader(name, effects[i].file, effects[i].file, {{"efp", "efp[" + std::to_string(i) + "]"}});
    }
}

void harbourPost(mivoSceneBuilder& scene)
{
    // Graded: more contrast and saturation, a warm balance. No blur runs
    // before the grading: a sharpening blur cost a fifth of the harbour's
    // frame for a change barely seen. Placed where both of the harbour's
    // cameras see it.
    postProcessing(
        scene, "harbourPost", {4.0f, 1.5f, -4.0f}, {},
        {{"contrast", {1.15f, 0.0f, 0.0f}}, {"saturation", {1.25f, 0.0f, 0.0f}}, {"balance", {1.06f, 1.0f, 0.9f}}});
}

// The lighthouse's lamp: a pale box on top of the tower, the brightest
// thing of the scene, which the glow spreads over the dusk. Without a
// material the box is not drawn.
void lamp(mivoSceneBuilder& scene)
{
    if (scene.material("mivoNativeShader", "lampGlass"))
    {
        scene.setFloat3("lampGlass", "col", 1.0f, 0.97f, 0.85f);
        scene.setFloat3("lampGlass", "inc", 0.9f, 0.85f, 0.6f);
    }
    const float h = 0.7f;
    mivoMeshGeometry g;
    const std::array<std::array<float, 3>, 6> normals = {
        {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}}};
    for (const auto& n : normals)
    {
        // Two axes across the face, chosen so that the corners run counter-clockwise seen from outside.
        const std::array<float, 3> u = n[0] != 0   ? std::array<float, 3>{0, 0, -n[0]}
                                       : n[1] != 0 ? std::array<float, 3>{1, 0, 0}
                                                   : std::array<float, 3>{n[2], 0, 0};
        const std::array<float, 3> v = {n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2],
                                        n[0] * u[1] - n[1] * u[0]};
        const uint32_t first = static_cast<uint32_t>(g.positions.size());
        for (const auto& [a, b] : {std::pair{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}})
        {
            g.positions.push_back(
                {h * (n[0] + a * u[0] + b * v[0]), h * (n[1] + a * u[1] + b * v[1]), h * (n[2] + a * u[2] + b * v[2])});
            g.normals.push_back(n);
        }
        g.triangles.insert(g.triangles.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
    }
    scene.mesh("lamp", scene.transform("lamp", 0.0f, 7.8f, 0.0f), g, "lampGlassSG");
}

void lighthousePost(mivoSceneBuilder& scene)
{
    lamp(scene);
    // A glow: what is brighter than the threshold, blurred both ways and
    // added back over the picture (the two blurs share the first one's
    // parameters, which the vertical one adds the picture by); then the radial blur, its first tap
    // sliding from the pixel itself (no blur) to a sweep and back. The glow
    // is soft, so it is blurred at half size: the horizontal blur halves
    // what the bright pass kept (after the threshold, so that thin bright
    // lines still glow), and the vertical blur draws it back at full size as
    // it adds the whole picture. Their deviation of 2 taps of the half
    // spreads the glow as 4 full pixels did, and an amplitude of 0.87 leaves
    // it as bright as the full-size kernel's 13 taps did.
    postProcessing(scene, "lighthousePost", {0.0f, 0.0f, 0.0f},
                   {{"bright pass", "brightPass.cg", {0.72f, 3.0f, 0.0f}},
                    {"horizontal gaussian", "gaussianBlur.cg", {2.0f, 0.87f, 1.0f}, {0.5f, 0.5f, 0.0f}},
                    {"vertical gaussian", "gaussianBlur.cg", {2.0f, 0.87f, 1.0f}, {2.0f, 2.0f, 0.0f}},
                    {"radial blur", "radialBlur.cg", {1.0f, 0.0f, 0.0f}}},
                   {{"brightness", {0.02f, 0.0f, -0.02f}}});
    scene.animate("animCurveTU", "lighthousePost", "efp[3].efp1",
                  {{0.0f, 0.0f}, {3.0f, 0.0f}, {4.0f, 0.02f}, {5.0f, 0.0f}});
}
} // namespace

MIVO_PRODUCTION_SHOT("harbour", 300, harbourPost);
MIVO_PRODUCTION_SHOT("lighthouse", 300, lighthousePost);
