// The ten credits, each a small gold crate found only by a viewer who acts,
// numbered as the greetings panel's cells:
//  1. the harbour: afloat west of the bay, beyond the harbour camera's view,
//     until the pad's left stick turns the camera towards it;
//  2. the title: under the words, rising while the viewer holds it paused;
//  3. the quay: on the planks at the edge of the quay camera's view, shaken
//     into it by rattling the camera (the pad's CROSS or SPACE held);
//  4. the lighthouse: leaping from the sea for a moment too short to collect
//     it, unless the viewer pauses there and scrubs to it;
//  5. the tunnel: a glint at the tunnel's end, collected only in the few
//     seconds after the viewer takes a photo (P);
//  6. the sea: surfacing twice for a second, held by a viewer who pauses then;
//  7. the closing shot: lifted out of the headland while the viewer, paused,
//     scrubs back;
//  8. the harbour: a crooked crate on the quay, collected while the viewer
//     leans the harbour camera level with it (the pad's right stick);
//  9. the sea: adrift east of the sea camera's view until the pad's left
//     stick turns the camera towards it;
// 10. the greetings: on the headland tower's top, collected in the seconds
//     after a photo of the greetings shot.
// A crate is collected once held in view for a second and a half (wholly in
// view to start); the player's display announces each find with the
// greetings panel. The harbour also opens with the production's title laid
// over the picture by a display-credit node.

#include "graph/mivoAttributeHandle.h"
#include "tools/production/mivoProductionShots.h"
#include "tools/production/mivoSceneBuilder.h"

#include <initializer_list>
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

// A hidden credit: a gold crate `size` wide standing at the place,
// crediting `credit` once held in view for a second and a half.
void hiddenCrate(mivoSceneBuilder& scene, const std::string& name, int32_t credit, float x, float y, float z,
                 float size)
{
    const float half = 0.5f * size;
    scene.node("mivoCreditNotifier", name, scene.world());
    scene.setFloat3(name, "t", x, y, z);
    scene.setInt(name, "ptime", 1500);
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

// A scene event whose only event drives the node's attribute with a curve
// of the event's own clock, and shows `rest` while it does not run. The
// scene's clock asks for it every frame, so that its clock runs.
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
    scene.connect("time1", "o", name, "it");
}

// Modes of the scene event: started when its input becomes 1, or running
// only while it is.
constexpr int32_t kOnTheRise = 0;
constexpr int32_t kWhileHeld = 2;
// Long enough never to end while the viewer acts.
constexpr float kEndless = 3600.0f;

// A photo (P) lets the crate be collected for the next three seconds.
void collectedAfterPhoto(mivoSceneBuilder& scene, const std::string& notifier)
{
    const std::string flash = notifier + "Flash";
    scene.setFloat(notifier, "ncon", 0.0f);
    creditEvent(scene, flash, kOnTheRise, 3.0f, {{0.0f, 1.0f}, {3.0f, 1.0f}}, 0.0f, notifier, "ncon");
    scene.connect("keyboard", "ov4", flash, "i");
}

// One input of an expression node: the variable and the output it reads.
struct Read
{
    const char* variable;
    const char* node;
    const char* output;
};

// An expression node computing `formula` from the outputs it reads.
void expression(mivoSceneBuilder& scene, const std::string& name, const std::string& formula,
                std::initializer_list<Read> reads)
{
    scene.node("mivoExpression", name);
    for (const Read& read : reads)
        scene.addAttribute(name, read.variable, "float");
    scene.createDynamicAffects(name);
    scene.setString(name, "ie", formula);
    for (const Read& read : reads)
        scene.connect(read.node, read.output, name, read.variable);
}

// A controller with one channel: the pad input's value of this frame (the
// pad reports a stick at every poll).
void stick(mivoSceneBuilder& scene, const std::string& name, const std::string& path)
{
    scene.node("mivoController", name);
    scene.addAttribute(name, "is0", "string");
    scene.addAttribute(name, "ic0", "string");
    scene.addAttribute(name, "iv0", "float");
    scene.addAttribute(name, "ov0", "float", true);
    scene.setString(name, "is0", path);
    scene.setString(name, "ic0", "cumulative");
    scene.createDynamicAffects(name);
}

