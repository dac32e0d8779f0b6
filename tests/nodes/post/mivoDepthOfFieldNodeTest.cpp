// The depth of field node: its kernel from a kernel image or the ring, the
// image references it holds, the scaled kernel, the half-size blur and the
// passes of its node shader.

#include "nodes/post/mivoDepthOfFieldNode.h"

#include "core/mivoDigest.h"
#include "core/mivoMatrix.h"
#include "core/mivoRandom.h"
#include "graph/mivoCameraNode.h"
#include "media/mivoImage.h"
#include "media/mivoImageManager.h"
#include "tests/nodes/post/mivoScreenSpaceFixture.h"
#include "tests/support/mivoTestImageLoaders.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <utility>

namespace
{
using Tags = std::vector<std::string>;
using Pixel = std::pair<int32_t, int32_t>;

// Eight (x, y) pairs running around the unit square, without the centre. The tests compare whole
// vectors, so the order of the pairs counts as well as their values.
const std::vector<float> kRing = {-1, 1, 0, 1, 1, 1, 1, 0, 1, -1, 0, -1, -1, -1, -1, 0};

class DepthOfField : public mivoScreenSpaceFixture
{
protected:
    DepthOfField()
    {
        // The loaders, the image table and the random sequence are shared by the whole process.
        // They are set here and reset in the destructor, so no test sees what another left behind.
        mivoImageManager::clearLoaders();
        mivoImageManager::registerLoader(mivoTestImageLoaders::fromTable);
        mivoCrtRandom::process().seed(1);
        m_node = make<mivoDepthOfFieldNode>("dof");
        addTaggedPasses(m_node->shader(), "pass", 2, 1);
        addTaggedPasses(mivoDepthOfFieldNode::downsampleShader(), "downsample", 2, 101);
    }
    ~DepthOfField() override
    {
        // The scene is emptied first, so that its nodes go while the loaders and the table are
        // still in place.
        m_scene.clear();
        mivoImageManager::clearLoaders();
        mivoTestImageLoaders::table().clear();
        mivoTestImageLoaders::calls().clear();
        mivoCrtRandom::process().seed(1);
    }

    // A kernel image under the path's key: marked pixels (i, j) have a first byte of 255.
    static std::string offerImage(const std::string& path, int32_t width, int32_t height, int32_t components,
                                  const std::vector<Pixel>& marked)
    {
        // The image is filed under the digest of the path, not the path itself; tests compare this
        // key with kernelKey(). The loader below captures by copy, because it runs after this
        // function has returned.
        const std::string key = md5DigestOfString(path).toHexString();
        mivoTestImageLoaders::table()[mivoImageManager::cacheKey(key)] = [=](const std::string& name)
        {
            auto* image = new mivoImage(name, width, height, 1, components, UNCOMPRESSED_BYTES, false, 1);
            // A pixel is (row, column). In an image 19 wide with 3 components, pixel (1, 2) has
            // its first byte at (1 * 19 + 2) * 3 = 63.
            for (const Pixel& pixel : marked)
                image->levelData(0, 0)[(pixel.first * width + pixel.second) * components] = 255;
            return image;
        };
        return key;
    }

    // Null when the manager holds no such image, which is how the tests see that the node has let
    // go of its reference.
    mivoImage* cached(const std::string& key)
    {
        return m_app.pipeline()->imageManager().cachedImage(mivoImageManager::cacheKey(key));
    }

    void loadKernel(const std::string& path)
    {
        // Setting the path is not enough: reading "ki" makes the node compute, and kernel(),
        // sampleCount() and kernelKey() are looked at after that.
        setString(m_node, "kfn", path);
        getInt(m_node, "ki");
    }

    std::string fragmentDefines()
    {
        std::string defines;
        m_node->appendProgramDefines(m_node->shader()->program(1, 0), defines);
        // Drops the text before the node's own defines. Without a NUM_SAMPLES define, find()
        // returns npos and substr() throws, which fails the test.
        return defines.substr(defines.find("NUM_SAMPLES"));
    }

