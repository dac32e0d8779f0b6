// The ambient occlusion node: its sample kernel, the random rotation
// texture, the view matrices and its two passes.

#include "nodes/post/mivoSSAONode.h"

#include "core/mivoEngineServices.h"
#include "core/mivoInitializationFile.h"
#include "core/mivoMatrix.h"
#include "graph/mivoView.h"
#include "render/mivoShadingProgramContainer.h"
#include "tests/nodes/post/mivoScreenSpaceFixture.h"

#include <array>
#include <cmath>

namespace
{
// The tests set the node's plugs and compare what it derives from them: the kernel as a flat list
// of floats, the define text, and the quads that a recorder collects in place of drawing. The
// texture and view matrix functions are static and are called without the node. Kernel rotation
// and the view matrix also depend on the application's current view, which is shared state: a test
// that sets one uses a local view and clears it before returning.
class SSAONode : public mivoScreenSpaceFixture
{
protected:
    SSAONode()
    {
        m_node = make<mivoSSAONode>("ssao");
        // The passes give the node programs to ask defines for and the tags "pass 0" and "pass 1"
        // that the drawing test reads back.
        addTaggedPasses(m_node->shader(), "pass", 2, 1);
    }

    std::string fragmentDefines()
    {
        std::string defines;
        m_node->appendProgramDefines(m_node->shader()->program(1, 0), defines);
        // Drops whatever defines come before this node's own. If "NUM_SSAO" is missing, substr
        // throws and the test fails there.
        return defines.substr(defines.find("NUM_SSAO"));
    }

