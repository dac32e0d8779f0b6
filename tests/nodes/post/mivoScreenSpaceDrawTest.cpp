// The screen-space effects drawn with OpenGL and Cg over a small picture
// with a depth texture: the production's programs, authored from the
// templates under shaders/ as the builder does, compile, run their passes
// and give the golden frames.

#include "app/mivoPreviewPipeline.h"
#include "graph/mivoNodeContainer.h"
#include "graph/mivoShaderAuthor.h"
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

#include <GL/gl.h>
#include <fstream>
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
        mivoGLAppTestFixture::TearDown();
    }

    template <class Node> Node* add(Node* node)
    {
        m_scene.add(node);
        return node;
    }

    static void upload(mivoTextureHolder& holder, const std::vector<uint8_t>& pixels)
    {
        ASSERT_NE(holder.texture(), nullptr);
        glBindTexture(GL_TEXTURE_2D, holder.texture()->apiName());
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
    }

    // The node reading the input (and depth), its programs authored from its template.
    template <class Node> Node* effect(bool depth)
    {
        // The static shader first: the first depth-of-field node loads it.
        mivoShaderAuthor author(9500);
        std::string error;
        EXPECT_TRUE(
            author.author(nullptr, "", "depthOfFieldDownSample", readTemplate("depthOfFieldDownSample.cg"), error).ok())
            << error;
        EXPECT_TRUE(author.writeFiles("mivo"));
        auto* node = add(new Node("effect", &m_scene));
        mivoStatus status;
        m_input->findAttribute("os").connect(status, node->findAttribute("st"));
        if (depth)
            m_depth->findAttribute("os").connect(status, node->findAttribute("sdt"));
        EXPECT_TRUE(author.author(node, "", "sp", readTemplate(node->shaderFile().substr(8)), error).ok()) << error;
        EXPECT_TRUE(author.writeFiles("mivo"));
        return node;
    }

    ::testing::AssertionResult drawsGolden(mivoScreenSpacePassNode* node, mivoTextureHolder& result,
                                           const std::string& golden)
    {
        mivoStatus status;
        renderer().setRenderTargets(status, mivoRenderTargetSet(&m_outer->holder, nullptr, nullptr, nullptr));
        clearLog();
        node->drawLocator(nullptr);
        if (logCount("ERROR") != 0)
            return ::testing::AssertionFailure() << logText();
        renderer().setRenderTargets(status, mivoRenderTargetSet(&result, nullptr, nullptr, nullptr));
        const mivoGoldenFrame::Frame frame = mivoGoldenFrame::readBack(renderer(), kWidth, kHeight);
        renderer().bindDefaultFramebuffer();
        return mivoGoldenFrame::matches(frame, golden);
    }

    mivoNodeContainer m_scene;
    mivoTextureSourceNode* m_input = nullptr;
    mivoTextureSourceNode* m_depth = nullptr;
    mivoTextureSourceNode* m_outer = nullptr;
};
} // namespace

TEST_F(ScreenSpaceDraw, VolumetricLightAddsShaftsOntoTheOuterTarget)
{
    auto* node = effect<mivoScreenSpaceVolumetricLightNode>(true);
    EXPECT_TRUE(drawsGolden(node, m_outer->holder, "screenSpaceVolumetricLight"));
}

TEST_F(ScreenSpaceDraw, AmbientOcclusionDarkensAroundTheBox)
{
    auto* node = effect<mivoSSAONode>(true);
    EXPECT_TRUE(drawsGolden(node, m_input->holder, "screenSpaceOcclusion"));
}

TEST_F(ScreenSpaceDraw, MotionBlurSmearsTowardTheCentre)
{
    auto* node = effect<mivoMotionBlurNode>(false);
    EXPECT_TRUE(drawsGolden(node, m_input->holder, "screenSpaceMotionBlur"));
}

TEST_F(ScreenSpaceDraw, DepthOfFieldBlursOutOfFocus)
{
    auto* node = effect<mivoDepthOfFieldNode>(true);
    EXPECT_TRUE(drawsGolden(node, m_input->holder, "screenSpaceDepthOfField"));
}

TEST_F(ScreenSpaceDraw, KuwaharaFilterFlattensTheColours)
{
    auto* node = effect<mivoKuwaharaFilterNode>(false);
    mivoStatus status;
    node->findAttribute("ks").setFloat(status, 150.0f);
    EXPECT_TRUE(drawsGolden(node, m_input->holder, "screenSpaceKuwahara"));
}
