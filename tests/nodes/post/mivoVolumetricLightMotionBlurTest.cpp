// The volumetric light's ping-pong passes, its blend onto the outer target,
// the light's point on the screen and the input's multisample flag; the
// motion blur's full quad and grid of tiles.

#include "core/mivoMatrix.h"
#include "graph/mivoTransformNode.h"
#include "graph/mivoView.h"
#include "nodes/post/mivoMotionBlurNode.h"
#include "nodes/post/mivoScreenSpaceVolumetricLightNode.h"
#include "render/mivoShadingProgramContainer.h"
#include "tests/nodes/post/mivoScreenSpaceFixture.h"

#include <cmath>

namespace
{
using Tags = std::vector<std::string>;

// Puts one light node in the shared scene, reading m_input and with m_outer bound as the current
// target, so each test only sets attributes and draws. The scene is given the node and cleared by
// the base destructor; m_light is just a pointer to it.
class VolumetricLight : public mivoScreenSpaceFixture
{
protected:
    VolumetricLight()
    {
        m_light = make<mivoScreenSpaceVolumetricLightNode>("light");
        // Tags "pass 0" to "pass 2" on vertex programs 1, 3, 5 and fragment programs 2, 4, 6; the
        // tests below recognise each quad by these tags.
        addTaggedPasses(m_light->shader(), "pass", 3, 1);
        connect(m_input, "os", m_light, "st");
        mivoStatus status;
        m_renderer.setRenderTargets(status, mivoRenderTargetSet(&m_outer->holder, nullptr, nullptr, nullptr));
        // Clears only the recorded lists; m_outer stays bound, which the target checks rely on.
        clearRecords();
    }