// Only the view of the camera counts for the notifier (not a light's
// shadow view, nor another camera's).
void creditCamera(mivoSceneBuilder& scene, const std::string& notifier, const std::string& camera)
{
    const std::string set = notifier + "Cameras";
    scene.node("objectSet", set);
    scene.connect(camera + "Shape", "iog[0]", set, "dsm[0]");
    scene.connect(set, "pcnr", notifier, "pcnr");
}

constexpr float kBelow = -12.0f;
constexpr float kDegree = 3.14159265f / 180.0f;

// Under the last letters of the title, below the picture until the viewer
// pauses: for as long as the title is held paused the crate rises into view
// (the event's clock runs only while paused), and it stays where it got to.
void titleCredit(mivoSceneBuilder& scene)
{
    hiddenCrate(scene, "signatureCredit", 1, 3.0f, kBelow, 0.0f, 0.5f);
    creditEvent(scene, "signatureRise", kWhileHeld, kEndless, {{0.0f, kBelow}, {1.5f, -3.5f}}, kBelow,
                "signatureCredit", "ty");
    scene.connect("keyboardControl", "iispm", "signatureRise", "i");
}

// Afloat west of the bay, a radian to the left of where the harbour camera
// looks. The pad's left stick turns the camera: held to one side, the
// camera looks up to 1.2 radians that way, and back when let go.
void harbourCredit(mivoSceneBuilder& scene)
{
    hiddenCrate(scene, "quayCredit", 0, -15.0f, 1.5f, 10.0f, 1.6f);
    creditCamera(scene, "quayCredit", "harbourCam");
    stick(scene, "lookControls", "pad1.ANALOG_LEFT_X");
    // Right is positive on the stick, left is positive about the y axis.
    expression(scene, "cameraLook", "-$stick$ * 1.2", {{"stick", "lookControls", "ov0"}});
    scene.connect("cameraLook", "oe", "harbourCam", "ry");
}

// On the quay, its right part at the left edge of the quay camera's view.
// Rattling the harbour's cameras (the pad's CROSS or SPACE held) shakes it
// along the planks: a second of rattling brings it wholly into view, where
// it stays. It counts only once shaken in: the quay camera's rush at the
// end of its shot would otherwise take it in whole.
void quayRattleCredit(mivoSceneBuilder& scene)
{
    constexpr float kOnTheEdge = 2.6f;
    constexpr float kShakenIn = 4.4f;
    hiddenCrate(scene, "rattleCredit", 2, kOnTheEdge, -0.5f, 0.0f, 0.8f);
    creditCamera(scene, "rattleCredit", "quayCam");
    expression(scene, "quayRattle", "$cross$ + $space$",
               {{"cross", "padControls", "ov1"}, {"space", "padControls", "ov2"}});
    creditEvent(scene, "rattleSlide", kWhileHeld, kEndless, {{0.0f, kOnTheEdge}, {1.0f, kShakenIn}}, kOnTheEdge,
                "rattleCredit", "tx");
    scene.connect("quayRattle", "oe", "rattleSlide", "i");
    expression(scene, "rattleLoose", "$x$ > 4.1", {{"x", "rattleSlide", "oev0"}});
    scene.connect("rattleLoose", "oe", "rattleCredit", "ncon");
}

// A crooked crate on the quay, tilted as far as the pad's right stick leans
// the harbour camera: in the harbour camera's view it counts only while
// the viewer leans the camera level with it (the stick held to the right).
void harbourLeanCredit(mivoSceneBuilder& scene)
{
    hiddenCrate(scene, "leanCredit", 7, -6.0f, -0.5f, 1.0f, 1.2f);
    scene.setFloat3("leanCredit", "r", 0.0f, 0.0f, 6.0f * kDegree);
    creditCamera(scene, "leanCredit", "harbourCam");
    expression(scene, "leanLevel", "$lean$ > 0.7", {{"lean", "padControls", "ov0"}});
    scene.connect("leanLevel", "oe", "leanCredit", "ncon");
}

