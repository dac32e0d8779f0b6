#include "graph/mivoNodeContainer.h"
#include "nodes/textures/mivo2DDeformationTextureNode.h"
#include "nodes/textures/mivo2DRenderableTextureNode.h"
#include "nodes/textures/mivo2DTreeTextureNode.h"
#include "render/mivoTexture.h"
#include "render/mivoTextureHolder.h"
#include "tests/support/mivoFakeViewNode.h"
#include "tests/support/mivoGLTestFixture.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

namespace
{
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Values a scene may hold that no texture node can make: each is refused
// with one warning, however often the node is asked, and the node keeps the
// output it had.
class TextureNodeLimits : public mivoGLAppTestFixture
{
protected:
    void SetUp() override
    {
        mivoGLAppTestFixture::SetUp();
        m_app.window()->setLoading(false);
    }

    void TearDown() override
    {
        m_scene.clear();
        mivoGLAppTestFixture::TearDown();
    }

    template <class T> T* make(const std::string& name)
    {
        T* node = new T(name, &m_scene);
        m_scene.add(node);
        return node;
    }

    // A texture node of the kind named ("deformation", "tree", else a
    // renderable texture fed by a fake camera, returned in source).
    mivoDependencyNode* makeTexture(const std::string& type, mivoFakeViewNode** source = nullptr)
    {
        if (type == "deformation")
            return make<mivo2DDeformationTextureNode>("ripples");
        if (type == "tree")
            return make<mivo2DTreeTextureNode>("plant");
        mivoDependencyNode* node = make<mivo2DRenderableTextureNode>("color");
        auto* camera = make<mivoFakeViewNode>("camera");
        mivoStatus status;
        camera->findAttribute("os").connect(status, node->findAttribute("is"));
        EXPECT_TRUE(status.ok());
        if (source)
            *source = camera;
        return node;
    }

    static void set(mivoDependencyNode* node, const std::string& name, double value)
    {
        mivoStatus status;
        const mivoAttributeHandle plug = node->findAttribute(name);
        if (plug.type() == node->findAttribute("tct").type())
            plug.setInt(status, static_cast<int32_t>(value));
        else
            plug.setFloat(status, static_cast<float>(value));
        ASSERT_TRUE(status.ok()) << name;
        plug.propagateDirty();
    }

    static mivoTextureHolder* pull(mivoDependencyNode* node) { return node->findAttribute("os").texture(); }

    // The output asked for in two frames: the value is refused once.
    void pullTwice(mivoDependencyNode* node)
    {
        pull(node);
        renderer().purgeUnusedResources();
        node->findAttribute("texw").propagateDirty();
        pull(node);
    }

