// The player's display in the scenes the timeline plays: while the viewer
// pauses, letterbox bands slide in with the time-line bar, the section icons,
// the times and the pad's hints. In the harbour the pad shakes the camera,
// so its hint pulses and jitters there.

#include "tools/production/mivoProductionShots.h"
#include "tools/production/mivoSceneBuilder.h"

namespace
{
void display(mivoSceneBuilder& scene)
{
    scene.node("mivoTimeLineDisplay", "playerDisplay", scene.world());
}

void harbourDisplay(mivoSceneBuilder& scene)
{
    scene.node("mivoHint", "padHints", scene.world());
    scene.setFloat("padHints", "psc1", 0.8f);
    display(scene);
}
} // namespace

MIVO_PRODUCTION_SHOT("harbour", 950, harbourDisplay);
MIVO_PRODUCTION_SHOT("lighthouse", 950, display);
