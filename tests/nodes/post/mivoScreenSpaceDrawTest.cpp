// The screen-space effects drawn with OpenGL and Cg over a small picture
// with a depth texture: the production's programs, authored from the
// templates under shaders/ as the builder does, compile, run their passes
// and change the picture as each effect should, over regions of the picture
// and against each effect's golden frame.

#include "app/mivoPreviewPipeline.h"
#include "core/mivoDigest.h"
#include "graph/mivoCameraNode.h"
#include "graph/mivoNodeContainer.h"
#include "graph/mivoShaderAuthor.h"
#include "media/mivoImage.h"
#include "media/mivoImageManager.h"
#include "nodes/post/mivoDepthOfFieldNode.h"
#include "nodes/post/mivoKuwaharaFilterNode.h"
#include "nodes/post/mivoMotionBlurNode.h"
#include "nodes/post/mivoSSAONode.h"
#include "nodes/post/mivoScreenSpaceVolumetricLightNode.h"
#include "render/mivoTexture.h"
#include "render/mivoTextureHolder.h"
#include "tests/nodes/post/mivoScreenSpaceFixture.h"
#include "tests/support/mivoGLTestFixture.h"
#include "tests/support/mivoGoldenFrame.h"
#include "tests/support/mivoTestImageLoaders.h"

#include <GL/gl.h>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