    mivoNodeContainer m_scene;
};

// The side of a render target reaches the driver only within 1 and the
// driver's largest texture side.
TEST_F(TextureNodeLimits, RenderTargetSidesStayWithinTheDriversLimit)
{
    ASSERT_GT(renderer().maxTextureSize(), 0);
    const double above = renderer().maxTextureSize() + 1.0;
    const struct
    {
        const char* type;
        const char* attribute;
        double value;
    } cases[] = {
        {"deformation", "texw", 2147483647.0}, {"deformation", "texh", 65536.0},
        {"deformation", "texw", above},        {"deformation", "texh", 0.0},
        {"deformation", "texw", -1.0},         {"tree", "texw", 2147483647.0},
        {"tree", "texh", 2147483647.0},        {"tree", "texw", 65536.0},
        {"tree", "texh", -2147483648.0},       {"tree", "texw", 0.0},
        {"renderable", "texw", 65536.0},       {"renderable", "texh", 2147483647.0},
        {"renderable", "texw", 0.0},           {"renderable", "texh", -1.0},
    };
    for (const auto& c : cases)
    {
        const std::string what = std::string(c.type) + " \"" + c.attribute + "\" " + std::to_string(c.value);
        SCOPED_TRACE(what);
        m_scene.clear();
        clearLog();
        mivoFakeViewNode* source = nullptr;
        mivoDependencyNode* node = makeTexture(c.type, &source);
        set(node, "texw", 16.0);
        set(node, "texh", 8.0);
        const mivoTexture* before = pull(node)->texture();
        ASSERT_NE(before, nullptr);
        ASSERT_EQ(before->width(), 16);
        const size_t rendered = source ? source->renders.size() : 0;

        set(node, c.attribute, c.value);
        pullTwice(node);
        mivoTextureHolder* holder = pull(node);
        EXPECT_EQ(holder->texture(), before) << "the target it had";
        EXPECT_EQ(holder->width(), 16);
        EXPECT_EQ(holder->height(), 8);
        if (source)
        {
            EXPECT_EQ(source->renders.size(), rendered) << "nothing rendered";
        }
        EXPECT_EQ(logCount("refused"), 1) << logText();
        const std::string named =
            std::string("\"") + c.attribute + "\" " + std::to_string(static_cast<int64_t>(c.value)) + " is ";
        EXPECT_EQ(logCount(named), 1) << logText();
        EXPECT_EQ(logCount("WARNING: " + node->name() + " ("), 1) << "the node named";

        // The window shows nothing of a picture it cannot make.
        if (auto* renderable = dynamic_cast<mivo2DRenderableTextureNode*>(node))
        {
            renderer().setViewport(1, 2, 3, 4);
            renderable->drawToScreen(640, 480, 1.0f);
            EXPECT_EQ(renderer().renderState().viewportWidth, 3);
            EXPECT_EQ(source->renders.size(), rendered);
        }
    }
}

// Each node's render target stays within its budget of texels, far below
// what the driver's largest sides would make (16384 x 16384 deformation
// pictures took 4 GB): a picture larger than the budget is refused, each
// side with its cap against the other, and a picture of the budget is made.
TEST_F(TextureNodeLimits, RenderTargetsStayWithinTheirNodesBudget)
{
    const struct
    {
        const char* type;
        int64_t budget;
    } cases[] = {
        {"deformation", mivo2DDeformationTextureNode::kMaxTargetTexels},
        {"tree", mivo2DTreeTextureNode::kMaxTargetTexels},
        {"renderable", mivo2DRenderableTextureNode::kMaxTargetTexels},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type);
        m_scene.clear();
        renderer().purgeUnusedResources();
        clearLog();
        mivoDependencyNode* node = makeTexture(c.type);
        // Every budget is 4096 texels wide at this height.
        const int64_t height = c.budget / 4096;
        ASSERT_EQ(height * 4096, c.budget);
        set(node, "texw", 16.0);
        set(node, "texh", static_cast<double>(height));
        const mivoTexture* before = pull(node)->texture();
        ASSERT_NE(before, nullptr);

        set(node, "texw", 4097.0);
        pullTwice(node);
        EXPECT_EQ(pull(node)->texture(), before) << "the target it had";
        EXPECT_EQ(pull(node)->width(), 16);
        EXPECT_EQ(logCount("\"texw\" 4097 is above its limit 4096; refused"), 1) << logText();
        const std::string heightCap = "\"texh\" " + std::to_string(height) + " is above its limit " +
                                      std::to_string(c.budget / 4097) + "; refused";
        EXPECT_EQ(logCount(heightCap), 1) << logText();
        EXPECT_EQ(logCount("refused"), 2) << logText();

        // The check is shared: one picture of the budget (the cheapest, 16
        // MB) shows that the cap itself is made.
        if (std::string(c.type) != "deformation")
            continue;
        set(node, "texw", 4096.0);
        pullTwice(node);
        EXPECT_EQ(pull(node)->width(), 4096);
        EXPECT_EQ(pull(node)->height(), height);
        EXPECT_EQ(logCount("refused"), 2) << logText();
        m_scene.clear();
    }
    renderer().purgeUnusedResources();
}