    mivoDepthOfFieldNode* m_node;
};

TEST_F(DepthOfField, WithoutAnImageTheKernelIsTheRing)
{
    loadKernel("");
    EXPECT_EQ(m_node->sampleCount(), 8);
    EXPECT_EQ(m_node->kernel(), kRing);
    EXPECT_EQ(fragmentDefines(), "NUM_SAMPLES = 8; USE_DOWNSAMPLING = 1; ");
    // At 0 the downsampling define disappears, while the sample count stays.
    setInt(m_node, "nodsi", 0);
    EXPECT_EQ(fragmentDefines(), "NUM_SAMPLES = 8; ");

    // A path that loads nothing gives the ring too.
    loadKernel("kernels/missing.dds");
    EXPECT_EQ(m_node->kernel(), kRing);
}

TEST_F(DepthOfField, NineShuffledSamplesFromTheMarkedPixels)
{
    std::vector<Pixel> marked;
    // The twelve pixels are distinct, since 7 and 19 share no factor and the rows k * 7 % 19 do
    // not repeat. That leaves more candidates than the nine samples taken.
    for (int32_t k = 0; k < 12; ++k)
        marked.emplace_back((k * 7) % 19, (k * 5 + 3) % 19);
    const std::string key = offerImage("kernels/disc.dds", 19, 19, 3, marked);
    loadKernel("kernels/disc.dds");
    ASSERT_EQ(m_node->sampleCount(), 9);
    ASSERT_EQ(m_node->kernel().size(), 18u);
    std::set<std::pair<float, float>> offered;
    // Pixel indices 0 to 18 map to -1 up to 2 * 18 / 19 - 1 = 0.895, so 1 is not reached. The
    // lookup below compares floats exactly, so this expression has to round as the node's does.
    for (const Pixel& pixel : marked)
        offered.emplace(2.0f * pixel.first / 19.0f - 1.0f, 2.0f * pixel.second / 19.0f - 1.0f);
    std::set<std::pair<float, float>> taken;
    for (size_t k = 0; k < 18; k += 2)
    {
        const std::pair<float, float> sample(m_node->kernel()[k], m_node->kernel()[k + 1]);
        EXPECT_EQ(offered.count(sample), 1u) << sample.first << " " << sample.second;
        taken.insert(sample);
    }
    EXPECT_EQ(taken.size(), 9u) << "no pixel twice";
    EXPECT_EQ(m_node->kernelKey(), key);
    ASSERT_NE(cached(key), nullptr);
    EXPECT_EQ(cached(key)->exportName(), key);
    EXPECT_EQ(fragmentDefines(), "NUM_SAMPLES = 9; USE_DOWNSAMPLING = 1; ");

    // The shuffle follows the C runtime's sequence: the same seed, the same kernel.
    const std::vector<float> first = m_node->kernel();
    // Going through the empty path makes the second load a real change of "kfn". The seed is set
    // before it, so loading the ring must not draw from the sequence.
    mivoCrtRandom::process().seed(1);
    loadKernel("");
    loadKernel("kernels/disc.dds");
    EXPECT_EQ(m_node->kernel(), first);

    // Back to no image: the image goes and the ring comes back.
    loadKernel("");
    EXPECT_EQ(m_node->kernel(), kRing);
    EXPECT_EQ(m_node->kernelKey(), "");
    EXPECT_EQ(cached(key), nullptr);
}

TEST_F(DepthOfField, ImagesOfTheWrongFormatAreRefused)
{
    struct Case
    {
        const char* path;
        int32_t width, height, components;
    };
    const Case cases[] = {
        {"kernels/wide.dds", 20, 19, 3}, {"kernels/alpha.dds", 19, 19, 4}, {"kernels/grey.dds", 19, 19, 1}};
    // Nineteen marked pixels are more than enough for a kernel, so the format alone can cause the
    // refusal. Each case departs from 19 x 19 with 3 components in one respect.
    std::vector<Pixel> marked;
    for (int32_t k = 0; k < 19; ++k)
        marked.emplace_back(k, k);
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.path);
        const std::string key = offerImage(test.path, test.width, test.height, test.components, marked);
        // The second round shows that a refusal is not remembered: after the empty path, the same
        // image is tried, logged and released again.
        for (int round = 0; round < 2; ++round)
        {
            clearLog();
            setString(m_node, "kfn", "");
            getInt(m_node, "ki");
            loadKernel(test.path);
            EXPECT_EQ(logCount("wrong image format for kernel image"), 1);
            EXPECT_EQ(m_node->kernel(), kRing);
            EXPECT_EQ(m_node->kernelKey(), "");
            EXPECT_EQ(cached(key), nullptr) << "no reference is held";
        }
    }
}

TEST_F(DepthOfField, TooFewMarkedPixelsFallBackToTheRing)
{
    // Five marked pixels in an image of the right format, four short of the nine a kernel needs.
    const std::string key = offerImage("kernels/sparse.dds", 19, 19, 3, {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}});
    clearLog();
    loadKernel("kernels/sparse.dds");
    EXPECT_EQ(m_node->sampleCount(), 8);
    EXPECT_EQ(m_node->kernel(), kRing);
    EXPECT_EQ(logCount("kernel image marks fewer than 9 pixels"), 1);
    EXPECT_EQ(fragmentDefines().rfind("NUM_SAMPLES = 8;", 0), 0u);
    static_cast<void>(key);
}

