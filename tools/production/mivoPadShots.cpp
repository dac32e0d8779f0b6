// The pad's part in the harbour: the right stick and the cross button (or the
// space bar) lean and rattle the harbour's cameras, and the pad rumbles on
// the music's beat (120 beats a minute), harder on the first beat of each bar.

#include "tools/production/mivoProductionShots.h"
#include "tools/production/mivoSceneBuilder.h"

namespace
{
// Scene time in milliseconds, for the formulas that follow the beat.
void addClock(mivoSceneBuilder& scene, const std::string& node)
{
    scene.addAttribute(node, "t", "float");
    scene.animate("animCurveTU", node, "t", {{0.0f, 0.0f}, {16.0f, 16000.0f}});
}

void buildPadShake(mivoSceneBuilder& scene)
{
    scene.node("mivoController", "padControls");
    struct Channel
    {
        const char* suffix;
        const char* path;
        const char* mode;
    };
    const Channel channels[] = {
        {"0", "pad1.ANALOG_RIGHT_X", "forward"},
        {"1", "pad1.CROSS", "forward"},
        {"2", "keyboard1.SPACE", "forward"},
    };
    for (const Channel& channel : channels)
    {
        const std::string suffix = channel.suffix;
        scene.addAttribute("padControls", "is" + suffix, "string");
        scene.addAttribute("padControls", "ic" + suffix, "string");
        scene.addAttribute("padControls", "iv" + suffix, "float");
        scene.addAttribute("padControls", "ov" + suffix, "float", true);
        scene.setString("padControls", "is" + suffix, channel.path);
        scene.setString("padControls", "ic" + suffix, channel.mode);
    }
    scene.createDynamicAffects("padControls");

    // The roll: the stick leans the camera up to 6 degrees, a held button
    // rattles it by 2.5 degrees either way (the camera turns in radians).
    scene.node("mivoExpression", "cameraShake");
    for (const char* input : {"stick", "cross", "space"})
        scene.addAttribute("cameraShake", input, "float");
    addClock(scene, "cameraShake");
    scene.createDynamicAffects("cameraShake");
    scene.setString("cameraShake", "ie", "($stick$ * 6 + max($cross$, $space$) * 2.5 * sin($t$ * 0.09)) * _pi / 180");
    scene.connect("padControls", "ov0", "cameraShake", "stick");
    scene.connect("padControls", "ov1", "cameraShake", "cross");
    scene.connect("padControls", "ov2", "cameraShake", "space");
    scene.connect("cameraShake", "oe", "harbourCam", "rz");
    scene.connect("cameraShake", "oe", "quayCam", "rz");
}

void buildBeatRumble(mivoSceneBuilder& scene)
{
    scene.node("mivoExpression", "beatRumble");
    addClock(scene, "beatRumble");
    scene.createDynamicAffects("beatRumble");
    scene.setString("beatRumble", "ie", "inRange(menu($t$, 500), 0, 90) * 0.5");
    scene.node("mivoExpression", "barRumble");
    addClock(scene, "barRumble");
    scene.createDynamicAffects("barRumble");
    scene.setString("barRumble", "ie", "inRange(menu($t$, 2000), 0, 140) * 0.9");

    scene.node("mivoRumble", "padRumble");
    scene.connect("beatRumble", "oe", "padRumble", "m0v");
    scene.connect("barRumble", "oe", "padRumble", "m1v");
}
} // namespace

MIVO_PRODUCTION_SHOT("harbour", 50, buildPadShake);
MIVO_PRODUCTION_SHOT("harbour", 51, buildBeatRumble);
