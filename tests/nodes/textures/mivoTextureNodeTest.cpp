/*
 * Checks a texture node by itself, without drawing: which attribute names yield its texture
 * holder, which settings mark its output dirty, and how coordinate source numbers map to names.
 */
#include "nodes/textures/mivoTextureNode.h"

#include "graph/mivoNodeContainer.h"
#include "nodes/textures/mivo2DRenderableTextureNode.h"
#include "tests/support/mivoTestApp.h"
#include "tests/support/mivoTestDirectory.h"

namespace
{
class TextureNode : public mivoTestFixture
{
protected:
    TextureNode()
    {
        m_node = new mivo2DRenderableTextureNode("texture", &m_scene);
        m_scene.add(m_node);
    }

    // Declared before the container, so it is constructed first and destroyed last.
    mivoTestApp m_app;
    mivoNodeContainer m_scene;
    mivoTextureNode* m_node;
};

TEST_F(TextureNode, OnlyTheOutputHandsOutTheHolder)
{
    EXPECT_NE(m_node->textureForAttribute("os"), nullptr);
    EXPECT_EQ(m_node->textureForAttribute("os"), m_node->holder());
    // "ws" is a real sampler attribute, set in the next test, so existing on the node is not
    // enough to yield the holder.
    for (const char* name : {"osr", "osa", "ws", ""})
        EXPECT_EQ(m_node->textureForAttribute(name), nullptr) << name;
    EXPECT_TRUE(m_node->isOfType(mivoTextureNode::kTypeId));
    EXPECT_TRUE(m_node->imageKey().empty());
}

TEST_F(TextureNode, SamplerSettingsDirtyTheOutputTilingDoesNot)
{
    const mivoAttributeHandle output = m_node->findAttribute("os");
    mivoStatus status;
    // The output must start clean, or the dirty checks below would pass without any setting having
    // acted.
    output.evaluate(status);
    ASSERT_FALSE(output.isDirty());

    for (const char* tiling : {"ts", "tt"})
    {
        const mivoAttributeHandle plug = m_node->findAttribute(tiling);
        plug.setFloat(status, 4.0f);
        plug.propagateDirty();
        EXPECT_FALSE(output.isDirty()) << tiling;
    }
    for (const char* setting : {"tct", "cm", "ws", "wt", "wr", "min", "mag", "anis"})
    {
        const mivoAttributeHandle plug = m_node->findAttribute(setting);
        plug.setInt(status, 1);
        plug.propagateDirty();
        EXPECT_TRUE(output.isDirty()) << setting;
        // Cleans the output again, so that each setting has to dirty it by itself.
        output.evaluate(status);
    }
}

TEST_F(TextureNode, CoordinateSources)
{
    // Indexed by source number; 8 gives the same name as 0, and the numbers just outside, -1 and
    // 9, give an empty one.
    const char* const names[] = {"texCoord0", "texCoord1", "normal",      "reflectedView", "viewVector",
                                 "worldPos",  "objectPos", "screenSpace", "texCoord0"};
    for (int32_t source = 0; source <= 8; ++source)
        EXPECT_EQ(mivoTextureNode::coordinateName(source), names[source]) << source;
    EXPECT_EQ(mivoTextureNode::coordinateName(9), "");
    EXPECT_EQ(mivoTextureNode::coordinateName(-1), "");
}
} // namespace
