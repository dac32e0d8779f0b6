// Counts and sizes of the post-processing nodes beyond their caps. Beyond a
// cap on what a value costs, the node draws nothing, leaves its input and the
// frame as they were, and says so once, however often it is drawn; beyond a
// cap on the passes or samples a frame runs, it runs the cap's and says so
// once.

#include "nodes/post/mivoDepthOfFieldNode.h"
#include "nodes/post/mivoPostProcessingNode.h"
#include "nodes/post/mivoSSAONode.h"
#include "nodes/post/mivoScreenSpaceVolumetricLightNode.h"
#include "tests/nodes/post/mivoScreenSpaceFixture.h"

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace
{
class PostBounds : public mivoScreenSpaceFixture
{
public:
    // A node of the type with its texture inputs connected.
    template <class Node> mivoDependencyNode* effect(const std::string& name, bool depth)
    {
        Node* node = make<Node>(name);
        connect(m_input, "os", node, "st");
        if (depth)
            connect(m_depth, "os", node, "sdt");
        return node;
    }
    mivoDependencyNode* chain(const std::string& name)
    {
        auto* node = make<mivoPostProcessingNode>(name);
        connect(m_input, "os", node, "st");
        setString(node, "eft[0]", "blit");
        return node;
    }
};

TEST_F(PostBounds, BeyondACostCapANodeDrawsNothingAndWarnsOnce)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        const char* type;
        std::function<mivoDependencyNode*(PostBounds&, const std::string&)> make;
        const char* attribute;
        double value;
        const char* warning;
    } rows[] = {
        {"effect chain", [](PostBounds& f, const std::string& n) { return f.chain(n); }, "szp[0].szp0", nan,
         "\"szp[0].szp0\" NaN is not within 0 to 16777216"},
        {"effect chain", [](PostBounds& f, const std::string& n) { return f.chain(n); }, "szp[0].szp1", -1.0,
         "\"szp[0].szp1\" -1 is not within 0 to 16777216"},
        {"effect chain", [](PostBounds& f, const std::string& n) { return f.chain(n); }, "szp[0].szp0", 1e30,
         "\"szp[0].szp0\" 1.000000015e+30 is above its limit 16777216"},
    };
    int32_t made = 0;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(std::string(row.type) + " " + row.attribute);
        mivoDependencyNode* node = row.make(*this, "effect" + std::to_string(made++));
        const mivoAttributeHandle plug = node->findAttribute(row.attribute);
        ASSERT_FALSE(plug.isNull());
        mivoStatus status;
        if (std::string(row.attribute).rfind("szp", 0) == 0)
            plug.setFloat(status, static_cast<float>(row.value));
        else
            plug.setInt(status, static_cast<int32_t>(row.value));
        plug.propagateDirty();
        clearLog();
        for (int frame = 0; frame < 2; ++frame)
        {
            clearRecords();
            static_cast<mivoLocatorNode*>(node)->drawLocator(nullptr);
            EXPECT_TRUE(m_renderer.recorder.quads.empty());
            EXPECT_TRUE(m_renderer.boundTargets.empty());
        }
        EXPECT_EQ(logCount("WARNING"), 1) << logText();
        EXPECT_EQ(logCount(node->name() + " "), 1) << logText();
        EXPECT_EQ(logCount(row.warning), 1) << logText();
    }
}

TEST_F(PostBounds, APassCountBeyondItsCapIsClampedAndOneBelowZeroRunsNoIteration)
{
    const auto light = [](PostBounds& f, const std::string& n)
    { return f.effect<mivoScreenSpaceVolumetricLightNode>(n, false); };
    const auto focus = [](PostBounds& f, const std::string& n) { return f.effect<mivoDepthOfFieldNode>(n, true); };
    const auto occlusion = [](PostBounds& f, const std::string& n) { return f.effect<mivoSSAONode>(n, true); };
    // The volumetric light draws "nop" times pass 0, one fewer pass 1, then
    // pass 2; the depth of field its downsample pass, "nodsi" pairs of blur
    // passes, then "nop" pairs of its own (both 2 by default); the ambient
    // occlusion its two passes, whatever its sample count.
    const struct
    {
        const char* type;
        std::function<mivoDependencyNode*(PostBounds&, const std::string&)> make;
        const char* attribute;
        int32_t value;
        size_t quads;
        const char* warning;
    } rows[] = {
        {"volumetric light", light, "nop", 65, 64 + 63 + 1, "\"nop\" 65 is above its limit 64; clamped"},
        {"volumetric light", light, "nop", 2147483647, 64 + 63 + 1,
         "\"nop\" 2147483647 is above its limit 64; clamped"},
        {"volumetric light", light, "nos", 129, 2, "\"nos\" 129 is above its limit 128; clamped"},
        {"volumetric light", light, "nop", 0, 1, nullptr},
        {"volumetric light", light, "nop", -1, 1, nullptr},
        {"volumetric light", light, "nop", -2147483647 - 1, 1, nullptr},
        {"depth of field", focus, "nop", 65, 1 + 4 + 128, "\"nop\" 65 is above its limit 64; clamped"},
        {"depth of field", focus, "nop", 65536, 1 + 4 + 128, "\"nop\" 65536 is above its limit 64; clamped"},
        {"depth of field", focus, "nodsi", 257, 1 + 512 + 4, "\"nodsi\" 257 is above its limit 256; clamped"},
        {"depth of field", focus, "nop", -1, 1 + 4, nullptr},
        {"depth of field", focus, "nodsi", -1, 1 + 4, nullptr},
        {"depth of field", focus, "nodsi", -2147483647 - 1, 1 + 4, nullptr},
        {"ambient occlusion", occlusion, "nos", 129, 2, "\"nos\" 129 is above its limit 128; clamped"},
        {"ambient occlusion", occlusion, "nos", 2147483647, 2, "\"nos\" 2147483647 is above its limit 128; clamped"},
    };
    int32_t made = 0;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(std::string(row.type) + " " + row.attribute + " " + std::to_string(row.value));
        mivoDependencyNode* node = row.make(*this, "effect" + std::to_string(made++));
        setInt(node, row.attribute, row.value);
        clearLog();
        for (int frame = 0; frame < 2; ++frame)
        {
            clearRecords();
            static_cast<mivoLocatorNode*>(node)->drawLocator(nullptr);
            EXPECT_EQ(m_renderer.recorder.quads.size(), row.quads);
        }
        EXPECT_EQ(logCount("WARNING"), row.warning ? 1 : 0) << logText();
        if (row.warning)
        {
            EXPECT_EQ(logCount(node->name() + " "), 1) << logText();
            EXPECT_EQ(logCount(row.warning), 1) << logText();
        }
    }
}
} // namespace