    mivoSSAONode* m_node;
};

// The kernel is a flat list of x, y, z triples, so entry i starts at i * 3 and i must be below a
// third of the list's size.
float length(const std::vector<float>& kernel, int32_t i)
{
    return std::sqrt(kernel[i * 3] * kernel[i * 3] + kernel[i * 3 + 1] * kernel[i * 3 + 1] +
                     kernel[i * 3 + 2] * kernel[i * 3 + 2]);
}

TEST_F(SSAONode, KernelStartsWithTheAxesThenRepeatableRandomVectors)
{
    const std::vector<float> axes = {1, 0, 0, -1, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 1, 0, 0, -1};
    setInt(m_node, "nos", 6);
    EXPECT_EQ(m_node->sampleKernel(), axes);

    // 16 samples are 48 floats: the first 18 are the six axes, the other 30 the ten random
    // vectors.
    setInt(m_node, "nos", 16);
    const std::vector<float> kernel = m_node->sampleKernel();
    ASSERT_EQ(kernel.size(), 48u);
    EXPECT_EQ(std::vector<float>(kernel.begin(), kernel.begin() + 18), axes);
    for (int32_t i = 6; i < 16; ++i)
    {
        // Random vectors are between 0.5 and 3.5 long; the small margin allows for float rounding.
        EXPECT_GE(length(kernel, i), 0.5f - 1e-5f) << i;
        EXPECT_LE(length(kernel, i), 3.5f + 1e-5f) << i;
    }
    // Elements 18 and 21 are the x of entries 6 and 7: the generator moves on between entries and
    // is seeded anew only for each call.
    EXPECT_NE(kernel[18], kernel[21]);
    EXPECT_EQ(m_node->sampleKernel(), kernel) << "every call draws the same vectors";
    // The generator seeded with 0 gives entry 6 its direction from the first
    // three draws (x, y, z) and its length from the fourth.
    const float entry6[3] = {-1.24439526f, -1.89623213f, 1.6395973f};
    // These three numbers give a length of about 2.80, inside the range checked above.
    for (int32_t k = 0; k < 3; ++k)
        EXPECT_FLOAT_EQ(kernel[18 + k], entry6[k]) << k;

    // The radius scale is read but changes nothing.
    setFloat(m_node, "krs", 7.0f);
    EXPECT_EQ(m_node->sampleKernel(), kernel);
}

TEST_F(SSAONode, RotationAboutTheViewDirection)
{
    setInt(m_node, "nos", 8);
    const std::vector<float> plain = m_node->sampleKernel();
    setFloat(m_node, "krr", 1.0f);
    EXPECT_EQ(m_node->sampleKernel(), plain) << "no view: no rotation";

    // A view looking down -Z: the random vectors turn about Z, keeping z and length.
    mivoView view(nullptr);
    // The view is a local, so it has to be cleared from the application before this function ends.
    // Only EXPECT checks stand in between, because a failing ASSERT would return early and skip
    // that.
    m_app.setCurrentView(&view);
    const std::vector<float> turned = m_node->sampleKernel();
    EXPECT_EQ(std::vector<float>(turned.begin(), turned.begin() + 18),
              std::vector<float>(plain.begin(), plain.begin() + 18));
    for (int32_t i = 6; i < 8; ++i)
    {
        EXPECT_NEAR(turned[i * 3 + 2], plain[i * 3 + 2], 1e-5f);
        EXPECT_NEAR(length(turned, i), length(plain, i), 1e-5f);
        // Without this, a kernel that was not turned at all would pass the two checks above.
        EXPECT_GT(std::fabs(turned[i * 3] - plain[i * 3]), 1e-3f);
    }
    setFloat(m_node, "krr", 0.0f);
    const std::vector<float> still = m_node->sampleKernel();
    for (size_t k = 0; k < plain.size(); ++k)
        EXPECT_NEAR(still[k], plain[k], 1e-6f);
    // Must come before the local view is destroyed, or the application would keep a dangling
    // pointer.
    m_app.setCurrentView(nullptr);
}

TEST_F(SSAONode, TooFewSamplesKeepTheAxes)
{
    // Fewer than the six fixed vectors: the kernel and the program keep six.
    for (int32_t samples : {5, 0, -3})
    {
        setInt(m_node, "nos", samples);
        EXPECT_EQ(m_node->sampleCount(), 6);
        EXPECT_EQ(m_node->sampleKernel().size(), 18u);
        // rfind with position 0 can match only at the start, so this is a "starts with" test.
        EXPECT_EQ(fragmentDefines().rfind("NUM_SSAO_SAMPLES = 6;", 0), 0u) << fragmentDefines();
    }
}

TEST_F(SSAONode, Defines)
{
    EXPECT_EQ(fragmentDefines(), "NUM_SSAO_SAMPLES = 16; NUM_OF_DIVISIONS = 0;");
    setInt(m_node, "nod", 3);
    setInt(m_node, "urr", 1);
    // The text is compared exactly, spaces included: the rotation define follows the divisions
    // without a space and ends with one.
    EXPECT_EQ(fragmentDefines(), "NUM_SSAO_SAMPLES = 16; NUM_OF_DIVISIONS = 3;USE_RANDOM_ROTATION = 1; ");
    std::string vertex;
    m_node->appendProgramDefines(m_node->shader()->program(0, 0), vertex);
    EXPECT_EQ(vertex.find("NUM_SSAO"), std::string::npos);
}

TEST_F(SSAONode, RandomRotationTexture)
{
    struct Case
    {
        int32_t quality, width, height;
    };
    // Quality 7 stands for values past the known ones, which get the size of quality 2.
    for (const Case& test : {Case{0, 400, 225}, Case{1, 640, 360}, Case{2, 960, 540}, Case{7, 960, 540}})
    {
        const std::array<int32_t, 2> size = mivoSSAONode::rotationTextureSize(test.quality);
        EXPECT_EQ(size[0], test.width) << test.quality;
        EXPECT_EQ(size[1], test.height) << test.quality;
    }

    const std::vector<uint8_t> pixels = mivoSSAONode::rotationTexturePixels(40, 20);
    ASSERT_EQ(pixels.size(), 40u * 20u * 4u);
    EXPECT_EQ(pixels, mivoSSAONode::rotationTexturePixels(40, 20)) << "the same at every start";
    // Row by row, one draw of the generator seeded with 0 per pixel: the
    // first pixels of rows 0 and 1 hold the first draws' angles.
    const struct
    {
        int32_t x, y;
        std::array<uint8_t, 4> bytes;
    } kFirstPixels[] = {
        {0, 0, {0x1e, 0x85, 0x7b, 0x1e}}, {1, 0, {0x75, 0xd2, 0x2e, 0x75}}, {2, 0, {0x5c, 0x56, 0xaa, 0x5c}},
        {0, 1, {0x96, 0xbb, 0x45, 0x96}}, {1, 1, {0x8c, 0xcf, 0x31, 0x8c}},
    };
    for (const auto& pixel : kFirstPixels)
    {
        // Four bytes a pixel, row after row: pixel (1, 1) of the 40 wide picture starts at (40 +
        // 1) * 4 = 164.
        const size_t at = (static_cast<size_t>(pixel.y) * 40 + pixel.x) * 4;
        EXPECT_EQ((std::array<uint8_t, 4>{pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]}), pixel.bytes)
            << pixel.x << ", " << pixel.y;
    }
    bool negative = false;
    for (size_t p = 0; p < pixels.size(); p += 4)
    {
        // Reads the byte as signed: 0x85 is -123. The first pixel is thus 30, -123, 123, 30, and
        // 30 * 30 + 123 * 123 = 16029, within 508 of 127 * 127 = 16129.
        const auto s = [&](size_t k) { return static_cast<int32_t>(static_cast<int8_t>(pixels[p + k])); };
        EXPECT_EQ(s(0), s(3)) << p / 4;
        EXPECT_EQ(s(1), -s(2)) << p / 4;
        // A rotation: cos^2 + sin^2 is one in units of 127, less what truncation drops.
        EXPECT_NEAR(s(0) * s(0) + s(2) * s(2), 127 * 127, 4 * 127) << p / 4;
        negative = negative || s(0) < 0;
    }
    EXPECT_TRUE(negative) << "negative values are stored in two's complement";