TEST_F(DepthOfField, ScaledKernelInTexels)
{
    connect(m_input, "os", m_node, "st");
    connect(m_depth, "os", m_node, "sdt");
    // One draw is needed before scaledKernel(), because the offsets are divided by the size of the
    // image drawn.
    m_node->drawLocator(nullptr);
    // The swap holder keeps the size and region of the last draw.
    struct Case
    {
        float rotation, scale;
    };
    for (const Case& test : {Case{0.0f, 100.0f}, Case{2.0f, 1.0f}, Case{-0.5f, 30.0f}})
    {
        setFloat(m_node, "kr", test.rotation);
        setFloat(m_node, "krs", test.scale);
        const std::vector<float> scaled = m_node->scaledKernel();
        ASSERT_EQ(scaled.size(), kRing.size());
        // The scale is a percentage: 100 gives a factor of 1 and 30 gives 0.3. The rotation is in
        // radians and comes before the division by width and height, so an image that is not
        // square does not skew the ring.
        const float s = test.scale * 0.01f;
        for (size_t k = 0; k < kRing.size(); k += 2)
        {
            const float c = std::cos(test.rotation);
            const float n = std::sin(test.rotation);
            const float x = kRing[k] * c - kRing[k + 1] * n;
            const float y = kRing[k] * n + kRing[k + 1] * c;
            EXPECT_NEAR(scaled[k], x * s / kWidth, 1e-6f) << k;
            EXPECT_NEAR(scaled[k + 1], y * s / kHeight, 1e-6f) << k;
        }
    }
    setFloat(m_node, "kr", 0.0f);
    setFloat(m_node, "krs", 100.0f);
    // Without rotation and at 100 percent the result has to be exact: the sample (-1, 1) becomes
    // (-1 / kWidth, 1 / kHeight).
    const std::vector<float> exact = m_node->scaledKernel();
    for (size_t k = 0; k < kRing.size(); k += 2)
    {
        EXPECT_EQ(exact[k], kRing[k] / kWidth);
        EXPECT_EQ(exact[k + 1], kRing[k + 1] / kHeight);
    }
}

TEST_F(DepthOfField, FocusRegionScaleIsTwentyTimesTheCurrentCamerasAndFocusDistanceItsOwn)
{
    using Fake = mivoFakeCgRuntime;
    // Set before the compile below, which takes the program's two parameters from this list;
    // values are read back in the same order.
    m_renderer.cg.parameters = {Fake::uniform("focusRegionScale", Fake::kTypeFloat),
                                Fake::uniform("focusDistance", Fake::kTypeFloat)};
    writeFile("mivo/compiledShaders/301.vs", "// vertex\n");
    writeFile("mivo/compiledShaders/302.fs", "// fragment\n");
    mivoTestShader shader(m_node, "focus");
    mivoShadingProgramContainer* fragment = shader.addProgramPass(301, 302, 1)->program(1);
    ASSERT_TRUE(fragment->compile(nullptr).ok());
    ASSERT_EQ(fragment->parameters().size(), 2u);
    const auto uniforms = [&]
    {
        std::vector<float> values;
        for (int32_t i = 0; i < 2; ++i)
        {
            // Starts as a failure, so ok() proves that the call reported success itself.
            mivoStatus status(mivoStatus::kFailure);
            m_node->setProgramParameters(status, fragment->parameters()[i].get());
            EXPECT_TRUE(status.ok());
            float value = 0.0f;
            std::memcpy(&value, fragment->values().value(i), sizeof value);
            values.push_back(value);
        }
        return values;
    };

    // The region scale is multiplied, 0.35 * 20 = 7, while the focus distance passes through as
    // 4.5.
    auto* camera = add(new mivoCameraNode("cameraShape", &m_scene));
    setFloat(camera, "frs", 0.35f);
    setFloat(camera, "fd", 4.5f);
    m_app.setCurrentView(camera->renderTarget());
    EXPECT_EQ(uniforms(), (std::vector<float>{0.35f * 20.0f, 4.5f}));
    m_app.setCurrentView(nullptr);
    EXPECT_EQ(uniforms(), (std::vector<float>{0.0f, 0.0f})) << "without a current view";
}

