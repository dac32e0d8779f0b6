// The procedural surfaces in the harbour: a sail on the boat rippling in
// the wind (a differential surface whose expressions read the "wind" and
// "billow" the scene drives), spray thrown up where waves meet the quay
// (point sources merged into one particle mesh by a particle engine), a
// bank of cloud in the eastern sky that changes shape as its noise drifts
// (a cloud surface). In the opening title, the production's name set in
// the font under the block letters (a text surface).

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

// A bank of cloud east of the bay, high over the quay in the harbour camera's sky;
// its noise drifts along x. The points carry the noise's size and alpha,
// which the material applies ("urs", "ura"), so thinned points vanish.
void cloudBank(mivoSceneBuilder& scene)
{
    if (scene.material("mivoCloudShader", "eastClouds"))
    {
        scene.setFloat3("eastClouds", "col", 1.0f, 0.95f, 0.9f);
        scene.setFloat3("eastClouds", "cl2", 0.5f, 0.55f, 0.68f);
        scene.setFloat("eastClouds", "alph", 0.9f);
        scene.setFloat("eastClouds", "ps", 14.0f);
        scene.setInt("eastClouds", "urs", 1);
        scene.setInt("eastClouds", "ura", 1);
    }
    scene.node("mivoCloudSurface", "cloudBankShape", scene.transform("cloudBank", 24.0f, 27.0f, -40.0f));
    scene.setInt("cloudBankShape", "nump", 90);
    scene.setFloat3("cloudBankShape", "minc", -10.0f, -2.0f, -3.0f);
    scene.setFloat3("cloudBankShape", "maxc", 10.0f, 2.0f, 3.0f);
    scene.setFloat3("cloudBankShape", "nois", 0.3f, 0.5f, 0.3f);
    scene.setFloat("cloudBankShape", "noic", 0.02f);
    scene.setInt("cloudBankShape", "ctex", 6);
    scene.setInt("cloudBankShape", "cc", 9);
    scene.setFloat("cloudBankShape", "mms0", 1.5f);
    scene.setFloat("cloudBankShape", "mms1", 2.5f);
    scene.setFloat("cloudBankShape", "mml0", 2.0f);
    scene.setFloat("cloudBankShape", "mml1", 3.0f);
    scene.animate("animCurveTU", "cloudBankShape", "noio0", {{0.0f, 0.0f}, {22.0f, 4.0f}});
    scene.member("cloudBankShape", "eastCloudsSG");
}

void surfaces(mivoSceneBuilder& scene)
{
    sail(scene);
    quaySpray(scene);
    cloudBank(scene);
}

// The width of "Glass Harbour" in the production font, in its atlas's
// heights (the unit of the text surface's quads).
constexpr float kTitleWidth = 1.3828125f;
constexpr float kTitleScale = 6.0f;

// "Glass Harbour" under the block letters, pale on the night. The atlas
// holds each glyph's coverage in all four channels; the native material
// sees through by its transparency, so the coverage is turned round by
// taking it from a flat white ramp.
void titleText(mivoSceneBuilder& scene)
{
    scene.dataFile("text/title.xml",
                   "<Document width=\"1024\" height=\"1024\">\n"
                   "  <Page number=\"1\">\n"
                   "    <TextRegion posX=\"0\" posY=\"0\"><p alignment=\"left\">Glass Harbour</p></TextRegion>\n"
                   "  </Page>\n"
                   "</Document>\n");
    if (!scene.material("mivoNativeShader", "titleInk"))
        return;
    scene.setFloat3("titleInk", "col", 0.3f, 0.35f, 0.4f);
    scene.setFloat3("titleInk", "inc", 0.75f, 0.9f, 0.95f);
    scene.setInt("titleInk", "utransp", 1);
    scene.setInt("titleInk", "wd", 0);

    scene.node("mivo2DFileTexture", "titleGlyphs");
    scene.setString("titleGlyphs", "fn", "textures/fonts.jpg");
    scene.setFloat("titleGlyphs", "ts", 1.0f);
    scene.setFloat("titleGlyphs", "tt", 1.0f);
    scene.node("mivo1DRampTexture", "titleWhite");
    for (int i = 1; i <= 5; ++i)
        scene.setFloat3("titleWhite", "cl" + std::to_string(i), 1.0f, 1.0f, 1.0f);
    scene.node("mivoTextureMixer", "titleClear");
    scene.connect("titleGlyphs", "os", "titleClear", "it0");
    scene.connect("titleWhite", "os", "titleClear", "it1");
    scene.setInt("titleClear", "bm1", 3);
    for (const char* channel : {"r", "g", "b"})
        scene.connect("titleClear", std::string("os") + channel, "titleInk", std::string("transp") + channel);

    mivoDependencyNode* place = scene.transform("titleText", -0.5f * kTitleWidth * kTitleScale, -4.3f, 0.0f);
    scene.setFloat3("titleText", "s", kTitleScale, kTitleScale, kTitleScale);
    scene.node("mivoTextSurface", "titleTextShape", place);
    scene.setString("titleTextShape", "td", "text/title.xml");
    scene.setString("titleTextShape", "fd", "fonts.fdes");
    scene.member("titleTextShape", "titleInkSG");
}
} // namespace

MIVO_PRODUCTION_SHOT("harbour", 300, surfaces);
MIVO_PRODUCTION_SHOT("title", 200, titleText);
