/*
 * Composes the text that tells where an attribute stands; the scene part is left out when the node
 * has no container or the scene's name is empty.
 */
#include "nodes/demo/mivoNodePlace.h"

#include "core/mivoShownText.h"
#include "graph/mivoDependencyNode.h"
#include "graph/mivoNodeContainer.h"

std::string mivoNodePlace(const mivoDependencyNode& node, const std::string& attribute)
{
    const mivoNodeContainer* scene = node.container();
    const std::string sceneName = scene ? scene->sceneName() : std::string();
    std::string place = " (";
    if (!sceneName.empty())
        place += "scene " + mivoPrintableText(sceneName) + ", ";
    return place + "node " + mivoPrintableText(node.name()) + ", attribute " + mivoPrintableText(attribute) + ")";
}