// Each of the six taps is a triple of x offset, y offset and weight, 18 floats in all. Offsets are
// divided by the size along the blur direction, so horizontal tap 1 lies at 1.3366 / 8 = 0.167,
// and the other axis stays 0.
TEST_F(DepthOfField, GaussianTaps)
{
    const auto horizontal = mivoDepthOfFieldNode::gaussianTaps(true, 8);
    const auto vertical = mivoDepthOfFieldNode::gaussianTaps(false, 4);
    const float offsets[6] = {0.0f, 1.3366f, 3.4295f, 5.4264f, 7.4359f, 9.4436f};
    float sum = 0.0f;
    for (int k = 0; k < 6; ++k)
    {
        EXPECT_EQ(horizontal[k * 3], offsets[k] / 8.0f);
        EXPECT_EQ(horizontal[k * 3 + 1], 0.0f);
        EXPECT_EQ(vertical[k * 3], 0.0f);
        EXPECT_EQ(vertical[k * 3 + 1], offsets[k] / 4.0f);
        EXPECT_EQ(vertical[k * 3 + 2], horizontal[k * 3 + 2]);
        // The centre counts once and the other taps twice, for the two sides of the kernel; the
        // weights then add up to about 1.
        sum += horizontal[k * 3 + 2] * (k == 0 ? 1.0f : 2.0f);
    }
    EXPECT_EQ(horizontal[2], 0.3989422917366028f);
    EXPECT_EQ(horizontal[17], 1.4867e-06f);
    EXPECT_NEAR(sum, 1.0f, 0.01f);
}

TEST_F(DepthOfField, PassesOfADraw)
{
    mivoTextureHolder* first = mivoDepthOfFieldNode::downsampleTexture(0);
    mivoTextureHolder* second = mivoDepthOfFieldNode::downsampleTexture(1);
    mivoTextureHolder* swap = mivoDepthOfFieldNode::swapTexture();
    mivoTextureHolder* input = &m_input->holder;
    connect(m_input, "os", m_node, "st");
    struct Case
    {
        int32_t iterations, blurs;
        bool depth;
        Tags passes;
        std::vector<mivoTextureHolder*> targets;
    };
    // "downsample 0" runs once per draw, then "downsample 1" twice per blur, into the second
    // texture and back into the first. The node's two passes follow once per iteration, through
    // the swap texture and back into the input. Two blurs and two iterations make 1 + 4 + 4 = 9
    // passes. Without the depth input the node's passes are left out.
    const Case cases[] = {
        {2,
         2,
         true,
         {"downsample 0", "downsample 1", "downsample 1", "downsample 1", "downsample 1", "pass 0", "pass 1", "pass 0",
          "pass 1"},
         {first, second, first, second, first, swap, input, swap, input}},
        {0, 1, true, {"downsample 0", "downsample 1", "downsample 1"}, {first, second, first}},
        {1, 0, true, {"downsample 0", "pass 0", "pass 1"}, {first, swap, input}},
        {1, 0, false, {"downsample 0"}, {first}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(::testing::Message() << test.iterations << " " << test.blurs << " " << test.depth);
        // Connects only when the link is not there yet, since it stays in place from one case to
        // the next.
        if (test.depth && m_depth->findAttribute("os").numDestinations() == 0)
            connect(m_depth, "os", m_node, "sdt");
        else if (!test.depth)
        {
            mivoStatus status;
            m_depth->findAttribute("os").disconnect(status, m_node->findAttribute("sdt"));
        }
        setInt(m_node, "nop", test.iterations);
        setInt(m_node, "nodsi", test.blurs);
        // Cleared just before the draw, so that the recorder holds the quads of this case alone.
        clearRecords();
        m_node->drawLocator(nullptr);
        EXPECT_EQ(passes(), test.passes);
        std::vector<mivoTextureHolder*> targets;
        for (const mivoRecordedQuad& quad : m_renderer.recorder.quads)
        {
            targets.push_back(quad.target);
            // The half-size chain draws into half the input, the node's passes into all of it.
            const bool half = quad.pass.rfind("downsample", 0) == 0;
            EXPECT_EQ(quad.viewport,
                      (std::array<int32_t, 4>{0, 0, half ? kWidth / 2 : kWidth, half ? kHeight / 2 : kHeight}))
                << quad.pass;
        }
        EXPECT_EQ(targets, test.targets);
        // The half-size passes must not leave their smaller viewport behind, even when a draw ends
        // with them.
        EXPECT_EQ(m_renderer.renderState().viewportWidth, kWidth);
    }
    EXPECT_EQ(first->width(), kWidth / 2);
    // The chain ends in the first texture whatever the number of blurs, so the output can name it
    // always.
    EXPECT_EQ(m_node->findAttribute("dwns").texture(), first);
}
} // namespace