    mivoScreenSpaceVolumetricLightNode* m_light;
};

// Adds nothing to the shared fixture; each test makes its own node.
class MotionBlur : public mivoScreenSpaceFixture
{
};

// For n iterations above zero the node draws n times pass 0 with pass 1 between them, then pass 2:
// n = 3 gives 3 + 2 + 1 = 6 quads. With n = 0 only the final pass remains.
TEST_F(VolumetricLight, PassSequenceByIterationCount)
{
    mivoTextureHolder* swap = mivoScreenSpaceVolumetricLightNode::swapTexture();
    struct Case
    {
        int32_t iterations;
        Tags passes;
    };
    const Case cases[] = {
        {0, {"pass 2"}},
        {1, {"pass 0", "pass 2"}},
        {3, {"pass 0", "pass 1", "pass 0", "pass 1", "pass 0", "pass 2"}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.iterations);
        setInt(m_light, "nop", test.iterations);
        clearRecords();
        m_light->drawLocator(nullptr);
        EXPECT_EQ(passes(), test.passes);
        for (const mivoRecordedQuad& quad : m_renderer.recorder.quads)
        {
            // Pass 0 writes the swap texture and pass 1 writes back into the input itself, so the
            // input's picture is overwritten from two iterations on. Pass 2 goes to the target
            // that was bound before the draw.
            mivoTextureHolder* expected = quad.pass == "pass 0"   ? swap
                                          : quad.pass == "pass 1" ? &m_input->holder
                                                                  : &m_outer->holder;
            EXPECT_EQ(quad.target, expected) << quad.pass;
            // The ping-pong passes do not blend; the last one adds.
            EXPECT_EQ(quad.sourceBlend, quad.pass == "pass 2" ? 1 : -1) << quad.pass;
        }
    }
}

TEST_F(VolumetricLight, InputKeepsItsMultisampleSetting)
{
    for (const bool multisample : {false, true})
    {
        m_input->holder.setMultisample(multisample);
        // Two iterations are the fewest that run pass 1, the pass that renders into the input;
        // with one, the input would never be bound as a target.
        setInt(m_light, "nop", 2);
        m_light->drawLocator(nullptr);
        EXPECT_EQ(m_input->holder.isMultisample(), multisample);
    }
    // During the passes the input counts as single-sample.
    m_input->holder.setMultisample(true);
    m_light->drawLocator(nullptr);
    bool sawInput = false;
    // The list was not cleared, so the sets bound by the draws in the loop above are checked as
    // well.
    for (const mivoRenderTargetSet& set : m_renderer.boundTargets)
        if (set.targets[0] == &m_input->holder)
        {
            sawInput = true;
            EXPECT_FALSE(set.multisample);
        }
    // Without this the loop would pass even if the input had never been a target.
    EXPECT_TRUE(sawInput);
}

TEST_F(VolumetricLight, BlendFactorsOfTheLastPass)
{
    struct Case
    {
        int32_t source, destination;
        int32_t sourceFactor, destinationFactor;
    };
    // Each index from 0 to 10 appears on at least one side. The factors do not rise with the index
    // (4 gives 0x306, 6 gives 0x302), and the out-of-range values 11 and -1 both fall back to
    // factor 1.
    const Case cases[] = {
        {1, 1, 1, 1},         {6, 7, 0x302, 0x303}, {0, 10, 0, 0x308}, {2, 3, 0x300, 0x301},
        {4, 5, 0x306, 0x307}, {8, 9, 0x304, 0x305}, {11, -1, 1, 1},
    };
    for (const Case& test : cases)
    {
        setInt(m_light, "srcBlending", test.source);
        setInt(m_light, "dstBlending", test.destination);
        clearRecords();
        m_light->drawLocator(nullptr);
        ASSERT_FALSE(m_renderer.recorder.quads.empty());
        const mivoRecordedQuad& last = m_renderer.recorder.quads.back();
        EXPECT_EQ(last.sourceBlend, test.sourceFactor) << test.source;
        EXPECT_EQ(last.destinationBlend, test.destinationFactor) << test.destination;
        EXPECT_EQ(m_renderer.renderState().srcBlendFactor, -1) << "the blend goes with the state";
    }
}

TEST_F(VolumetricLight, ScreenPositionOfTheLight)
{
    const std::array<float, 2> centre = {0.5f, 0.5f};
    EXPECT_EQ(m_light->screenLightPosition(), centre) << "without a view";

    // An orthographic view of the square -2 .. 2 looking down -Z.
    mivoView view(nullptr);
    mivoMatrix projection;
    projection.setOrtho(-2.0f, 2.0f, -2.0f, 2.0f, -10.0f, 10.0f);
    view.setViewProjectionMatrix(projection);
    m_app.setCurrentView(&view);
    EXPECT_EQ(m_light->screenLightPosition(), centre);

    // Under a transform at the right edge of the view.
    auto* light = add(new mivoScreenSpaceVolumetricLightNode("placed", &m_scene));
    auto* place = add(new mivoTransformNode("place", &m_scene));
    mivoStatus status;
    place->addParent(status, nullptr);
    light->addParent(status, place->dagPath());
    ASSERT_TRUE(status.ok());
    // The view maps -2 .. 2 to 0 .. 1, so x = 2 gives (2 + 2) / 4 = 1 and y = -1 gives (-1 + 2) /
    // 4 = 0.25.
    const float translation[3] = {2.0f, -1.0f, 0.0f};
    for (int i = 0; i < 3; ++i)
        place->findAttribute("t").child(i).setFloat(status, translation[i]);
    // The three children are set first, then the compound is marked dirty once, before the
    // position is read.
    place->findAttribute("t").propagateDirty();
    const std::array<float, 2> position = light->screenLightPosition();
    EXPECT_FLOAT_EQ(position[0], 1.0f);
    EXPECT_FLOAT_EQ(position[1], 0.25f);
    // The view is a local of this test, so the services must let go of it before it is destroyed.
    m_app.setCurrentView(nullptr);
}

TEST_F(VolumetricLight, DefinesAndUniforms)
{
    mivoShadingProgramContainer* fragment = m_light->shader()->program(1, 0);
    mivoShadingProgramContainer* vertex = m_light->shader()->program(0, 0);
    std::string defines;
    m_light->appendProgramDefines(fragment, defines);
    EXPECT_NE(defines.find("NUM_SSVL_SAMPLES = 16;"), std::string::npos) << defines;
    setInt(m_light, "nos", 40);
    // Defines are appended to the string, so it is emptied each time; otherwise text from an
    // earlier call could satisfy the search or spoil the vertex check.
    defines.clear();
    m_light->appendProgramDefines(fragment, defines);
    EXPECT_NE(defines.find("NUM_SSVL_SAMPLES = 40;"), std::string::npos) << defines;
    defines.clear();
    m_light->appendProgramDefines(vertex, defines);
    EXPECT_EQ(defines.find("NUM_SSVL_SAMPLES"), std::string::npos) << defines;
}

TEST_F(MotionBlur, OneQuadThenTheFullQuadAndAHundredTiles)
{
    auto* blur = make<mivoMotionBlurNode>("blur");
    addTaggedPasses(blur->shader(), "pass", 2, 1);
    // Halves the region's width, so that a quad covering the region differs from one covering the
    // whole target.
    m_input->holder.pictureRegion[2] = 0.5f;
    connect(m_input, "os", blur, "st");
    blur->drawLocator(nullptr);

    const std::vector<mivoRecordedQuad>& quads = m_renderer.recorder.quads;
    // One pass 0 quad, one full pass 1 quad and 10 x 10 tiles.
    ASSERT_EQ(quads.size(), 102u);
    EXPECT_EQ(quads[0].pass, "pass 0");
    EXPECT_EQ(quads[0].target, mivoMotionBlurNode::swapTexture());
    // A quad holds four texture coordinates in floats 0 to 15, then four positions in 16 to 31,
    // four floats each; offset 4 is the x of the second corner.
    EXPECT_EQ(quads[0].data[16 + 4], 0.5f) << "the rect quad covers the picture region";
    EXPECT_EQ(quads[0].data[4], 0.5f) << "and reads it";
    EXPECT_EQ(quads[0].viewport, (std::array<int32_t, 4>{0, 0, kWidth, kHeight}));
    float area = 0.0f;
    for (size_t k = 1; k < quads.size(); ++k)
    {
        EXPECT_EQ(quads[k].pass, "pass 1");
        EXPECT_EQ(quads[k].target, &m_input->holder);
        // The full quad is compared after the loop, and leaving it out keeps the area sum to the
        // tiles alone.
        if (k == 1)
            continue;
        // Column by column, bottom to top; texture coordinates equal the positions.
        const int32_t i = static_cast<int32_t>(k - 2) / 10;
        const int32_t j = static_cast<int32_t>(k - 2) % 10;
        const std::vector<float>& d = quads[k].data;
        // Floats 16 and 24 start the first and third corners, which are opposite. The comparison
        // is exact, so edges must equal i / 10.0f; adding up steps of 0.1f could drift and fail.
        EXPECT_EQ(d[16], static_cast<float>(i) / 10.0f);
        EXPECT_EQ(d[17], static_cast<float>(j) / 10.0f);
        EXPECT_EQ(d[24], static_cast<float>(i + 1) / 10.0f);
        EXPECT_EQ(d[25], static_cast<float>(j + 1) / 10.0f);
        for (int v = 0; v < 16; ++v)
            EXPECT_EQ(d[v], d[16 + v]);
        area += (d[24] - d[16]) * (d[25] - d[17]);
    }
    // A hundred tiles of about 0.01 each cover the unit square; the tolerance absorbs rounding in
    // the sum.
    EXPECT_NEAR(area, 1.0f, 1e-5f);
    EXPECT_EQ(std::vector<float>(quads[1].data.begin() + 16, quads[1].data.end()),
              (std::vector<float>{0, 0, 0, 1, 1, 0, 0, 1, 1, 1, 0, 1, 0, 1, 0, 1}));
}

TEST_F(MotionBlur, SwapTextureIsClampedAndLinearBeforeTheFirstDraw)
{
    // The node is made but not drawn, so this test copies no sampler states from an input.
    make<mivoMotionBlurNode>("blur");
    mivoTextureHolder* swap = mivoMotionBlurNode::swapTexture();
    ASSERT_NE(swap, nullptr);
    for (int32_t state : {swap->samplerState0(), swap->samplerState1(), swap->samplerState2()})
        EXPECT_EQ(state, mivoSamplerState::kClampToEdge);
    EXPECT_EQ(swap->samplerState3(), mivoSamplerState::kLinear);
    EXPECT_EQ(swap->samplerState4(), mivoSamplerState::kLinear);
}
} // namespace
