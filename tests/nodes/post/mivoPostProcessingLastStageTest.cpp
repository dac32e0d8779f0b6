// The post-processing chain's last stage on a renderer that records its
// passes and copies nothing: the frame is a texture node named after it in
// the current scene. The stage writes the frame only when it can do so
// without reading the texture it draws into.

#include "nodes/post/mivoPPEffect.h"
#include "nodes/post/mivoPostProcessingNode.h"
#include "tests/nodes/post/mivoScreenSpaceFixture.h"

#include <string>
#include <vector>

namespace
{
class PostProcessingLastStage : public mivoScreenSpaceFixture
{
protected:
    PostProcessingLastStage()
    {
        m_app.pipeline()->setCurrentScene(&m_scene);
        m_post = make<mivoPostProcessingNode>("pp");
        addTaggedPasses(m_post->lastPassShader(), "last", 1, 9300);
    }
    ~PostProcessingLastStage() override { m_app.pipeline()->setCurrentScene(nullptr); }

    mivoTextureSourceNode* addFrame()
    {
        return add(new mivoTextureSourceNode("mivoDefaultColorTexture", &m_scene, kWidth, kHeight));
    }

    // The chain of one tagged "blit".
    void blitChain()
    {
        mivoStatus status;
        m_post->findAttribute("eft").elementByIndex(0).setString(status, "blit");
        m_post->findAttribute("eft").propagateDirty();
        getInt(m_post, "cea");
        ASSERT_EQ(m_post->effects().size(), 1u);
        addTaggedPasses(m_post->effects()[0]->shader(), "blit", 1, 9310);
    }

    void draw()
    {
        clearRecords();
        m_post->drawLocator(nullptr);
    }

    mivoPostProcessingNode* m_post = nullptr;
};

// Without the frame's texture the stage has nothing to write into: the
// target bound then is the swap texture it would sample.
TEST_F(PostProcessingLastStage, WithoutAFrameTextureTheStageDrawsNothing)
{
    connect(m_input, "os", m_post, "st");
    blitChain();
    draw();
    EXPECT_EQ(passes(), (std::vector<std::string>{"blit 0"}));
    EXPECT_EQ(m_post->textureForAttribute("cst"), mivoPostProcessingNode::swapTexture(0));
}

// An empty chain over the frame reads the frame from a copy in swap texture
// 0; when that copy fails, the frame is left as it was rather than covered
// with a texture nobody wrote.
TEST_F(PostProcessingLastStage, WhenTheFramesCopyFailsTheFrameIsLeftAlone)
{
    mivoTextureSourceNode* frame = addFrame();
    connect(frame, "os", m_post, "st");
    draw();
    EXPECT_TRUE(passes().empty());
    for (const mivoRenderTargetSet& bound : m_renderer.boundTargets)
        EXPECT_NE(bound.targets[0], &frame->holder);
    EXPECT_NE(m_post->textureForAttribute("cst"), &frame->holder);
}

// An empty chain over another texture draws that texture into the frame;
// "cst" then gives a swap texture, never the input's holder.
TEST_F(PostProcessingLastStage, AfterAnEmptyChainTheCurrentSourceIsNotTheInput)
{
    mivoTextureSourceNode* frame = addFrame();
    connect(m_input, "os", m_post, "st");
    draw();
    ASSERT_EQ(passes(), (std::vector<std::string>{"last 0"}));
    EXPECT_EQ(m_renderer.recorder.quads[0].target, &frame->holder);
    EXPECT_EQ(m_post->textureForAttribute("cst"), mivoPostProcessingNode::swapTexture(0));
}
} // namespace
