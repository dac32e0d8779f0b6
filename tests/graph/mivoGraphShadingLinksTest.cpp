/*
 * Checks that shading code reaches graph nodes through an installable set of links. The graph's
 * links are the default, another object can replace them, and installing null brings the default
 * back; the plain base class answers with null or empty results.
 */
#include "graph/mivoGraphShadingLinks.h"

#include "graph/mivoNodeContainer.h"
#include "tests/support/mivoGraphFixture.h"

namespace
{
using GraphShadingLinksTest = mivoGraphFixture;

TEST_F(GraphShadingLinksTest, TheGraphsLinksAreTheDefaultAndReachAShadersOwner)
{
    EXPECT_EQ(&mivoShadingProgramLinks::instance(), &mivoGraphShadingLinks::instance());
    mivoShadingProgramLinks base;
    mivoShadingProgramLinks::install(&base);
    EXPECT_EQ(&mivoShadingProgramLinks::instance(), &base);
    // The replacement is a local object, so it has to be uninstalled before it goes out of scope.
    mivoShadingProgramLinks::install(nullptr);
    EXPECT_EQ(&mivoShadingProgramLinks::instance(), &mivoGraphShadingLinks::instance());

    mivoNodeContainer scene;
    auto* node = new mivoCountingNode("counter", &scene);
    scene.add(node);
    mivoShadingProgramLinks& links = mivoShadingProgramLinks::instance();
    EXPECT_EQ(links.nodeScene(node), &scene);
    EXPECT_EQ(links.nodeName(node), "counter");
    links.pullAttribute(node, "len");
    EXPECT_EQ(node->computeCount("len"), 1);
    // An unknown name and a null node must simply be tolerated.
    links.pullAttribute(node, "noSuchAttribute");
    links.pullAttribute(nullptr, "len");

    // Without the graph's links, render/ sees no nodes at all.
    EXPECT_EQ(base.nodeScene(node), nullptr);
    EXPECT_EQ(base.nodeName(node), "");
    EXPECT_EQ(base.sceneName(&scene), "");
    base.pullAttribute(node, "len");
    EXPECT_EQ(node->computeCount("len"), 1);
    EXPECT_EQ(base.attributeNode(node->findAttribute("len").attribute()), nullptr);
}
} // namespace
