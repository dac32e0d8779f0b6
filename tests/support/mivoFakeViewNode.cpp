/*
 * Acts as a view-rendering node that draws nothing: it offers integer plugs, notes each render
 * request with whether its own view was current, and computes a viewport from margin. The node
 * type is registered only while the object lives.
 */
#include "tests/support/mivoFakeViewNode.h"

#include "app/mivoBaseApp.h"
#include "app/mivoWindow.h"
#include "graph/mivoAttributeBlueprint.h"

mivoFakeViewNode::mivoFakeViewNode(const std::string& name, mivoNodeContainer* container)
    : mivoDependencyNode(name, container)
{
    registerNodeType(kMivoFakeViewNodeId);
}

mivoFakeViewNode::~mivoFakeViewNode()
{
    unregisterNodeType(kMivoFakeViewNodeId);
}

void mivoFakeViewNode::initializeAttributes()
{
    mivoStatus status;
    for (const char* output : {"os", "ods", "opps", "olds", "ct2", "dt2", "xyz"})
    {
        mivoAttributeBlueprint* blueprint = createIntBlueprint(output, 0);
        // Set before the blueprint is added; the outputs are neither storable nor writable, while
        // the layer plugs below keep the defaults.
        blueprint->setStorable(status, false);
        blueprint->setWritable(status, false);
        addAttribute(status, blueprint);
    }
    addAttribute(status, createIntBlueprint("rl", -1));
    addAttribute(status, createIntBlueprint("rl2", -1));
}

void mivoFakeViewNode::renderView(mivoStatus& status, const std::string& layer)
{
    const mivoWindow* window = mivoBaseApp::instance() ? mivoBaseApp::instance()->window() : nullptr;
    // Compares addresses, so only this node's own view counts; without an application or window
    // the flag is false.
    renders.push_back({layer, window && window->currentView() == &view});
    status.set(mivoStatus::kSuccess);
}

void mivoFakeViewNode::viewport(int32_t frameWidth, int32_t frameHeight, int32_t& x, int32_t& y, int32_t& width,
                                int32_t& height)
{
    x = 0;
    y = margin;
    width = frameWidth;
    // The margin comes off twice, at top and bottom: 100 rows with a margin of 10 give y 10 and
    // height 80.
    height = frameHeight - 2 * margin;
}
