// The kernels of the post-processing effects, from the pass data the chain
// hands them and the owner's "efp" element of their index.

#include "graph/mivoNodeContainer.h"
#include "nodes/post/mivoPPDistortion.h"
#include "nodes/post/mivoPPGaussianBlur.h"
#include "nodes/post/mivoPPNormalMapFilter.h"
#include "nodes/post/mivoPPRadialBlur.h"
#include "nodes/post/mivoPostProcessingNode.h"
#include "tests/support/mivoTestDirectory.h"

#include <cmath>
#include <memory>
#include <vector>

namespace
{
// Holds the scene and the node whose "efp" elements the effects read. Each test makes its effects
// as locals holding a raw pointer to that node, so they are gone before TearDown clears the scene.
class EffectKernels : public mivoTestFixture
{
protected:
    void SetUp() override
    {
        m_node = new mivoPostProcessingNode("post", &m_scene);
        m_scene.add(m_node);
    }
    void TearDown() override { m_scene.clear(); }

    // Fills the three children of one "efp" element. The index must equal the one the test passes
    // to its effect's constructor, or the effect reads other values.
    void setParameters(int32_t index, float x, float y, float z)
    {
        const mivoAttributeHandle element = m_node->findAttribute("efp").elementByIndex(index);
        const float values[3] = {x, y, z};
        for (int i = 0; i < 3; ++i)
        {
            mivoStatus status;
            element.child(i).setFloat(status, values[i]);
        }
    }

    // The kernel after a bind's computation, with the pass data of a
    // width x height source, the rect and the size factor.
    std::vector<float> kernel(mivoPPEffect& effect, int32_t width, int32_t height,
                              std::array<float, 4> rect = {0, 0, 1, 1}, std::array<float, 2> size = {1, 1},
                              std::array<float, 2> scale = {1, 1})
    {
        // The pass data goes in before computeKernel, because offsets, centres and aspect ratios
        // derive from it. The texel size is the reciprocal of the source size, so 1024 x 512 gives
        // steps of 1/1024 and 1/512.
        effect.setRect(rect[0], rect[1], rect[2], rect[3]);
        effect.setTexelSize(1.0f / static_cast<float>(width), 1.0f / static_cast<float>(height));
        effect.setSizeFactor(size[0], size[1]);
        effect.setPictureScale(scale[0], scale[1]);
        mivoStatus status;
        effect.computeKernel(status);
        EXPECT_TRUE(status.ok());
        // The kernel is one flat array, element after element. EXPECT is used because ASSERT needs
        // a function that returns void.
        EXPECT_EQ(effect.kernel().size(), static_cast<size_t>(effect.kernelCount() * effect.kernelWidth()));
        return effect.kernel();
    }

