// The player's display in the scenes the timeline plays: while the viewer
// pauses, letterbox bands slide in with the time-line bar, the section icons,
// the times and the pad's hints. In the harbour the pad shakes the camera,
// so its hint pulses and jitters there, and a clip image fades the opening
// in from black. P takes a photo wherever the display is. The menu lists its
// entries at once, "continue" selected whenever it opens: DOWN and UP (or
// the pad's) move the selection over every entry listed, ENTER (or CROSS)
// chooses.

#include "graph/mivoAttributeBlueprint.h"
#include "tools/production/mivoProductionShots.h"
#include "tools/production/mivoSceneBuilder.h"

namespace
{
// The player's display, which takes a photo at the P key's press.
void display(mivoSceneBuilder& scene)
{
    scene.node("mivoTimeLineDisplay", "playerDisplay", scene.world());
    scene.connect("keyboard", "ov4", "playerDisplay", "ms");
    // Every frame the display looks whether each credit is found, which
    // lists "hidden" in the menu: the frame asks the music for its play
    // state, and the music hands the answer to its sound, which only keeps it.
    scene.connect("time1", "o", "playerDisplay", "t");
    scene.connect("playerDisplay", "df", "music", "so");
}

void harbourDisplay(mivoSceneBuilder& scene)
{
    // The opening comes out of black over its first two seconds.
    scene.node("mivoClipImage", "openingFade", scene.world());
    scene.setFloat3("openingFade", "col", 0.0f, 0.0f, 0.0f);
    scene.animate("animCurveTU", "openingFade", "alph", {{0.0f, 1.0f}, {2.0f, 0.0f}});
    scene.node("mivoHint", "padHints", scene.world());
    scene.setFloat("padHints", "psc1", 0.8f);
    display(scene);
}

// A trigger channel of the menu's controller: 1 when the key goes down.
void trigger(mivoSceneBuilder& scene, const std::string& channel, const std::string& path)
{
    scene.addAttribute("menuKeys", createStringBlueprint("is" + channel, path));
    scene.addAttribute("menuKeys", createStringBlueprint("ic" + channel, "trigger"));
    scene.addAttribute("menuKeys", createFloatBlueprint("iv" + channel, 0.0f));
    scene.addAttribute("menuKeys", createFloatBlueprint("ov" + channel, 0.0f), true);
}

void menu(mivoSceneBuilder& scene)
{
    scene.node("mivoMenu", "menu", scene.world());
    scene.setInt("menu", "ma", 1);
    scene.node("mivoController", "menuKeys");
    const char* const paths[][2] = {{"0", "keyboard1.DOWN"}, {"1", "keyboard1.UP"}, {"2", "keyboard1.ENTER"},
                                    {"3", "pad1.DOWN"},      {"4", "pad1.UP"},      {"5", "pad1.CROSS"}};
    for (const auto& [channel, path] : paths)
        trigger(scene, channel, path);
    scene.createDynamicAffects("menuKeys");

    // The selection steps down and up the list and stops at its ends. The
    // list is as long as the menu's "bs" counts: "continue" comes and goes,
    // and the credits add entries. A confirm key keeps the chosen place p as
    // -1 - p, which the menu still reads as p, and the next key (the
    // confirm key's release, which reaches the menu's scene when the choice
    // has left it) turns into the top entry: whenever the menu opens again,
    // "continue" is selected.
    const char* const moves[][2] = {{"down", "ov0"}, {"up", "ov1"}, {"padDown", "ov3"}, {"padUp", "ov4"}};
    const char* const confirms[][2] = {{"enter", "ov2"}, {"cross", "ov5"}};
    scene.node("mivoExpression", "menuSelection");
    for (const auto& [input, key] : moves)
        scene.addAttribute("menuSelection", input, "float");
    for (const auto& [input, key] : confirms)
        scene.addAttribute("menuSelection", input, "float");
    scene.addAttribute("menuSelection", "entries", "float");
    scene.createDynamicAffects("menuSelection");
    scene.setString("menuSelection", "ie",
                    "$enter$ + $cross$ > 0 ? -1 - max(0, $accum$) : "
                    "max(0, min($entries$ - 1, max(0, $accum$) + $down$ + $padDown$ - $up$ - $padUp$))");
    for (const auto& [input, key] : moves)
        scene.connect("menuKeys", key, "menuSelection", input);
    for (const auto& [input, key] : confirms)
        scene.connect("menuKeys", key, "menuSelection", input);
    scene.connect("menu", "bs", "menuSelection", "entries");
    scene.node("mivoExpression", "menuSelected");
    scene.addAttribute("menuSelected", "place", "float");
    scene.createDynamicAffects("menuSelected");
    scene.setString("menuSelected", "ie", "$place$ < 0 ? -1 - $place$ : $place$");
    scene.connect("menuSelection", "oe", "menuSelected", "place");
    scene.connect("menuSelected", "oe", "menu", "cs");

    // Either confirm key presses the entry. The keys that move the
    // selection reach the press too, which leaves it 0: "bs" is counted
    // again only when the press changes, so the menu counts its entries
    // afresh at every move, as the list drawn last has them.
    scene.node("mivoExpression", "menuPress");
    for (const char* input : {"enter", "cross"})
        scene.addAttribute("menuPress", input, "float");
    for (const auto& [input, key] : moves)
        scene.addAttribute("menuPress", input, "float");
    scene.createDynamicAffects("menuPress");
    scene.setString("menuPress", "ie", "max($enter$, $cross$)");
    scene.connect("menuKeys", "ov2", "menuPress", "enter");
    scene.connect("menuKeys", "ov5", "menuPress", "cross");
    for (const auto& [input, key] : moves)
        scene.connect("menuKeys", key, "menuPress", input);
    scene.connect("menuPress", "oe", "menu", "pb");
}

// The player's display over the scenes around them too.
void titleDisplay(mivoSceneBuilder& scene)
{
    display(scene);
}
void tunnelDisplay(mivoSceneBuilder& scene)
{
    display(scene);
}
void seaDisplay(mivoSceneBuilder& scene)
{
    display(scene);
}
void closingDisplay(mivoSceneBuilder& scene)
{
    display(scene);
}
} // namespace

MIVO_PRODUCTION_SHOT("harbour", 950, harbourDisplay);
MIVO_PRODUCTION_SHOT("lighthouse", 950, display);
MIVO_PRODUCTION_SHOT("menu", 950, menu);
MIVO_PRODUCTION_SHOT("title", 950, titleDisplay);
MIVO_PRODUCTION_SHOT("tunnel", 950, tunnelDisplay);
MIVO_PRODUCTION_SHOT("sea", 950, seaDisplay);
MIVO_PRODUCTION_SHOT("closing", 950, closingDisplay);
