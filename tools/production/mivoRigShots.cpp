// The authoring tool's own rigging nodes around the school of fish in the
// harbour: the locator shapes that mark the fish's way, the bind pose the
// skeleton's joints read their "bps" from, and the tweak stage ahead of the
// skin cluster in the fish's deformer chain.

#include "core/mivoMatrix.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoDependencyNode.h"
#include "tools/production/mivoProductionShots.h"
#include "tools/production/mivoSceneBuilder.h"

#include <string>

namespace
{
bool has(mivoSceneBuilder& scene, const std::string& name)
{
    for (mivoDependencyNode* node : scene.scene().nodes())
        if (node->name() == name)
            return true;
    return false;
}

void fishRig(mivoSceneBuilder& scene)
{
    if (!has(scene, "fishSkin"))
        return;
    // The bind pose: the joints' world matrices when the fish was bound, both
    // at rest at the origin, stored per member and read by each joint's "bps".
    scene.node("dagPose", "fishBindPose");
    scene.addAttribute("fishBindPose", "bp", "int");
    scene.setInt("fishBindPose", "bp", 1);
    int32_t member = 0;
    for (const char* joint : {"fishSpine", "fishTail"})
    {
        const std::string matrix = "wm" + std::to_string(member++);
        scene.addAttribute("fishBindPose", createMatrixBlueprint(matrix, mivoMatrix::identity));
        scene.connect("fishBindPose", matrix, joint, "bps");
    }

    // The deformer chain: a tweak stage (a plain geometry filter) feeds the
    // skin cluster, whose output the fish's shape reads.
    scene.node("geometryFilter", "fishTweak");
    scene.connect("fishTweak", "og[0]", "fishSkin", "ip[0].ig");

    // The points of the fish's way are locators: a transform with a locator
    // shape each.
    for (int32_t k = 0; has(scene, "fishWay" + std::to_string(k)); ++k)
    {
        const std::string point = "fishWay" + std::to_string(k);
        scene.node("locator", point + "Shape", scene.find(point));
    }
}
} // namespace

MIVO_PRODUCTION_SHOT("harbour", 280, fishRig);