namespace
{
constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 32;

std::string readTemplate(const std::string& name)
{
    std::ifstream in(std::string(MIVO_SHADER_TEMPLATES_DIR) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Dark water below a bright sky, a box in front with a lit side; the depth
// has the box at 0.5 before a far background.
std::vector<uint8_t> picture(bool depth)
{
    std::vector<uint8_t> pixels(kWidth * kHeight * 4);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            uint8_t* p = &pixels[(y * kWidth + x) * 4];
            const bool box = x >= 20 && x < 40 && y >= 6 && y < 22;
            if (depth)
            {
                const uint8_t d = box ? 128 : static_cast<uint8_t>(230 - y);
                p[0] = p[1] = p[2] = d;
            }
            else if (box)
            {
                p[0] = x < 30 ? 200 : 90;
                p[1] = x < 30 ? 120 : 50;
                p[2] = 40;
            }
            else if (y > 16)
            {
                p[0] = 250;
                p[1] = 240;
                p[2] = static_cast<uint8_t>(180 + y);
            }
            else
            {
                p[0] = 20;
                p[1] = static_cast<uint8_t>(40 + 4 * y);
                p[2] = static_cast<uint8_t>(90 + (x % 8) * 10);
            }
            p[3] = 255;
        }
    return pixels;
}

class ScreenSpaceDraw : public mivoGLAppTestFixture
{
protected:
    void SetUp() override
    {
        mivoGLAppTestFixture::SetUp();
        m_app.pipeline()->registerEngineNodeTypes();
        m_app.pipeline()->setCurrentScene(&m_scene);
        m_input = add(new mivoTextureSourceNode("input", &m_scene, kWidth, kHeight, UNCOMPRESSED_BYTES));
        m_depth = add(new mivoTextureSourceNode("depth", &m_scene, kWidth, kHeight, UNCOMPRESSED_BYTES));
        m_outer = add(new mivoTextureSourceNode("outer", &m_scene, kWidth, kHeight, UNCOMPRESSED_BYTES));
        upload(m_input->holder, picture(false));
        upload(m_depth->holder, picture(true));
        upload(m_outer->holder, std::vector<uint8_t>(kWidth * kHeight * 4, 0));
    }

    void TearDown() override
    {
        m_app.pipeline()->setCurrentScene(nullptr);
        m_scene.clear();
        // The glitch's camera noise and shake, and its picture loader.
        mivoKuwaharaFilterNode::resetGlitchAccumulator();
        mivoCameraNode::resetCameraShake();
        mivoImageManager::clearLoaders();
        mivoTestImageLoaders::table().clear();
        mivoTestImageLoaders::calls().clear();
        mivoGLAppTestFixture::TearDown();
    }

    // Shader descriptions name nodes by id.
    template <class Node> Node* add(Node* node)
    {
        node->setId(++m_lastId);
        m_scene.add(node);
        return node;
    }

    static void upload(mivoTextureHolder& holder, const std::vector<uint8_t>& pixels)
    {
        ASSERT_NE(holder.texture(), nullptr);
        glBindTexture(GL_TEXTURE_2D, holder.texture()->apiName());
        // The pool may hand out a larger texture; the whole of it is written
        // (the picture in its first rows) so the driver never reads past the
        // picture, which llvmpipe does for a part-height upload.
        GLint width = 0, height = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
        ASSERT_EQ(width, kWidth);
        ASSERT_GE(height, kHeight);
        std::vector<uint8_t> whole(pixels);
        whole.resize(size_t(width) * height * 4, 0);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, whole.data());
        glBindTexture(GL_TEXTURE_2D, 0);
    }

    // The node reading the input (and depth), its programs authored from its template.
    template <class Node> Node* effect(bool depth, const std::string& name = "effect")
    {
        // The static shader first: the first depth-of-field node loads it.
        // Each node's programs take numbers of their own: the program pool
        // keeps a program by its number.
        mivoShaderAuthor author(m_firstProgram);
        m_firstProgram += 100;
        std::string error;
        EXPECT_TRUE(
            author.author(nullptr, "", "depthOfFieldDownSample", readTemplate("depthOfFieldDownSample.cg"), error).ok())
            << error;
        EXPECT_TRUE(author.writeFiles("mivo"));
        auto* node = add(new Node(name, &m_scene));
        mivoStatus status;
        m_input->findAttribute("os").connect(status, node->findAttribute("st"));
        if (depth)
            m_depth->findAttribute("os").connect(status, node->findAttribute("sdt"));
        EXPECT_TRUE(author.author(node, "", "sp", readTemplate(node->shaderFile().substr(8)), error).ok()) << error;
        EXPECT_TRUE(author.writeFiles("mivo"));
        return node;
    }

    // Draws the node with "outer" as the current target and the viewport
    // its caller set: the target's, or `width` columns of it; false with the
    // log on an error.
    ::testing::AssertionResult draws(mivoScreenSpacePassNode* node, int32_t width = kWidth)
    {
        mivoStatus status;
        renderer().setRenderTargets(status, mivoRenderTargetSet(&m_outer->holder, nullptr, nullptr, nullptr));
        // The volumetric light keeps the viewport its caller set.
        renderer().setViewport(0, 0, width, m_outer->holder.height());
        clearLog();
        node->drawLocator(nullptr);
        renderer().bindDefaultFramebuffer();
        if (logCount("ERROR") != 0)
            return ::testing::AssertionFailure() << logText();
        return ::testing::AssertionSuccess();
    }

    std::vector<uint8_t> pixels(mivoTextureHolder& holder)
    {
        mivoStatus status;
        renderer().setRenderTargets(status, mivoRenderTargetSet(&holder, nullptr, nullptr, nullptr));
        const mivoGoldenFrame::Frame frame = mivoGoldenFrame::readBack(renderer(), kWidth, kHeight);
        renderer().bindDefaultFramebuffer();
        return frame.rgba;
    }

    // The picture compared with its golden frame.
    static ::testing::AssertionResult matchesGolden(const std::vector<uint8_t>& rgba, const std::string& name)
    {
        // The picture's rows and the empty rows above it, all of the target read back.
        const auto rows = static_cast<int32_t>(rgba.size() / 4 / kWidth);
        return mivoGoldenFrame::matches(mivoGoldenFrame::Frame{kWidth, rows, rgba}, name);
    }

    // Mean of the red, green and blue of the pixels x0 <= x < x1, y0 <= y < y1.
    static float mean(const std::vector<uint8_t>& rgba, int x0, int y0, int x1, int y1)
    {
        float sum = 0.0f;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                for (int c = 0; c < 3; ++c)
                    sum += rgba[(y * kWidth + x) * 4 + c];
        return sum / static_cast<float>((x1 - x0) * (y1 - y0) * 3);
    }

    // Mean difference of horizontal neighbours in the region: how busy it is.
    static float busyness(const std::vector<uint8_t>& rgba, int x0, int y0, int x1, int y1)
    {
        float sum = 0.0f;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x + 1 < x1; ++x)
                for (int c = 0; c < 3; ++c)
                    sum += std::abs(rgba[(y * kWidth + x) * 4 + c] - rgba[(y * kWidth + x + 1) * 4 + c]);
        return sum / static_cast<float>((x1 - x0 - 1) * (y1 - y0) * 3);
    }

    mivoNodeContainer m_scene;
    int32_t m_lastId = 0;
    int32_t m_firstProgram = 9500;
    mivoTextureSourceNode* m_input = nullptr;
    mivoTextureSourceNode* m_depth = nullptr;
    mivoTextureSourceNode* m_outer = nullptr;
};

