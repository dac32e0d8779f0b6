// The demo flow in the scenes the timeline plays: the soundtrack from the
// first frame, silent while the menu is open, the viewer's pause, scrub and resume through timeline-control
// nodes bound to the keyboard and the pad, and scene events that play
// prepared curves.

#include "app/mivoBaseApp.h"
#include "app/mivoPreviewPipeline.h"
#include "graph/mivoAttributeBlueprint.h"
#include "tools/production/mivoProductionShots.h"
#include "tools/production/mivoSceneBuilder.h"

namespace
{
bool typeBuilt(const std::string& type)
{
    return mivoBaseApp::instance()->pipeline()->creator(type) != nullptr;
}

// One channel of a controller node: the input path and mode.
void addChannel(mivoSceneBuilder& scene, const std::string& controller, const std::string& channel,
                const std::string& path, const std::string& mode)
{
    scene.addAttribute(controller, createStringBlueprint("is" + channel, path));
    scene.addAttribute(controller, createStringBlueprint("ic" + channel, mode));
    scene.addAttribute(controller, createFloatBlueprint("iv" + channel, 0.0f));
    scene.addAttribute(controller, createFloatBlueprint("ov" + channel, 0.0f), true);
}

// A channel whose value is connected into the target's input.
void bind(mivoSceneBuilder& scene, const std::string& controller, const std::string& channel, const std::string& path,
          const std::string& mode, const std::string& target, const std::string& input)
{
    addChannel(scene, controller, channel, path, mode);
    scene.connect(controller, "ov" + channel, target, input);
}

// A timeline-control node ticked by the scene's clock, so that it performs
// its requests every frame.
void control(mivoSceneBuilder& scene, const std::string& name)
{
    scene.node("mivoTimeLineControl", name);
    scene.connect("time1", "o", name, "t");
}

// The soundtrack's music node, asked every frame by the scene's clock:
// playing, it makes the music current, started at the timeline's time when
// it was not; not playing, it stops the music.
void music(mivoSceneBuilder& scene, bool playing)
{
    scene.node("time", "time1");
    scene.node("mivoMusicStream", "music");
    scene.setString("music", "fn", "music");
    scene.setInt("music", "ps", playing ? 1 : 0);
    scene.connect("time1", "o", "music", "t");
}

// The music, then the keyboard's control: SPACE pauses and resumes, RIGHT
// and LEFT scrub while held ("trigger" holds a key's value until it is let
// go), M opens the menu and P takes a photo. The pad's: START pauses and
// resumes, the pad's RIGHT and LEFT scrub ("forward" hands on what the pad
// reports every poll). Resuming by a second pause toggle restarts the music
// where the timeline stands.
void playerControl(mivoSceneBuilder& scene)
{
    music(scene, true);
    control(scene, "keyboardControl");
    if (!typeBuilt("mivoController"))
        return;
    scene.node("mivoController", "keyboard");
    bind(scene, "keyboard", "0", "keyboard1.SPACE", "trigger", "keyboardControl", "tp");
    bind(scene, "keyboard", "1", "keyboard1.RIGHT", "trigger", "keyboardControl", "ff");
    bind(scene, "keyboard", "2", "keyboard1.LEFT", "trigger", "keyboardControl", "rew");
    // M opens the in-demo menu, which remembers where the demo stood.
    bind(scene, "keyboard", "3", "keyboard1.M", "trigger", "keyboardControl", "pm");
    // P takes a photo: the player's display takes the press ("ov4").
    addChannel(scene, "keyboard", "4", "keyboard1.P", "trigger");
    scene.createDynamicAffects("keyboard");
    control(scene, "padControl");
    scene.node("mivoController", "pad");
    bind(scene, "pad", "0", "pad1.START", "trigger", "padControl", "tp");
    bind(scene, "pad", "1", "pad1.RIGHT", "forward", "padControl", "ff");
    bind(scene, "pad", "2", "pad1.LEFT", "forward", "padControl", "rew");
    scene.createDynamicAffects("pad");
}

// A scene event with one event: the curve drives "iev0" while it runs, and
// "oev0" feeds the target's attribute.
void sceneEvent(mivoSceneBuilder& scene, const std::string& name, int32_t mode, float end, const std::string& curveType,
                std::initializer_list<mivoCurveKey> keys, const std::string& target, const std::string& attribute)
{
    scene.node("mivoSceneEvent", name);
    scene.setInt(name, "evt", mode);
    scene.setFloat(name, "et", end);
    scene.addAttribute(name, createFloatBlueprint("iev0", 0.0f));
    scene.addAttribute(name, createFloatBlueprint("defo0", 0.0f));
    scene.addAttribute(name, createFloatBlueprint("oev0", 0.0f), true);
    scene.animate(curveType, name, "iev0", keys);
    scene.connect(name, "oev0", target, attribute);
    scene.createDynamicAffects(name);
}

// When the viewer pauses, the boat bobs once on the swell: a two-second
// event started on the pause's rising edge.
void harbourDemoFlow(mivoSceneBuilder& scene)
{
    playerControl(scene);
    sceneEvent(scene, "boatSwell", 0, 2.0f, "animCurveTL", {{0.0f, 0.0f}, {1.0f, 0.4f}, {2.0f, 0.0f}}, "boat", "ty");
    scene.connect("keyboardControl", "iispm", "boatSwell", "i");
}

// While the viewer holds the production paused, the beacon turns once every
// four seconds of pause.
void lighthouseDemoFlow(mivoSceneBuilder& scene)
{
    playerControl(scene);
    scene.transform("beacon", 0.0f, 12.0f, 0.0f);
    sceneEvent(scene, "beaconTurn", 2, 4.0f, "animCurveTA", {{0.0f, 0.0f}, {4.0f, 6.2831853f}}, "beacon", "ry");
    scene.connect("keyboardControl", "iispm", "beaconTurn", "i");
}

// The scenes around them carry the music and the viewer's controls as well.
void titleDemoFlow(mivoSceneBuilder& scene)
{
    playerControl(scene);
}
void tunnelDemoFlow(mivoSceneBuilder& scene)
{
    playerControl(scene);
}
void seaDemoFlow(mivoSceneBuilder& scene)
{
    playerControl(scene);
}
void closingDemoFlow(mivoSceneBuilder& scene)
{
    playerControl(scene);
}

// The menu is silent: the music stops while it is open, and whichever way
// the viewer goes back, the scene shown then starts it again at the
// timeline's time.
void menuDemoFlow(mivoSceneBuilder& scene)
{
    music(scene, false);
}
} // namespace

MIVO_PRODUCTION_SHOT("harbour", 900, harbourDemoFlow);
MIVO_PRODUCTION_SHOT("lighthouse", 900, lighthouseDemoFlow);
MIVO_PRODUCTION_SHOT("title", 900, titleDemoFlow);
MIVO_PRODUCTION_SHOT("tunnel", 900, tunnelDemoFlow);
MIVO_PRODUCTION_SHOT("sea", 900, seaDemoFlow);
MIVO_PRODUCTION_SHOT("closing", 900, closingDemoFlow);
MIVO_PRODUCTION_SHOT("menu", 900, menuDemoFlow);