    mivoNodeContainer m_scene;
    mivoPostProcessingNode* m_node = nullptr;
};

// Here width is the number of floats in an element, not a picture width: component c of element i
// lies at i * width + c.
void expectElement(const std::vector<float>& kernel, int32_t width, int32_t i, const std::vector<float>& expected)
{
    SCOPED_TRACE("element " + std::to_string(i));
    for (int32_t c = 0; c < width; ++c)
        EXPECT_FLOAT_EQ(kernel[i * width + c], expected[c]) << "component " << c;
}

TEST_F(EffectKernels, LineGaussianWeightsAndOffsets)
{
    // The peak of a Gaussian with sigma 2, 1 / (sigma * sqrt(2 pi)). Element i stands for k = i -
    // 6 and weighs exp(-k * k / 8) times this peak, so k = 2 gives exp(-0.5) and k = -6 gives
    // exp(-4.5).
    const float norm = 1.0f / (2.0f * 2.5066282749176025f);
    const float halfFall = static_cast<float>(std::exp(-0.5)) * norm;
    const struct
    {
        const char* what;
        int32_t type;
        float sizeX, sizeY;
        int32_t element;
        std::vector<float> expected;
        // The size factor after the computation, which writes its clamped value back. Type 0 caps
        // x alone at 1, so (2, 2) becomes (1, 2); type 1 caps both, so (3, 3) becomes (1, 1).
        // Offsets are divided by the factor: 0.5 turns 1/1024 into 2/1024.
        float storedSizeX, storedSizeY;
    } cases[] = {
        {"centre, no offset", 0, 1, 1, 6, {0, 0, norm}, 1, 1},
        {"k = 2 falls by exp(-1/2)", 0, 1, 1, 8, {2.0f / 1024, 0, halfFall}, 1, 1},
        {"k = -6", 0, 1, 1, 0, {-6.0f / 1024, 0, static_cast<float>(std::exp(-4.5)) * norm}, 1, 1},
        {"half size stretches the offset",
         0,
         0.5f,
         1,
         7,
         {0.001953125f, 0, static_cast<float>(std::exp(-0.125)) * norm},
         0.5f,
         1},
        {"size 2 is clamped and stored",
         0,
         2,
         2,
         7,
         {1.0f / 1024, 0, static_cast<float>(std::exp(-0.125)) * norm},
         1,
         2},
        {"vertical along y", 1, 1, 0.5f, 7, {0, 2.0f / 512, static_cast<float>(std::exp(-0.125)) * norm}, 1, 0.5f},
        {"vertical clamps both", 1, 3, 3, 5, {0, -1.0f / 512, static_cast<float>(std::exp(-0.125)) * norm}, 1, 1},
    };
    setParameters(4, 2.0f, 1.0f, 0.0f);
    for (const auto& item : cases)
    {
        SCOPED_TRACE(item.what);
        mivoPPGaussianBlur effect(m_node, 4, "gaussianBlur.cg", item.type);
        EXPECT_EQ(effect.kernelCount(), 13);
        EXPECT_EQ(effect.kernelWidth(), 3);
        const std::vector<float> k = kernel(effect, 1024, 512, {0, 0, 1, 1}, {item.sizeX, item.sizeY});
        expectElement(k, 3, item.element, item.expected);
        EXPECT_EQ(effect.sizeFactor()[0], item.storedSizeX);
        EXPECT_EQ(effect.sizeFactor()[1], item.storedSizeY);
    }
}

TEST_F(EffectKernels, AmplitudeScalesTheWeightsWithoutNormalising)
{
    setParameters(0, 1.5f, 3.0f, 0.0f);
    mivoPPGaussianBlur effect(m_node, 0, "gaussianBlur.cg", 0);
    const std::vector<float> k = kernel(effect, 64, 64);
    const float norm = 1.0f / (1.5f * 2.5066282749176025f);
    EXPECT_FLOAT_EQ(k[6 * 3 + 2], norm * 3.0f);
    float sum = 0.0f;
    for (int i = 0; i < 13; ++i)
        sum += k[i * 3 + 2];
    // The thirteen taps reach k = 6, four sigmas at sigma 1.5, so the lost tails are far below the
    // tolerance and the sum comes to the amplitude 3, not 1.
    EXPECT_NEAR(sum, 3.0f, 1e-3f);
}

TEST_F(EffectKernels, SquareGaussianTurnsNineDirections)
{
    // The y offset is the radius times width / height, 0.01 * 1024 / 512 = 0.02, so both axes span
    // the same number of pixels. A positive angle turns the x direction towards negative y. The
    // quarter turn computes its cosine because the float result is a tiny non-zero number, which
    // EXPECT_FLOAT_EQ would not match with 0. With picture scale (0.5, 0.25) the y offset halves
    // from 0.02 to 0.01; it isn't quartered.
    const struct
    {
        const char* what;
        float radius, angle, weight;
        std::array<float, 2> scale;
        int32_t element;
        std::vector<float> expected;
    } cases[] = {
        {"centre", 0.01f, 0, 0.25f, {1, 1}, 0, {0, 0, 0.25f}},
        {"along x", 0.01f, 0, 0.25f, {1, 1}, 1, {0.01f, 0, 0.25f}},
        {"along y, matched in pixels", 0.01f, 0, 0.25f, {1, 1}, 2, {0, 0.02f, 0.25f}},
        {"diagonal", 0.01f, 0, 0.5f, {1, 1}, 7, {-0.01f, -0.02f, 0.5f}},
        {"quarter turn",
         0.01f,
         static_cast<float>(M_PI / 2),
         1,
         {1, 1},
         1,
         {std::cos(static_cast<float>(M_PI / 2)) * 0.01f, -0.02f, 1}},
        {"picture scale", 0.01f, 0, 1, {0.5f, 0.25f}, 2, {0, 0.01f, 1}},
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE(item.what);
        setParameters(2, item.radius, item.angle, item.weight);
        mivoPPGaussianBlur effect(m_node, 2, "gaussianBlur.cg", 2);
        EXPECT_EQ(effect.kernelCount(), 9);
        const std::vector<float> k = kernel(effect, 1024, 512, {0, 0, 1, 1}, {1, 1}, item.scale);
        expectElement(k, 3, item.element, item.expected);
    }
}

TEST_F(EffectKernels, SobelOffsetsAndWeights)
{
    // Element 0 is a slot of its own and holds no offset. The neighbours follow row by row with
    // the centre left out: in the 5 x 5 kernel element 12 is (-1, 0) and element 13 is (1, 0).
    const struct
    {
        int32_t type;
        int32_t count;
        int32_t element;
        std::vector<float> expected;
    } cases[] = {
        {0, 9, 0, {12, 0, 0, 0}},
        {0, 9, 1, {-1.0f / 512, -1.0f / 256, -2, 2}},
        {0, 9, 5, {1.0f / 512, 0, 4, 0}},
        {0, 9, 7, {0, 1.0f / 256, 0, -4}},
        {1, 25, 0, {12, 0, 0, 0}},
        {1, 25, 3, {0, -2.0f / 256, 0, 12}},
        {1, 25, 7, {-1.0f / 512, -1.0f / 256, 16, 16}},
        {1, 25, 11, {-2.0f / 512, 0, 12, 0}},
        {1, 25, 13, {1.0f / 512, 0, -24, 0}},
        {1, 25, 24, {2.0f / 512, 2.0f / 256, -2, -2}},
    };
    // Offsets are reciprocals of the first two parameters, 1/512 and 1/256, whatever the 64 x 64
    // source. The third multiplies the weights: element 5 of type 0 has 4 here and 2 when it is 1.
    setParameters(1, 512, 256, 2);
    for (const auto& item : cases)
    {
        SCOPED_TRACE("type " + std::to_string(item.type));
        mivoPPNormalMapFilter effect(m_node, 1, "sobelFilter.cg", item.type);
        EXPECT_EQ(effect.kernelCount(), item.count);
        EXPECT_EQ(effect.kernelWidth(), 4);
        expectElement(kernel(effect, 64, 64), 4, item.element, item.expected);
    }
}

TEST_F(EffectKernels, DistortionAndRadialBlurCentreOnTheOutputRect)
{
    setParameters(0, 1.0f, 0.05f, 0.0f);
    for (const int32_t type : {0, 1, 2})
    {
        SCOPED_TRACE(type);
        mivoPPDistortion distortion(m_node, 0, "distortionWaves.cg", type);
        EXPECT_EQ(distortion.kernelCount(), 1);
        // The first two components are the rect's origin plus half its extent, 0.25 + 0.5 / 2 =
        // 0.5, and the last is height / width, 512 / 1024 = 0.5. All three types must give the
        // same element.
        expectElement(kernel(distortion, 1024, 512, {0.25f, 0.25f, 0.5f, 0.5f}), 4, 0, {0.5f, 0.5f, 1.0f, 0.5f});
        expectElement(kernel(distortion, 100, 100, {0, 0.5f, 0.5f, 0.5f}), 4, 0, {0.25f, 0.75f, 1.0f, 1.0f});
    }

    mivoPPRadialBlur blur(m_node, 0, "radialBlur.cg");
    EXPECT_EQ(blur.kernelCount(), 8);
    EXPECT_EQ(blur.kernelWidth(), 3);
    const std::vector<float> k = kernel(blur, 1024, 512, {0.25f, 0.25f, 0.5f, 0.5f});
    expectElement(k, 3, 0, {0, 0, 1});
    // Tap i has scale s = first - i * step, and its offset (1 - s) * centre keeps the rect's
    // centre fixed. The last of the eight taps has s = 0.65 and offset 0.35 * 0.5 = 0.175.
    const float s = 1.0f - 7.0f * 0.05f;
    EXPECT_FLOAT_EQ(s, 0.65f);
    expectElement(k, 3, 7, {(1.0f - s) * 0.5f, (1.0f - s) * 0.5f, s});
}

TEST_F(EffectKernels, EachEffectReadsTheParametersOfItsOwnIndex)
{
    // Values that would show if the effect read element 0 instead of its own: the offset would be
    // 1/9, not 1/512.
    setParameters(0, 9, 9, 9);
    setParameters(3, 512, 256, 1);
    mivoPPNormalMapFilter effect(m_node, 3, "sobelFilter.cg", 0);
    expectElement(kernel(effect, 64, 64), 4, 5, {1.0f / 512, 0, 2, 0});
    // An index without an element reads (0, 0, 0).
    mivoPPRadialBlur blur(m_node, 7, "radialBlur.cg");
    // With first scale and step both 0, s is 0 for every tap, so each one falls on the centre
    // (0.5, 0.5); element 3 stands for them all.
    expectElement(kernel(blur, 64, 64), 3, 3, {0.5f, 0.5f, 0});
}
} // namespace