TEST_F(ScreenSpaceDraw, VolumetricLightAddsShaftsOntoTheOuterTarget)
{
    auto* node = effect<mivoScreenSpaceVolumetricLightNode>(true);
    ASSERT_TRUE(draws(node));
    const std::vector<uint8_t> outer = pixels(m_outer->holder);
    // Without a view the light stands at the centre: the bright sky makes
    // the shafts, which reach down toward the light and fade over the water.
    EXPECT_GT(mean(outer, 4, 20, 60, 30), 40.0f);
    EXPECT_GT(mean(outer, 4, 20, 60, 30), 2.0f * mean(outer, 4, 0, 60, 6));
    EXPECT_GT(mean(outer, 4, 14, 60, 17), mean(outer, 4, 0, 60, 6));
    EXPECT_TRUE(matchesGolden(outer, "screenSpaceVolumetricLight"));
}

TEST_F(ScreenSpaceDraw, AmbientOcclusionDarkensNextToTheNearerBox)
{
    auto* node = effect<mivoSSAONode>(true);
    // The kernel widened to reach a few texels of this small picture, and
    // the box's step in depth scaled into the range that occludes.
    mivoStatus status;
    node->findAttribute("cns").setFloat(status, 4.0f);
    node->findAttribute("ds").setFloat(status, 0.002f);
    node->findAttribute("drkn").setFloat(status, 2.0f);
    const std::vector<uint8_t> before = pixels(m_input->holder);
    ASSERT_TRUE(draws(node));
    const std::vector<uint8_t> after = pixels(m_input->holder);
    // Beside the box the far background is occluded; far from it nothing is.
    EXPECT_LT(mean(after, 41, 8, 44, 20), mean(before, 41, 8, 44, 20) - 10.0f);
    EXPECT_NEAR(mean(after, 2, 2, 10, 12), mean(before, 2, 2, 10, 12), 6.0f);
    EXPECT_TRUE(matchesGolden(after, "screenSpaceOcclusion"));
}

TEST_F(ScreenSpaceDraw, MotionBlurSmearsTheEdgesNotTheCentre)
{
    auto* node = effect<mivoMotionBlurNode>(false);
    const std::vector<uint8_t> before = pixels(m_input->holder);
    ASSERT_TRUE(draws(node));
    const std::vector<uint8_t> after = pixels(m_input->holder);
    EXPECT_LT(busyness(after, 0, 2, 16, 14), busyness(before, 0, 2, 16, 14) * 0.8f);
    EXPECT_NEAR(mean(after, 22, 13, 26, 18), mean(before, 22, 13, 26, 18), 6.0f);
    EXPECT_NEAR(mean(after, 0, 0, kWidth, kHeight), mean(before, 0, 0, kWidth, kHeight), 8.0f);
    EXPECT_TRUE(matchesGolden(after, "screenSpaceMotionBlur"));
}

TEST_F(ScreenSpaceDraw, DepthOfFieldBlursOutOfFocus)
{
    // No view: the focus is at depth 0, and the whole picture lies behind it.
    auto* node = effect<mivoDepthOfFieldNode>(true);
    const std::vector<uint8_t> before = pixels(m_input->holder);
    ASSERT_TRUE(draws(node));
    const std::vector<uint8_t> after = pixels(m_input->holder);
    EXPECT_LT(busyness(after, 2, 2, 18, 12), busyness(before, 2, 2, 18, 12) * 0.7f);
    EXPECT_TRUE(matchesGolden(after, "screenSpaceDepthOfField"));
}

TEST_F(ScreenSpaceDraw, KuwaharaFilterFlattensTheColoursAndKeepsTheEdges)
{
    auto* node = effect<mivoKuwaharaFilterNode>(false);
    mivoStatus status;
    node->findAttribute("ks").setFloat(status, 150.0f);
    const std::vector<uint8_t> before = pixels(m_input->holder);
    ASSERT_TRUE(draws(node));
    const std::vector<uint8_t> after = pixels(m_input->holder);
    EXPECT_LT(busyness(after, 2, 2, 18, 12), busyness(before, 2, 2, 18, 12));
    // The box's two faces keep their colours.
    EXPECT_NEAR(mean(after, 23, 9, 28, 19), mean(before, 23, 9, 28, 19), 6.0f);
    EXPECT_NEAR(mean(after, 32, 9, 37, 19), mean(before, 32, 9, 37, 19), 6.0f);
    EXPECT_TRUE(matchesGolden(after, "screenSpaceKuwahara"));
}