// Beside the tower, in the lighthouse camera's view for a moment only: the
// crate leaps from the sea and back within 0.6 s of the scene's time, which
// the timeline plays at half speed at the slowest, so that it is never held
// in view for the second and a half that collects it.
void lighthouseCredits(mivoSceneBuilder& scene)
{
    hiddenCrate(scene, "hiddenCredit", 3, -4.0f, kBelow, 7.0f, 1.6f);
    scene.animate("animCurveTL", "hiddenCredit", "ty",
                  {{0.0f, kBelow}, {2.9f, kBelow}, {3.1f, 1.5f}, {3.3f, 1.5f}, {3.5f, kBelow}});
    creditCamera(scene, "hiddenCredit", "lighthouseCam");
    // The caption comes in with the viewing time and stays once collected.
    creditPicture(scene, "hiddenCaption", "textures/credits/credit2.jpg", 0.2f, 0.55f, 0.9f, 0.86f);
    scene.setFloat("hiddenCaption", "ra", 0.04f);
    scene.connect("hiddenCredit", "ipf", "hiddenCaption", "alph");
}

// At the tunnel's far end, beyond its last ring, on the axis the camera
// flies along: a glint always in view, which counts only in the three
// seconds after a photo.
void tunnelCredit(mivoSceneBuilder& scene)
{
    hiddenCrate(scene, "glintCredit", 4, 0.0f, -1.5f, -96.0f, 3.0f);
    creditCamera(scene, "glintCredit", "tunnelCam");
    collectedAfterPhoto(scene, "glintCredit");
}

// Flotsam before the sea camera, deep under the swell but for two moments
// of 1.2 s (from 9 s and from 21 s of the scene), when it rides the surface
// and counts: too short to collect it, unless the viewer pauses then.
void seaFlotsamCredit(mivoSceneBuilder& scene)
{
    constexpr float kDeep = -20.0f;
    constexpr float kAfloat = -1.2f;
    hiddenCrate(scene, "flotsamCredit", 5, 1.5f, kDeep, 4.0f, 0.8f);
    creditCamera(scene, "flotsamCredit", "seaCam");
    scene.animate("animCurveTL", "flotsamCredit", "ty",
                  {{0.0f, kDeep},
                   {8.8f, kDeep},
                   {9.0f, kAfloat},
                   {10.2f, kAfloat},
                   {10.4f, kDeep},
                   {20.8f, kDeep},
                   {21.0f, kAfloat},
                   {22.2f, kAfloat},
                   {22.4f, kDeep}});
    // Under water it is out of sight, though the camera's view takes it in.
    scene.animate("animCurveTU", "flotsamCredit", "ncon",
                  {{0.0f, 0.0f},
                   {8.99f, 0.0f},
                   {9.0f, 1.0f},
                   {10.2f, 1.0f},
                   {10.21f, 0.0f},
                   {20.99f, 0.0f},
                   {21.0f, 1.0f},
                   {22.2f, 1.0f},
                   {22.21f, 0.0f}});
}

// Adrift east of the sea, 1.3 radians right of where the sea camera looks
// at the middle of its turn. The pad's left stick turns the sea camera as
// it does the harbour's, on top of the turn the scene gives it.
void seaDriftCredit(mivoSceneBuilder& scene)
{
    hiddenCrate(scene, "driftCredit", 8, 11.6f, -1.2f, 10.8f, 0.8f);
    creditCamera(scene, "driftCredit", "seaCam");
    stick(scene, "seaLookControls", "pad1.ANALOG_LEFT_X");
    mivoStatus status;
    scene.plug("seaCam_ry", "o").disconnect(status, scene.plug("seaCam", "ry"));
    if (status.failed())
        mivoProductionFail("the sea camera's turn is not its curve's");
    expression(scene, "seaLook", "$turn$ - $stick$ * 1.2",
               {{"turn", "seaCam_ry", "o"}, {"stick", "seaLookControls", "ov0"}});
    scene.connect("seaLook", "oe", "seaCam", "ry");
}

