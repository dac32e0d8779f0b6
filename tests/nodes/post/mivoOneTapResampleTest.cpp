// Passes whose taps all fall on one point at their node's settings (the
// Kuwahara filter at kernel size 0, the radial blur with a step of 0) are
// plain resamples: drawn with one tap, they give the same pixels as with all
// their taps. Each is drawn both ways with the production's programs,
// authored from the templates, over a half-float picture whose every texel
// differs, and the results are compared texel for texel.

#include "app/mivoPreviewPipeline.h"
#include "app/mivoWindow.h"
#include "graph/mivoNodeContainer.h"
#include "graph/mivoShaderAuthor.h"
#include "nodes/post/mivoKuwaharaFilterNode.h"
#include "nodes/post/mivoPPEffect.h"
#include "nodes/post/mivoPPRadialBlur.h"
#include "nodes/post/mivoPostProcessingNode.h"
#include "render/mivoShader.h"
#include "render/mivoShaderParameter.h"
#include "render/mivoShadingProgramContainer.h"
#include "render/mivoTexture.h"
#include "render/mivoTextureHolder.h"
#include "tests/nodes/post/mivoScreenSpaceFixture.h"
#include "tests/support/mivoGLTestFixture.h"
#include "tests/support/mivoProgramProfiles.h"
#include "tests/support/mivoTestMaterialNode.h"

#include <GL/gl.h>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
constexpr int32_t kPictureWidth = 64;
constexpr int32_t kPictureHeight = 32;

// Every texel and channel a value of its own, with fractions a byte cannot hold.
std::vector<float> busyPicture()
{
    std::vector<float> texels(kPictureWidth * kPictureHeight * 4);
    for (int y = 0; y < kPictureHeight; ++y)
        for (int x = 0; x < kPictureWidth; ++x)
        {
            float* p = &texels[(y * kPictureWidth + x) * 4];
            p[0] = static_cast<float>(x) / 63.0f + 0.001f * static_cast<float>(y);
            p[1] = static_cast<float>((x * 7 + y * 13) % 64) / 37.0f;
            p[2] = 0.3f + 0.2f * static_cast<float>((x ^ y) % 5) + static_cast<float>(y) / 97.0f;
            p[3] = 0.5f + static_cast<float>(x % 3) * 0.25f;
        }
    return texels;
}

// The template cut after its first `passes` passes: the shader as it was
// before it had a one-tap pass.
std::string firstPasses(const std::string& text, int passes)
{
    size_t at = 0;
    for (int pass = 0; pass <= passes; ++pass)
    {
        at = text.find("@vertex", at == 0 ? 0 : at + 1);
        if (at == std::string::npos)
            return text;
    }
    return text.substr(0, at);
}

class OneTapResample : public mivoGLAppTestFixture
{
protected:
    void SetUp() override
    {
        mivoGLAppTestFixture::SetUp();
        m_app.pipeline()->registerEngineNodeTypes();
        m_app.pipeline()->setCurrentScene(&m_scene);
        m_input = add(new mivoTextureSourceNode("input", &m_scene, kPictureWidth, kPictureHeight));
    }

    void TearDown() override
    {
        m_app.pipeline()->setCurrentScene(nullptr);
        m_scene.clear();
        mivoKuwaharaFilterNode::resetGlitchAccumulator();
        mivoGLAppTestFixture::TearDown();
    }

    // Shader descriptions name nodes by id.
    template <class Node> Node* add(Node* node)
    {
        node->setId(++m_lastId);
        m_scene.add(node);
        return node;
    }

    static void upload(const mivoTextureHolder& holder, const std::vector<float>& texels)
    {
        glBindTexture(GL_TEXTURE_2D, holder.texture()->apiName());
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kPictureWidth, kPictureHeight, GL_RGBA, GL_FLOAT, texels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
    }

    static std::vector<float> texels(const mivoTextureHolder& holder)
    {
        glBindTexture(GL_TEXTURE_2D, holder.texture()->apiName());
        std::vector<float> read(static_cast<size_t>(holder.width()) * holder.height() * 4, -1.0f);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, read.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return read;
    }

    // The node's shader `shaderName` from the template, or its first passes.
    ::testing::AssertionResult authored(mivoDependencyNode* node, const std::string& shaderName,
                                        const std::string& templateFile, int passes, int32_t firstNumber,
                                        const std::map<std::string, std::string>& renamed = {})
    {
        std::string text = mivoTestMaterialNode::engineTemplate(templateFile);
        for (const auto& [from, to] : renamed)
            for (size_t at = text.find("@{" + from + "}"); at != std::string::npos;
                 at = text.find("@{" + from + "}", at + to.size()))
                text.replace(at, from.size() + 3, "@{" + to + "}");
        if (passes > 0)
            text = firstPasses(text, passes);
        mivoShaderAuthor author(firstNumber);
        std::string error;
        if (author.author(node, "", shaderName, text, error).failed() || !author.writeFiles("mivo"))
            return ::testing::AssertionFailure() << templateFile << ": " << error;
        return ::testing::AssertionSuccess();
    }

    mivoNodeContainer m_scene;
    int32_t m_lastId = 0;
    mivoTextureSourceNode* m_input = nullptr;
};

