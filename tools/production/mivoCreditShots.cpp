// The credits, each found only by a viewer who acts. A small gold crate
// rises under the title's words while the viewer holds the title paused, and
// stays. The harbour opens with the production's title laid over the
// picture by a display-credit node, and hides a crate afloat west of the
// bay, beyond the harbour camera's view: the pad's left stick turns the
// camera towards it. In the lighthouse another crate leaps from the sea
// beside the tower for a moment too short to collect it; a viewer who
// pauses there and scrubs back to it holds it in view. A crate is collected
// once held in view for a second and a half; its caption darkens in as the
// viewer looks. The player's display announces each find with the greetings
// panel. In these scenes the P key takes a photo.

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

// A scene event whose only event drives the node's attribute with a curve
// of the event's own clock, and shows `rest` while it does not run.
void creditEvent(mivoSceneBuilder& scene, const std::string& name, int32_t mode, float end,
                 std::initializer_list<mivoCurveKey> keys, float rest, const std::string& target,
                 const std::string& attribute)
{
    scene.node("mivoSceneEvent", name);
    scene.setInt(name, "evt", mode);
    scene.setFloat(name, "et", end);
    scene.addAttribute(name, "iev0", "float");
    scene.addAttribute(name, "defo0", "float");
    scene.addAttribute(name, "oev0", "float", true);
    scene.setFloat(name, "defo0", rest);
    scene.animate("animCurveTL", name, "iev0", keys);
    scene.connect(name, "oev0", target, attribute);
    scene.createDynamicAffects(name);
}

// Only the view of the camera counts for the notifier.
void creditCamera(mivoSceneBuilder& scene, const std::string& notifier, const std::string& camera)
{
    const std::string set = notifier + "Cameras";
    scene.node("objectSet", set);
    scene.connect(camera + "Shape", "iog[0]", set, "dsm[0]");
    scene.connect(set, "pcnr", notifier, "pcnr");
}

// Under the last letters of the title, below the picture until the viewer
// pauses: for as long as the title is held paused the crate rises into view
// (the event's clock runs only while paused), and it stays where it got to.
void titleCredit(mivoSceneBuilder& scene)
{
    constexpr float kBelow = -12.0f;
    hiddenCrate(scene, "signatureCredit", 1, 3.0f, kBelow, 0.0f, 1500, 0.5f);
    creditEvent(scene, "signatureRise", 2, 3600.0f, {{0.0f, kBelow}, {1.5f, -3.5f}}, kBelow, "signatureCredit", "ty");
    scene.connect("keyboardControl", "iispm", "signatureRise", "i");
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

// Afloat west of the bay, a radian to the left of where the harbour camera
// looks. The pad's left stick turns the camera: held to one side, the
// camera looks up to 1.2 radians that way, and back when let go.
void harbourCredit(mivoSceneBuilder& scene)
{
    hiddenCrate(scene, "quayCredit", 0, -15.0f, 1.5f, 10.0f, 1500);
    creditCamera(scene, "quayCredit", "harbourCam");
    scene.node("mivoController", "lookControls");
    scene.addAttribute("lookControls", "is0", "string");
    scene.addAttribute("lookControls", "ic0", "string");
    scene.addAttribute("lookControls", "iv0", "float");
    scene.addAttribute("lookControls", "ov0", "float", true);
    scene.setString("lookControls", "is0", "pad1.ANALOG_LEFT_X");
    // The stick's value of this frame (the pad reports it at every poll).
    scene.setString("lookControls", "ic0", "cumulative");
    scene.createDynamicAffects("lookControls");
    scene.node("mivoExpression", "cameraLook");
    scene.addAttribute("cameraLook", "stick", "float");
    scene.createDynamicAffects("cameraLook");
    // Right is positive on the stick, left is positive about the y axis.
    scene.setString("cameraLook", "ie", "-$stick$ * 1.2");
    scene.connect("lookControls", "ov0", "cameraLook", "stick");
    scene.connect("cameraLook", "oe", "harbourCam", "ry");
}

// The title, placed before the post-processing so that the graded frame
// carries it.
void harbourTitle(mivoSceneBuilder& scene)
{
    creditPicture(scene, "titleCredit", "textures/credits/credit1.jpg", -0.45f, 0.35f, 0.45f, 0.75f);
    scene.animate("animCurveTU", "titleCredit", "alph",
                  {{0.0f, 0.0f}, {1.0f, 0.0f}, {2.0f, 1.0f}, {4.5f, 1.0f}, {5.5f, 0.0f}});
}

// Beside the tower, in the lighthouse camera's view for a moment only: the
// crate leaps from the sea and back within 0.6 s of the scene's time, which
// the timeline plays at half speed at the slowest, so that it is never held
// in view for the second and a half that collects it.
void lighthouseCredits(mivoSceneBuilder& scene)
{
    constexpr float kBelow = -12.0f;
    hiddenCrate(scene, "hiddenCredit", 3, -4.0f, kBelow, 7.0f, 1500);
    scene.animate("animCurveTL", "hiddenCredit", "ty",
                  {{0.0f, kBelow}, {2.9f, kBelow}, {3.1f, 1.5f}, {3.3f, 1.5f}, {3.5f, kBelow}});
    // Only the lighthouse camera's view counts (not the beam's shadow view).
    creditCamera(scene, "hiddenCredit", "lighthouseCam");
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
