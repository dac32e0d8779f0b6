// The production's programs of the deformation texture and the tree texture
// (shaders/deformationShader.cg, shaders/2DTreeTexture.cg), authored through
// the shader-cache authoring from the nodes' own code, compiled by Cg and
// drawn on OpenGL.

#include "graph/mivoNodeContainer.h"
#include "nodes/textures/mivo2DDeformationTextureNode.h"
#include "nodes/textures/mivo2DTreeTextureNode.h"
#include "render/mivoRenderTargetSet.h"
#include "render/mivoShader.h"
#include "render/mivoTextureHolder.h"
#include "tests/support/mivoAuthoredShaders.h"
#include "tests/support/mivoGLTestFixture.h"
#include "tests/support/mivoGoldenFrame.h"

#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
constexpr int32_t kSize = 64;
using Pixel = std::array<int, 4>;

// A test adds nodes to m_scene, sets their attributes by name, has their shaders authored, then
// pulls the "os" output and copies the drawn texture into memory. The expectations look at that
// copy, so a later change shows only in a new call of picture.
class GrowthPrograms : public mivoGLAppTestFixture
{
protected:
    void SetUp() override
    {
        mivoGLAppTestFixture::SetUp();
        m_app.window()->setLoading(false);
    }

    void TearDown() override
    {
        // The scene is emptied first, while what the base class set up for the nodes is still
        // there.
        m_scene.clear();
        mivoGLAppTestFixture::TearDown();
    }

    template <class Node> Node* add(const std::string& name, int32_t id)
    {
        auto* node = new Node(name, &m_scene);
        node->setId(id);
        m_scene.add(node);
        return node;
    }

    // The plug is marked dirty after the write so that what depends on it is computed again when
    // next pulled. ASSERT_TRUE returns from this helper only, so after a failed write the test
    // itself goes on, with the failure recorded.
    static void set(mivoDependencyNode* node, const std::string& name, float value)
    {
        mivoStatus status;
        const mivoAttributeHandle plug = node->findAttribute(name);
        plug.setFloat(status, value);
        ASSERT_TRUE(status.ok()) << name;
        plug.propagateDirty();
    }

    static void setInt(mivoDependencyNode* node, const std::string& name, int32_t value)
    {
        mivoStatus status;
        const mivoAttributeHandle plug = node->findAttribute(name);
        plug.setInt(status, value);
        ASSERT_TRUE(status.ok()) << name;
        plug.propagateDirty();
    }

    static void setString(mivoDependencyNode* node, const std::string& name, const std::string& value)
    {
        mivoStatus status;
        const mivoAttributeHandle plug = node->findAttribute(name);
        plug.setString(status, value);
        ASSERT_TRUE(status.ok()) << name;
        plug.propagateDirty();
    }

    static mivoTextureHolder* pull(mivoDependencyNode* node) { return node->findAttribute("os").texture(); }

    // The end of a frame: every render target is free for the next one.
    void nextFrame() { renderer().purgeUnusedResources(); }

    // The read-back takes its pixels from the current target, so the holder is bound as one, and
    // the push and pop give the caller's targets back. The holder must not be null: its size is
    // read here.
    mivoGoldenFrame::Frame picture(mivoTextureHolder* holder)
    {
        mivoStatus status;
        renderer().pushRenderTargets();
        renderer().setRenderTargets(
            status, mivoRenderTargetSet(holder, nullptr, nullptr, static_cast<mivoTextureHolder*>(nullptr)));
        mivoGoldenFrame::Frame frame = mivoGoldenFrame::readBack(renderer(), holder->width(), holder->height());
        renderer().popRenderTargets();
        return frame;
    }

    static Pixel at(const mivoGoldenFrame::Frame& frame, int x, int y)
    {
        // Rows follow one another at four bytes a pixel: in a frame 64 wide, x = 20 and y = 31
        // start at byte (31 * 64 + 20) * 4 = 8016. Both must lie inside the frame.
        const uint8_t* p = &frame.rgba[static_cast<size_t>((y * frame.width + x) * 4)];
        return {p[0], p[1], p[2], p[3]};
    }

    // A water node of the production's kind over kSize x kSize: the calm
    // water's colour (0.2, 0.4, 0.6), white rings.
    mivo2DDeformationTextureNode* water(int32_t useFeedback)
    {
        auto* node = add<mivo2DDeformationTextureNode>("water", 10);
        setInt(node, "texw", kSize);
        setInt(node, "texh", kSize);
        setInt(node, "uf", useFeedback);
        // Only the first element spells std::pair; it gives the list its type, and the later
        // braces convert to it.
        for (const auto& [name, value] : {std::pair{"itexr", 0.2f}, {"itexg", 0.4f}, {"itexb", 0.6f}})
            set(node, name, value);
        set(node, "fsiz", 0.0f);
        return node;
    }

    // The authored fragment program of pass 2.
    static std::string resamplingProgram()
    {
        // The path is relative to the working directory, and the directory's order is unspecified,
        // so the text looked for must single out the program. Authoring has to come before this
        // call.
        for (const std::filesystem::directory_entry& entry :
             std::filesystem::directory_iterator("mivo/compiledShaders"))
        {
            const std::string text = readFile(entry.path().string());
            if (text.find("FEEDBACK_TEXTURE") != std::string::npos)
                return text;
        }
        return std::string();
    }

    mivoNodeContainer m_scene;
};