// Deep below the headland until the viewer, paused, scrubs back (LEFT, or
// the pad's): for as long as they do the crate rises through the rock onto
// the headland beside the tower, where it stays.
void closingRewindCredit(mivoSceneBuilder& scene)
{
    constexpr float kUnderTheRock = -30.0f;
    hiddenCrate(scene, "rewindCredit", 6, 3.0f, kUnderTheRock, 2.0f, 1.0f);
    expression(scene, "closingRewind", "$halted$ * max($left$, $padLeft$)",
               {{"halted", "keyboardControl", "iipm"}, {"left", "keyboard", "ov2"}, {"padLeft", "pad", "ov2"}});
    creditEvent(scene, "rewindRise", kWhileHeld, kEndless, {{0.0f, kUnderTheRock}, {0.4f, -2.0f}}, kUnderTheRock,
                "rewindCredit", "ty");
    scene.connect("closingRewind", "oe", "rewindRise", "i");
}

// On the top of the headland tower, in sight all through the closing scene;
// the greetings camera's view of it counts in the three seconds after a
// photo.
void greetingsCredit(mivoSceneBuilder& scene)
{
    hiddenCrate(scene, "towerCredit", 9, -3.0f, 6.4f, -1.0f, 0.6f);
    creditCamera(scene, "towerCredit", "greetingsCam");
    collectedAfterPhoto(scene, "towerCredit");
}

// The title, placed before the post-processing so that the graded frame
// carries it.
void harbourTitle(mivoSceneBuilder& scene)
{
    creditPicture(scene, "titleCredit", "textures/credits/credit1.jpg", -0.45f, 0.35f, 0.45f, 0.75f);
    scene.animate("animCurveTU", "titleCredit", "alph",
                  {{0.0f, 0.0f}, {1.0f, 0.0f}, {2.0f, 1.0f}, {4.5f, 1.0f}, {5.5f, 0.0f}});
}

void titleCredits(mivoSceneBuilder& scene)
{
    titleCredit(scene);
}

void harbourCredits(mivoSceneBuilder& scene)
{
    harbourCredit(scene);
    quayRattleCredit(scene);
    harbourLeanCredit(scene);
}

void tunnelCredits(mivoSceneBuilder& scene)
{
    tunnelCredit(scene);
}

void seaCredits(mivoSceneBuilder& scene)
{
    seaFlotsamCredit(scene);
    seaDriftCredit(scene);
}

void closingCredits(mivoSceneBuilder& scene)
{
    closingRewindCredit(scene);
    greetingsCredit(scene);
}
} // namespace

// The gold comes before each scene's lights; the crates before the player's
// display, so that its overlays cover them.
const mivoShotRegistration s_creditMaterials[] = {
    {"title", 150, "creditMaterial", creditMaterial},      {"harbour", 150, "creditMaterial", creditMaterial},
    {"lighthouse", 150, "creditMaterial", creditMaterial}, {"tunnel", 150, "creditMaterial", creditMaterial},
    {"sea", 150, "creditMaterial", creditMaterial},        {"closing", 150, "creditMaterial", creditMaterial},
};
MIVO_PRODUCTION_SHOT("harbour", 250, harbourTitle);
MIVO_PRODUCTION_SHOT("title", 940, titleCredits);
MIVO_PRODUCTION_SHOT("harbour", 940, harbourCredits);
MIVO_PRODUCTION_SHOT("lighthouse", 940, lighthouseCredits);
MIVO_PRODUCTION_SHOT("tunnel", 940, tunnelCredits);
MIVO_PRODUCTION_SHOT("sea", 940, seaCredits);
MIVO_PRODUCTION_SHOT("closing", 940, closingCredits);