// The plant's counts and its time: a root of more points than a branch may
// hold is not made, children of more are not sprouted, and a jump of time
// longer than a picture steps is caught up over the pictures after it (a
// time the plant's clock never reaches keeps the plant as it is).
TEST_F(TextureNodeLimits, ThePlantsCountsAndTimeJumps)
{
    const int64_t maxSegments = mivoTreeBranch::kMaxSegmentCount;
    constexpr int kAny = -1;
    const struct
    {
        const char* attribute;
        double value;
        const char* warning; // null: accepted without a word
        // The plant after two seconds of growth and the value's picture.
        bool rooted;
        int children;  // 0 none, 1 some, kAny either
        bool stepped;  // "itime" only: the plant grew on toward the new time
        bool caughtUp; // "itime" only: and reached it
    } cases[] = {
        {"nseg", 2147483647.0, "\"nseg\" 2147483647 is above its limit 65536; refused", false, 0, false, false},
        {"nseg", 65537.0, "\"nseg\" 65537 is above its limit 65536; refused", false, 0, false, false},
        // The most points a root may have.
        {"nseg", 65536.0, nullptr, true, kAny, false, false},
        {"ctps", 65536.0, "\"ctps\" 65536 is above its limit 329; refused", true, 0, false, false},
        {"ctps", 1e30, "\"ctps\" 1.000000015e+30 is above its limit 329; refused", true, 0, false, false},
        {"ctps", kInfinity, "\"ctps\" infinity is above its limit 329; refused", true, 0, false, false},
        {"ctps", std::nan(""), "\"ctps\" NaN is not within 0 to 329; refused", true, 0, false, false},
        {"ctps", 1.0, nullptr, true, 1, false, false},
        // 1,638,350 steps: two pictures of 2^17 steps each, the rest later.
        {"itime", 65536.0, "\"itime catch-up steps\" 1638350 is above its limit 131072; clamped", true, kAny, true,
         false},
        {"itime", 1048576.0, "\"itime catch-up steps\" 26214350 is above its limit 131072; clamped", true, kAny, true,
         false},
        {"itime", 1048576.5, "\"itime\" 1048576.5 is above its limit 1048576; refused", true, kAny, false, false},
        {"itime", 1e30, "\"itime\" 1.000000015e+30 is above its limit 1048576; refused", true, kAny, false, false},
        {"itime", kInfinity, "\"itime\" infinity is above its limit 1048576; refused", true, kAny, false, false},
        {"itime", 3600.0, nullptr, true, kAny, true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.attribute) + " " + std::to_string(c.value));
        m_scene.clear();
        clearLog();
        auto* tree = make<mivo2DTreeTextureNode>("plant");
        set(tree, "texw", 16.0);
        set(tree, "texh", 16.0);
        // Children short enough to sprout within two seconds.
        if (std::string(c.attribute) == "ctps")
            set(tree, "rootBranchPeriod", 0.01);
        // A root without children, whose many steps cost little.
        if (std::string(c.attribute) == "itime")
        {
            set(tree, "rootBranchPeriod", 0.001);
            set(tree, "itime", 2.0);
        }
        else
        {
            set(tree, c.attribute, c.value);
            set(tree, "itime", 2.0);
        }
        pull(tree);
        const int32_t steps = tree->simulation().stepCount();
        if (std::string(c.attribute) == "itime")
        {
            set(tree, "itime", c.value);
            pull(tree);
            set(tree, "texw", 16.0);
            pull(tree);
        }
        else
        {
            pullTwice(tree);
        }
        const mivoTreeBranch* root = tree->simulation().root();
        EXPECT_EQ(root != nullptr, c.rooted);
        EXPECT_LE(tree->simulation().plantSize().vertices, mivoTreeBranch::kMaxPlantVertices);
        EXPECT_LE(tree->simulation().plantSize().branches, mivoTreeBranch::kMaxPlantBranches);
        if (root)
        {
            EXPECT_LE(root->segmentCount(), maxSegments);
            if (c.children != kAny)
            {
                EXPECT_EQ(root->children().empty() ? 0 : 1, c.children);
            }
            if (std::string(c.attribute) == "itime")
            {
                EXPECT_EQ(tree->simulation().stepCount() > steps, c.stepped);
                EXPECT_EQ(tree->simulation().clock() >= static_cast<float>(c.value), c.caughtUp);
                EXPECT_EQ(tree->simulation().behind(), c.stepped && !c.caughtUp);
            }
        }
        EXPECT_EQ(logCount("; refused") + logCount("; clamped"), c.warning ? 1 : 0) << logText();
        if (c.warning)
        {
            EXPECT_EQ(logCount(c.warning), 1) << logText();
        }
    }
}
} // namespace