    // The class texture shows such a picture at the quality of the settings.
    mivoTextureHolder* holder = m_node->findAttribute("rtex").texture();
    ASSERT_EQ(holder, mivoSSAONode::rotationTexture());
    EXPECT_EQ(holder->samplerState0(), mivoSamplerState::kRepeat);
    // Nearest sampling hands the shader a stored rotation as it is; a blend of two would no longer
    // have cos^2 + sin^2 of one.
    EXPECT_EQ(holder->samplerState3(), mivoSamplerState::kNearest);
    const mivoInitializationFile* settings = mivoEngineServices::currentSettings();
    // Without settings the texture is expected at quality 2, 960 by 540.
    const std::array<int32_t, 2> size = mivoSSAONode::rotationTextureSize(settings ? settings->quality : 2);
    EXPECT_EQ(holder->width(), size[0]);
    EXPECT_EQ(holder->height(), size[1]);
}

TEST_F(SSAONode, ViewMatrices)
{
    // No view is current yet, and the matrix falls back to the identity.
    EXPECT_FALSE(mivoSSAONode::viewRayMatrix().differs(mivoMatrix::identity));

    mivoView view(nullptr);
    // Points 0, 1 and 2 are right, top and centre. Right - centre is (2, 0, 0) and top - centre is
    // (0, 2, 0), which are the first two columns expected below.
    view.setScreenPoint(0, {3, 2, -5, 1});
    view.setScreenPoint(1, {1, 4, -5, 1});
    view.setScreenPoint(2, {1, 2, -5, 1});
    mivoMatrix world;
    world.translate(0.5f, 1.0f, 2.0f);
    view.setWorldMatrix(world);
    m_app.setCurrentView(&view);
    mivoVector4 eye;
    // The eye is asked of the view itself, so the expectation follows whatever position the world
    // matrix gives it.
    view.position(eye);
    const mivoMatrix rays = mivoSSAONode::viewRayMatrix();
    // Columns a = right - centre, b = top - centre, c = centre - eye, then the eye.
    const float expected[16] = {2, 0, 1 - eye.x,  eye.x, 0, 2, 2 - eye.y, eye.y,
                                0, 0, -5 - eye.z, eye.z, 1, 1, 1,         eye.w};
    for (int k = 0; k < 16; ++k)
        EXPECT_FLOAT_EQ(rays.m[k], expected[k]) << k;
    m_app.setCurrentView(nullptr);
}

TEST_F(SSAONode, TwoPassesBackIntoTheInput)
{
    connect(m_input, "os", m_node, "st");
    connect(m_depth, "os", m_node, "sdt");
    // The picture now fills only the lower half of its texture's coordinates, which tells the
    // region apart from the whole target.
    m_input->holder.pictureRegion[3] = 0.5f;
    m_node->drawLocator(nullptr);
    const std::vector<mivoRecordedQuad>& quads = m_renderer.recorder.quads;
    // Asserted first, since the lines below index two quads.
    ASSERT_EQ(passes(), (std::vector<std::string>{"pass 0", "pass 1"}));
    // The first pass reads the input, so it cannot also draw into it; it goes to the swap texture
    // and the second pass brings the result back.
    EXPECT_EQ(quads[0].target, mivoSSAONode::swapTexture());
    EXPECT_EQ(quads[0].viewport, (std::array<int32_t, 4>{0, 0, kWidth, kHeight}));
    EXPECT_EQ(quads[0].data[16 + 9], 0.5f) << "the rect quad covers the picture region";
    EXPECT_EQ(quads[0].data[9], 0.5f) << "and reads it";
    EXPECT_EQ(quads[1].target, &m_input->holder);
    EXPECT_EQ(quads[1].data[16 + 9], 1.0f);
}
} // namespace
