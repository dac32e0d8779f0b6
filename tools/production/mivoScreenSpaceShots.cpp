// The screen-space effects over the frames of the scenes: ambient occlusion
// on the quay and depth of field on its close-up, motion blur while the quay
// camera rushes back at the end of its shot, light shafts from the
// lighthouse's beacon, and the Kuwahara filter whose glitch tears the picture
// while the viewer holds the production paused. Each effect reads the frame
// from the scene's default colour texture (and depth texture) while the
// camera renders it, and writes its result back there; they are made after
// everything they draw over, so that the draw reaches them last. The open
// background keeps its colour under the occlusion and the focus.

#include "graph/mivoDependencyNode.h"
#include "tools/production/mivoProductionShots.h"
#include "tools/production/mivoSceneBuilder.h"

namespace
{
// The quay camera's rush back, in seconds of the harbour's time: its shot
// plays from 6 to 11 seconds.
constexpr float kRushStart = 9.4f;
constexpr float kRushEnd = 11.0f;

bool hasNode(mivoSceneBuilder& scene, const std::string& name)
{
    for (const mivoDependencyNode* node : scene.scene().nodes())
        if (node->name() == name)
            return true;
    return false;
}

// The textures the player's window binds the playing camera's outputs to.
void frameTextures(mivoSceneBuilder& scene)
{
    for (const char* name : {"mivoDefaultColorTexture", "mivoDefaultDepthTexture"})
        if (!hasNode(scene, name))
            scene.node("mivo2DRenderableTexture", name);
}

// An effect node under the parent (the world when none) reading the frame.
void effect(mivoSceneBuilder& scene, const std::string& type, const std::string& name, bool depth,
            mivoDependencyNode* parent = nullptr)
{
    frameTextures(scene);
    scene.node(type, name, parent ? parent : scene.world());
    scene.connect("mivoDefaultColorTexture", "os", name, "st");
    if (depth)
        scene.connect("mivoDefaultDepthTexture", "os", name, "sdt");
}

void harbourEffects(mivoSceneBuilder& scene)
{
    // Six depth samples a pixel: the occlusion is a little coarser than with
    // twelve, at about half the cost of the pass.
    effect(scene, "mivoSSAO", "quayOcclusion", true);
    scene.setInt("quayOcclusion", "nos", 6);
    scene.setFloat("quayOcclusion", "drkn", 1.5f);
    scene.setFloat3("quayOcclusion", "sc", 0.05f, 0.07f, 0.12f);

    // Close to the quay the far water goes soft; the kernel image gives the
    // blur its round shape. The half-size copy is blurred once ("nodsi" 1):
    // a second round widened the softness little for two more passes.
    effect(scene, "mivoDepthOfField", "quayFocus", true);
    scene.staticShader("depthOfFieldDownSample");
    scene.setString("quayFocus", "kfn", "textures/dofKernel.dds");
    scene.setInt("quayFocus", "nop", 1);
    scene.setFloat("quayFocus", "krs", 2.0f);
    scene.setInt("quayFocus", "nodsi", 1);

    // At the end of its shot the quay camera pulls back fast over the water;
    // the blur smears the picture outward from its centre as the rush would.
    // The blur has no depth to keep the open sky apart, so it is shown only
    // during the rush, which no other camera of the harbour plays.
    effect(scene, "mivoMotionBlur", "rushBlur", false);
    scene.animate("animCurveTU", "rushBlur", "pvis", {{kRushStart, 0.0f}, {kRushStart + 0.05f, 1.0f}});
    scene.animate("animCurveTL", "quayCam", "tz", {{kRushStart, 4.0f}, {kRushEnd, 18.0f}});
    scene.animate("animCurveTL", "quayCam", "ty", {{kRushStart, 1.0f}, {kRushEnd, 4.0f}});

    // The painterly look is off ("ks" 0 leaves every tap on its pixel) until
    // the viewer pauses: then the glitch tears the frame. The filter is shown
    // only while the production is paused (or pausing): playing, it would
    // only resample the frame twice.
    effect(scene, "mivoKuwaharaFilter", "pauseGlitch", false);
    scene.connect("keyboardControl", "iispm", "pauseGlitch", "pvis");
    scene.setFloat("pauseGlitch", "ks", 0.0f);
    scene.setFloat("pauseGlitch", "gb", 0.3f);
    scene.setFloat("pauseGlitch", "gs", 1.5f);
    scene.setFloat("pauseGlitch", "accg", 0.5f);
}

void lighthouseEffects(mivoSceneBuilder& scene)
{
    // The shafts start at the beacon on top of the tower.
    mivoDependencyNode* beacon =
        hasNode(scene, "beacon") ? scene.find("beacon") : scene.transform("beacon", 0.0f, 12.0f, 0.0f);
    // Twelve steps toward the beacon, at half the cost of twenty-four: each
    // a quarter longer than before (they reach 0.5 of the way, not 0.8),
    // so that the smear stays smooth and does not break into copies of the
    // tower; the decay by distance is kept (0.93 a former step) and the
    // weight makes up the steps left out, so the shafts keep their brightness.
    effect(scene, "mivoScreenSpaceVolumetricLight", "beaconRays", true, beacon);
    scene.setInt("beaconRays", "nos", 12);
    scene.setFloat("beaconRays", "density", 0.5f);
    scene.setFloat("beaconRays", "weight", 0.62f);
    scene.setFloat("beaconRays", "decay", 0.913f);
    scene.setFloat3("beaconRays", "lc", 1.0f, 0.85f, 0.55f);

    effect(scene, "mivoKuwaharaFilter", "pauseGlitch", false);
    scene.connect("keyboardControl", "iispm", "pauseGlitch", "pvis");
    scene.setFloat("pauseGlitch", "ks", 0.0f);
    scene.setFloat("pauseGlitch", "gb", 0.6f);
    scene.setFloat("pauseGlitch", "gs", 1.5f);
}
} // namespace

MIVO_PRODUCTION_SHOT("harbour", 950, harbourEffects);
MIVO_PRODUCTION_SHOT("lighthouse", 950, lighthouseEffects);