TEST_F(ScreenSpaceDraw, GlitchShiftsThePictureAndPullsItsChannelsApart)
{
    // The camera's noise picture is one grey: the shake is the same whichever
    // texel the process-wide shake counter reads.
    mivoImageManager::clearLoaders();
    mivoImageManager::registerLoader(mivoTestImageLoaders::fromTable);
    const std::string key = md5DigestOfString("textures/1Dnoise.jpg").toHexString();
    mivoTestImageLoaders::table()[mivoImageManager::cacheKey(key)] = [](const std::string& name)
    {
        auto* image = new mivoImage(name, 256, 1, 1, 3, UNCOMPRESSED_BYTES, false, 1);
        std::fill(image->levelData(0, 0), image->levelData(0, 0) + 256 * 3, uint8_t(200));
        return image;
    };
    add(new mivoCameraNode("camera", &m_scene));
    ASSERT_NE(mivoCameraNode::noiseTexture(), nullptr);
    auto* node = effect<mivoKuwaharaFilterNode>(false);
    mivoStatus status;
    node->findAttribute("ks").setFloat(status, 0.0f);
    node->findAttribute("ag").setInt(status, 1);
    node->findAttribute("gb").setFloat(status, 0.5f);
    const std::vector<uint8_t> before = pixels(m_input->holder);
    ASSERT_TRUE(draws(node));
    const std::vector<uint8_t> after = pixels(m_input->holder);
    // Around the box's edges the channels part: many pixels change, each by
    // much in one channel at least.
    int changed = 0;
    for (int y = 4; y < 24; ++y)
        for (int x = 16; x < 44; ++x)
        {
            int worst = 0;
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(after[(y * kWidth + x) * 4 + c] - before[(y * kWidth + x) * 4 + c]));
            changed += worst > 40 ? 1 : 0;
        }
    EXPECT_GT(changed, 100);
    EXPECT_TRUE(matchesGolden(after, "screenSpaceGlitch"));
}

// A picture that fills the left half of its textures (a camera's picture
// region), with a loud colour beside it in the right half. Every effect
// reads the picture through its region: none draws the whole texture into
// the region, which would squeeze the loud half into the picture. The
// Kuwahara filter leaves the picture filling its input; the others leave it
// where it lay. The volumetric light draws where its caller's viewport is,
// here the picture's own, as in a camera's render.
TEST_F(ScreenSpaceDraw, EachEffectReadsAPictureThroughItsRegion)
{
    constexpr int32_t kPictureWidth = kWidth / 2;
    const auto besideThePicture = [](std::vector<uint8_t> pixels, uint8_t r, uint8_t g, uint8_t b)
    {
        for (size_t i = 0; i < pixels.size(); i += 4)
            if (static_cast<int32_t>(i / 4 % kWidth) >= kPictureWidth)
            {
                pixels[i] = r;
                pixels[i + 1] = g;
                pixels[i + 2] = b;
            }
        return pixels;
    };
    struct Case
    {
        const char* name;
        std::function<mivoScreenSpacePassNode*()> make;
        // Columns to look at, from 0: the picture's place after the draw,
        // less what a filter near its edge may take from beside it.
        int32_t columns;
        // Drawn onto "outer", not back into the input.
        bool outer;
    };
    const Case cases[] = {
        {"occlusion", [this] { return effect<mivoSSAONode>(true, "occlusion"); }, kPictureWidth - 2, false},
        {"motion blur", [this] { return effect<mivoMotionBlurNode>(false, "blur"); }, kPictureWidth - 2, false},
        {"depth of field", [this] { return effect<mivoDepthOfFieldNode>(true, "focus"); }, kPictureWidth - 8, false},
        {"Kuwahara", [this] { return effect<mivoKuwaharaFilterNode>(false, "kuwahara"); }, kWidth - 4, false},
        {"volumetric light", [this] { return effect<mivoScreenSpaceVolumetricLightNode>(true, "rays"); },
         kPictureWidth - 2, true},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        upload(m_input->holder, besideThePicture(picture(false), 255, 0, 255));
        upload(m_depth->holder, besideThePicture(picture(true), 0, 0, 0));
        upload(m_outer->holder, std::vector<uint8_t>(kWidth * kHeight * 4, 0));
        for (mivoTextureSourceNode* source : {m_input, m_depth})
        {
            const float region[4] = {0.0f, 0.0f, 0.5f, 1.0f};
            std::copy(region, region + 4, source->holder.pictureRegion);
        }
        mivoScreenSpacePassNode* node = test.make();
        ASSERT_TRUE(draws(node, kPictureWidth));
        const std::vector<uint8_t> after = pixels(test.outer ? m_outer->holder : m_input->holder);
        int32_t loud = 0;
        for (size_t i = 0; i < after.size(); i += 4)
            if (static_cast<int32_t>(i / 4 % kWidth) < test.columns)
                loud += after[i] > 150 && after[i + 1] < 100 && after[i + 2] > 150 ? 1 : 0;
        EXPECT_EQ(loud, 0);
    }
}
} // namespace