TEST_F(OneTapResample, AKuwaharaFilterOfKernelSizeZeroGivesTheSamePixelsFromOneTap)
{
    const std::vector<float> picture = busyPicture();
    std::vector<std::vector<float>> results;
    // All four passes, the one-tap pass among them; then the first three,
    // which filter with all nine taps.
    for (const int passes : {0, 3})
    {
        SCOPED_TRACE(passes == 0 ? "one tap" : "nine taps");
        auto* node = add(new mivoKuwaharaFilterNode(passes == 0 ? "oneTap" : "nineTaps", &m_scene));
        mivoStatus status;
        m_input->findAttribute("os").connect(status, node->findAttribute("st"));
        ASSERT_TRUE(authored(node, "sp", "kuwaharaFilter.cg", passes, 9500 + 100 * passes));
        node->findAttribute("ks").setFloat(status, 0.0f);
        ASSERT_NE(node->shader(), nullptr);
        upload(m_input->holder, picture);
        clearLog();
        node->drawLocator(nullptr);
        ASSERT_EQ(logCount("ERROR"), 0) << logText();
        EXPECT_EQ(node->shader()->passCount(), passes == 0 ? 4 : 3);
        EXPECT_TRUE(mivoDrawsOnGlsl(*node->shader()));
        results.push_back(texels(m_input->holder));
    }
    // Each pass resamples the picture (its viewport is a pixel larger), so
    // the filter changes it, and both ways alike.
    EXPECT_NE(results[0], std::vector<float>(results[0].size(), -1.0f));
    EXPECT_NE(std::vector<float>(results[0].begin(), results[0].begin() + static_cast<long>(picture.size())), picture);
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(OneTapResample, ARadialBlurWithAStepOfZeroGivesTheSamePixelsFromOneTap)
{
    mivoDependencyNode* color = m_app.window()->findOrCreateRenderTexture("mivoDefaultColorTexture");
    ASSERT_NE(color, nullptr);
    for (const auto& [name, size] : {std::pair{"texw", kPictureWidth}, std::pair{"texh", kPictureHeight}})
    {
        mivoStatus status;
        color->findAttribute(name).setInt(status, size);
        color->findAttribute(name).propagateDirty();
    }
    const std::vector<float> picture = busyPicture();
    struct Way
    {
        const char* name;
        int passes;
        float firstTap;
        float step;
        bool oneTap;
    };
    // Scale 1 with no step puts every tap on the pixel; scale 0.8 on the
    // point a fifth of the way to the centre; a step spreads them.
    const Way ways[] = {
        {"on the pixel, one tap", 0, 1.0f, 0.0f, true},
        {"on the pixel, eight taps", 1, 1.0f, 0.0f, false},
        {"toward the centre, one tap", 0, 0.8f, 0.0f, true},
        {"toward the centre, eight taps", 1, 0.8f, 0.0f, false},
        {"spread", 0, 1.0f, 0.02f, false},
    };
    std::vector<std::vector<float>> results;
    int32_t number = 9500;
    for (const Way& way : ways)
    {
        SCOPED_TRACE(way.name);
        auto* post = add(new mivoPostProcessingNode("post" + std::to_string(results.size()), &m_scene));
        mivoStatus status;
        m_input->findAttribute("os").connect(status, post->findAttribute("st"));
        post->findAttribute("eft").elementByIndex(0).setString(status, "radial blur");
        const mivoAttributeHandle element = post->findAttribute("efp").elementByIndex(0);
        element.child(0).setFloat(status, way.firstTap);
        element.child(1).setFloat(status, way.step);
        post->findAttribute("eft").propagateDirty();
        post->findAttribute("efp").propagateDirty();
        post->findAttribute("cea").evaluate(status);
        ASSERT_TRUE(
            authored(post, mivoPostProcessingNode::kLastStageShaderName, "postProcessingLastStage.cg", 0, number));
        ASSERT_TRUE(authored(post, "radialBlur.cg", "radialBlur.cg", way.passes, number + 50, {{"efp", "efp[0]"}}));
        number += 100;
        post->findAttribute("eft").propagateDirty();
        upload(m_input->holder, picture);
        clearLog();
        post->drawLocator(nullptr);
        ASSERT_EQ(logCount("ERROR"), 0) << logText();
        ASSERT_EQ(post->effects().size(), 1u);
        const mivoShader& shader = *post->effects()[0]->shader();
        ASSERT_EQ(shader.passCount(), way.passes == 0 ? 2 : 1);
        EXPECT_TRUE(mivoDrawsOnGlsl(shader));

        // The one-tap pass was given its point only when it drew.
        if (shader.passCount() > mivoPPRadialBlur::kOneTapPass)
        {
            const mivoShadingProgramContainer* oneTap = shader.program(1, mivoPPRadialBlur::kOneTapPass);
            const int32_t slot = shaderParameterIndex(oneTap->parameters(), "tapPoint");
            ASSERT_GE(slot, 0);
            float point[3] = {-1.0f, -1.0f, -1.0f};
            std::memcpy(point, oneTap->values().value(slot), sizeof point);
            if (way.oneTap)
            {
                EXPECT_FLOAT_EQ(point[2], way.firstTap);
                EXPECT_FLOAT_EQ(point[0], (1.0f - way.firstTap) * 0.5f);
            }
            else
            {
                EXPECT_EQ(point[2], 0.0f) << "never set";
            }
        }
        results.push_back(texels(*mivoPostProcessingNode::swapTexture(0)));
    }
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(results[2], results[3]);
    EXPECT_NE(results[0], results[2]);
    EXPECT_NE(results[0], results[4]);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
} // namespace