TEST_F(GrowthPrograms, WithoutFeedbackTheWaterResamplesItsInput)
{
    mivo2DDeformationTextureNode* node = water(0);
    ASSERT_TRUE(mivoAuthoredShaders::author(node, "", "sp", "deformationShader.cg"));
    const std::string fragment = resamplingProgram();
    // Here the define goes straight to a name starting with p, while with feedback it opens with a
    // tex2D call, so the two prefixes tell the modes apart.
    EXPECT_NE(fragment.find("#define FEEDBACK_TEXTURE p"), std::string::npos) << "pass 2 reads \"itex\" " << fragment;

    const mivoGoldenFrame::Frame frame = picture(pull(node));
    // Both edges and a column between them must hold the input exactly: 0.2, 0.4 and 0.6 times 255
    // are 51, 102 and 153.
    for (int x : {0, 20, 63})
        EXPECT_EQ(at(frame, x, 31), (Pixel{51, 102, 153, 255})) << x;
    EXPECT_EQ(logText().find("ERROR"), std::string::npos) << logText();
}

TEST_F(GrowthPrograms, WithFeedbackRingsWidenAndFadeIntoTheWater)
{
    mivo2DDeformationTextureNode* node = water(1);
    set(node, "famo", 0.9f);
    // Scaling by 0.8 about 0.5 makes each frame sample the last one nearer its middle, so a ring
    // found there lands farther out.
    setString(node, "ues", "0.5+x*0.8");
    setString(node, "ves", "0.5+y*0.8");
    ASSERT_TRUE(mivoAuthoredShaders::author(node, "", "sp", "deformationShader.cg"));
    const std::string fragment = resamplingProgram();
    EXPECT_NE(fragment.find("#define FEEDBACK_TEXTURE (tex2D(p"), std::string::npos) << fragment;

    // Calm: every frame fades the last one toward the water's colour, as
    // near as eight bits a channel round a tenth of the way.
    for (int frame = 0; frame < 60; ++frame)
    {
        nextFrame();
        set(node, "t0", static_cast<float>(frame));
        // The result is dropped: the pull is made for its drawing, which the next frame feeds on.
        pull(node);
    }
    // After 60 frames the starting picture's share is 0.9^60, about 0.002. A tenth of a difference
    // of 5 is only half a level, so rounding can stop the fade about there, hence the margin of 6.
    const mivoGoldenFrame::Frame calm = picture(pull(node));
    for (int x : {0, 32, 63})
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(at(calm, x, 32)[c], (std::array<int, 3>{51, 102, 153})[c], 6) << x;

    // A ring dropped into the middle runs outward frame by frame.
    const auto brightest = [&](const mivoGoldenFrame::Frame& picture)
    {
        // The search runs from the middle column to the right edge and returns a column, not a
        // distance. On a tie the column nearest the middle wins, so an even row gives 32.
        int best = 32;
        for (int x = 32; x < kSize; ++x)
            if (at(picture, x, 32)[0] > at(picture, best, 32)[0])
                best = x;
        return best;
    };
    // fsiz is raised for this one frame and then set back to zero, so the later frames can show
    // the ring only through feedback.
    nextFrame();
    set(node, "fsiz", 0.5f);
    const mivoGoldenFrame::Frame dropped = picture(pull(node));
    const int first = brightest(dropped);
    EXPECT_GT(at(dropped, first, 32)[0], 51 + 100);
    set(node, "fsiz", 0.0f);
    int radius = first;
    for (int frame = 0; frame < 3; ++frame)
    {
        nextFrame();
        set(node, "t0", static_cast<float>(frame));
        const int next = brightest(picture(pull(node)));
        // A ring that left the picture or faded into the water would send the search back toward
        // column 32 and fail here.
        EXPECT_GT(next, radius) << "frame " << frame;
        radius = next;
    }
}

// The production's tree: the picture at two times of its growth.
TEST_F(GrowthPrograms, TheTreeGrows)
{
    auto* tree = add<mivo2DTreeTextureNode>("tree", 20);
    setInt(tree, "texw", 128);
    setInt(tree, "texh", 128);
    set(tree, "camzoom", 12.0f);
    set(tree, "rootw", 0.12f);
    set(tree, "rootrot", 0.4f);
    // Indexing "rgb" adds one letter to the name: "bcol" with c = 1 sets "bcolg" to 0.17.
    for (const auto& [name, values] : {std::pair{"bcol", std::array<float, 3>{0.25f, 0.17f, 0.1f}},
                                       {"st", {0.5f, 0.8f, 0.3f}},
                                       {"ht", {0.35f, 0.75f, 0.25f}},
                                       {"bckg", {0.45f, 0.42f, 0.38f}}})
        for (int c = 0; c < 3; ++c)
            set(tree, std::string(name) + "rgb"[c], values[c]);
    ASSERT_TRUE(mivoAuthoredShaders::author(tree, "", "sp", "2DTreeTexture.cg"));

    const struct
    {
        float seconds;
        const char* golden;
    } times[] = {{2.0f, "treeGrowth2s"}, {6.0f, "treeGrowth6s"}};
    // Empty at first, so the comparison below passes trivially for 2 seconds and counts only for 6
    // seconds against 2.
    std::vector<uint8_t> earlier;
    for (const auto& time : times)
    {
        SCOPED_TRACE(time.golden);
        nextFrame();
        set(tree, "itime", time.seconds);
        const mivoGoldenFrame::Frame frame = picture(pull(tree));
        EXPECT_TRUE(mivoGoldenFrame::matches(frame, time.golden));
        EXPECT_NE(frame.rgba, earlier) << "the plant grew";
        earlier = frame.rgba;
    }
    EXPECT_EQ(logText().find("ERROR"), std::string::npos) << logText();
}
} // namespace
