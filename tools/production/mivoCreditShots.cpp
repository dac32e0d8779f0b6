// The credits. A small gold crate sits under the title's words, found by
// anyone who watches the title for a second and a half, so that every run
// sees the greetings panel; the title takes photos too. The harbour opens
// with the production's title laid over the picture by a display-credit
// node, and hides a gold crate on its quay. In
// the lighthouse another crate floats beside the tower, collected once the
// lighthouse camera has held it in view for a second and a half; its caption
// darkens in as the viewer looks. The player's display announces each find
// with the greetings panel. In both scenes the P key takes a photo.

#include "tools/production/mivoProductionShots.h"
#include "tools/production/mivoSceneBuilder.h"

#include <string>

namespace
{
// A credit picture drawn by a display-credit node between the corners, in
// normalised device coordinates. The picture's texture samples the turned
// window the credit's program hands it ("tct" 8).
void creditPicture(mivoSceneBuilder& scene, const std::string& name, const std::string& picture, float x0, float y0,
                   float x1, float y1)
{
    scene.node("mivoDisplayCredit", name, scene.world());
    scene.node("mivo2DFileTexture", name + "Picture");
    scene.setString(name + "Picture", "fn", picture);
    scene.setInt(name + "Picture", "tct", 8);
    for (const char* channel : {"r", "g", "b"})
        scene.connect(name + "Picture", std::string("os") + channel, name, std::string("ictex") + channel);
    scene.setFloat(name, "v00", x0);
    scene.setFloat(name, "v01", y0);
    scene.setFloat(name, "v10", x1);
    scene.setFloat(name, "v11", y1);
}

// The P key's press is the display's photo trigger.
void photoKey(mivoSceneBuilder& scene)
{
    scene.node("mivoController", "photoKey");
    scene.addAttribute("photoKey", "is0", "string");
    scene.addAttribute("photoKey", "ic0", "string");
    scene.addAttribute("photoKey", "iv0", "float");
    scene.addAttribute("photoKey", "ov0", "float", true);
    scene.setString("photoKey", "is0", "keyboard1.P");
    scene.setString("photoKey", "ic0", "trigger");
    scene.createDynamicAffects("photoKey");
    scene.connect("photoKey", "ov0", "playerDisplay", "ms");
}

// A hidden credit that takes `viewingTime` ms of looking: a gold crate
// `size` wide at the place, crediting `credit`.
void hiddenCrate(mivoSceneBuilder& scene, const std::string& name, int32_t credit, float x, float y, float z,
                 int32_t viewingTime, float size = 1.6f)
{
    const float half = 0.5f * size;
    scene.node("mivoCreditNotifier", name, scene.world());
    scene.setFloat3(name, "t", x, y, z);
    scene.setInt(name, "ptime", viewingTime);
    scene.setFloat(name, "ncon", 1.0f);
    scene.setInt(name, "cn", credit);
    scene.mesh(name + "Crate", scene.find(name), mivoBoxGeometry(-half, 0.0f, -half, half, size, half), "creditGoldSG");
    // The scene's clock ticks the progress outputs every frame.
    scene.animate("animCurveTU", name, "itime", {{0.0f, 0.0f}, {60.0f, 60000.0f}});
}

// The crate's gold, made before the lights so that they light it too.
void creditMaterial(mivoSceneBuilder& scene)
{
    if (scene.material("mivoNativeShader", "creditGold"))
    {
        scene.setFloat3("creditGold", "col", 1.0f, 0.78f, 0.2f);
        // A faint glow of its own, so that the dusk does not swallow it.
        scene.setFloat3("creditGold", "inc", 0.6f, 0.42f, 0.1f);
    }
}

void titleCreditMaterial(mivoSceneBuilder& scene)
{
    creditMaterial(scene);
}

// Below the last letter of the title, in view all through the title's shot.
void titleCredit(mivoSceneBuilder& scene)
{
    hiddenCrate(scene, "signatureCredit", 1, 3.0f, -3.5f, 0.0f, 1500, 0.5f);
    photoKey(scene);
}

void harbourCreditMaterial(mivoSceneBuilder& scene)
{
    creditMaterial(scene);
}

void lighthouseCreditMaterial(mivoSceneBuilder& scene)
{
    creditMaterial(scene);
}

// A first credit on the harbour's quay, in view from the water.
void harbourCredit(mivoSceneBuilder& scene)
{
    hiddenCrate(scene, "quayCredit", 0, -7.0f, -0.5f, 1.5f, 1500);
}

// The title, placed before the post-processing so that the graded frame
// carries it.
void harbourTitle(mivoSceneBuilder& scene)
{
    creditPicture(scene, "titleCredit", "textures/credits/credit1.jpg", -0.45f, 0.35f, 0.45f, 0.75f);
    scene.animate("animCurveTU", "titleCredit", "alph",
                  {{0.0f, 0.0f}, {1.0f, 0.0f}, {2.0f, 1.0f}, {4.5f, 1.0f}, {5.5f, 0.0f}});
}

void lighthouseCredits(mivoSceneBuilder& scene)
{
    hiddenCrate(scene, "hiddenCredit", 3, -4.0f, 1.5f, 7.0f, 1500);
    // Only the lighthouse camera's view counts (not the beam's shadow view).
    scene.node("objectSet", "creditCameras");
    scene.connect("lighthouseCamShape", "iog[0]", "creditCameras", "dsm[0]");
    scene.connect("creditCameras", "pcnr", "hiddenCredit", "pcnr");
    // The caption comes in with the viewing time and stays once collected.
    creditPicture(scene, "hiddenCaption", "textures/credits/credit2.jpg", 0.2f, 0.55f, 0.9f, 0.86f);
    scene.setFloat("hiddenCaption", "ra", 0.04f);
    scene.connect("hiddenCredit", "ipf", "hiddenCaption", "alph");
    photoKey(scene);
}
} // namespace

MIVO_PRODUCTION_SHOT("title", 150, titleCreditMaterial);
MIVO_PRODUCTION_SHOT("title", 960, titleCredit);
MIVO_PRODUCTION_SHOT("harbour", 250, harbourTitle);
MIVO_PRODUCTION_SHOT("harbour", 960, photoKey);
MIVO_PRODUCTION_SHOT("harbour", 150, harbourCreditMaterial);
MIVO_PRODUCTION_SHOT("harbour", 960, harbourCredit);
MIVO_PRODUCTION_SHOT("lighthouse", 150, lighthouseCreditMaterial);
MIVO_PRODUCTION_SHOT("lighthouse", 960, lighthouseCredits);
