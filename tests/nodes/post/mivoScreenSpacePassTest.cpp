// The pass frame every screen-space effect shares, checked on all five
// types: nothing is touched without an input, the viewport and render state
// come back after the passes, and the class's swap texture follows the input.

#include "core/mivoEngineServices.h"
#include "graph/mivoView.h"
#include "nodes/post/mivoDepthOfFieldNode.h"
#include "nodes/post/mivoKuwaharaFilterNode.h"
#include "nodes/post/mivoMotionBlurNode.h"
#include "nodes/post/mivoSSAONode.h"
#include "nodes/post/mivoScreenSpaceVolumetricLightNode.h"
#include "tests/nodes/post/mivoScreenSpaceFixture.h"

#include <functional>

namespace
{
struct EffectType
{
    const char* name;
    int32_t passes;
    // The node draws only with a depth texture too.
    bool needsDepth;
    // The viewport after the node is the input's full size.
    bool restoresViewport;
    std::function<mivoScreenSpacePassNode*(mivoNodeContainer*)> make;
    std::function<mivoTextureHolder*()> swap;
};

template <class Node> EffectType effect(const char* name, int32_t passes, bool needsDepth, bool restoresViewport)
{
    return {name,
            passes,
            needsDepth,
            restoresViewport,
            [](mivoNodeContainer* scene) { return new Node("effect", scene); },
            [] { return Node::swapTexture(); }};
}

const std::vector<EffectType>& effectTypes()
{
    static const std::vector<EffectType> types = {
        effect<mivoScreenSpaceVolumetricLightNode>("volumetric light", 3, false, false),
        effect<mivoSSAONode>("ambient occlusion", 2, true, true),
        effect<mivoMotionBlurNode>("motion blur", 2, false, true),
        effect<mivoDepthOfFieldNode>("depth of field", 2, true, true),
        effect<mivoKuwaharaFilterNode>("Kuwahara", 3, false, true),
    };
    return types;
}

class ScreenSpacePass : public mivoScreenSpaceFixture
{
protected:
    mivoScreenSpacePassNode* makeEffect(const EffectType& type)
    {
        mivoScreenSpacePassNode* node = add(type.make(&m_scene));
        addTaggedPasses(node->shader(), "pass", type.passes, 1);
        if (mivoShader* downsample = mivoDepthOfFieldNode::downsampleShader();
            downsample && downsample->passCount() == 0 && node->isOfType(mivoDepthOfFieldNode::kTypeId))
            addTaggedPasses(downsample, "downsample", 2, 101);
        return node;
    }

    // An effect reading the input (and the depth when it needs it), drawn
    // from the outer state.
    mivoScreenSpacePassNode* makeConnectedEffect(const EffectType& type)
    {
        mivoScreenSpacePassNode* node = makeEffect(type);
        connect(m_input, "os", node, "st");
        if (type.needsDepth)
            connect(m_depth, "os", node, "sdt");
        setOuterState();
        return node;
    }

    // Outer target and a small viewport, as a camera render would leave them.
    void setOuterState()
    {
        mivoStatus status;
        m_renderer.setRenderTargets(status, mivoRenderTargetSet(&m_outer->holder, nullptr, nullptr, nullptr));
        m_renderer.setViewport(1, 2, 3, 4);
        m_renderer.applyRenderState();
        clearRecords();
    }
};

TEST_F(ScreenSpacePass, WithoutAnInputNothingIsTouched)
{
    for (const EffectType& type : effectTypes())
    {
        SCOPED_TRACE(type.name);
        mivoScreenSpacePassNode* node = makeEffect(type);
        setOuterState();
        const mivoRenderState before = m_renderer.renderState();
        node->drawLocator(nullptr);
        EXPECT_TRUE(m_renderer.recorder.quads.empty());
        EXPECT_TRUE(m_renderer.boundTargets.empty());
        EXPECT_TRUE(m_renderer.applied.empty());
        EXPECT_EQ(m_renderer.renderState().viewportWidth, before.viewportWidth);
        EXPECT_EQ(m_renderer.renderTargets().targets[0], &m_outer->holder);

        if (type.needsDepth)
        {
            // The input alone is not enough; only the depth of field's
            // half-size copy is made before the depth is looked for.
            connect(m_input, "os", node, "st");
            node->drawLocator(nullptr);
            for (const mivoRecordedQuad& quad : m_renderer.recorder.quads)
                EXPECT_EQ(quad.pass.rfind("downsample", 0), 0u) << quad.pass;
            EXPECT_EQ(m_renderer.recorder.quads.empty(), !node->isOfType(mivoDepthOfFieldNode::kTypeId));
        }
    }
}

// A light rendering its shadow map traverses the effects too; a depth-only
// view holds no picture, so they draw no pass into it.
TEST_F(ScreenSpacePass, ALightsShadowMapRenderGetsNoPass)
{
    mivoView shadowView(nullptr);
    mivoEngineServices::instance()->setCurrentView(&shadowView);
    for (const EffectType& type : effectTypes())
    {
        SCOPED_TRACE(type.name);
        mivoScreenSpacePassNode* node = makeConnectedEffect(type);
        shadowView.setDepthOnly(true);
        node->draw(nullptr);
        EXPECT_TRUE(m_renderer.recorder.quads.empty());
        EXPECT_TRUE(m_renderer.boundTargets.empty());

        shadowView.setDepthOnly(false);
        node->draw(nullptr);
        EXPECT_FALSE(m_renderer.recorder.quads.empty());
    }
    mivoEngineServices::instance()->setCurrentView(nullptr);
}

TEST_F(ScreenSpacePass, ViewportStateAndTargetsComeBack)
{
    for (const EffectType& type : effectTypes())
    {
        SCOPED_TRACE(type.name);
        mivoScreenSpacePassNode* node = makeConnectedEffect(type);
        const mivoRenderState before = m_renderer.renderState();
        node->drawLocator(nullptr);
        ASSERT_FALSE(m_renderer.recorder.quads.empty());

        // Every pass wrote colour only, without the depth test.
        for (const mivoRecordedQuad& quad : m_renderer.recorder.quads)
            EXPECT_NE(quad.target, nullptr) << quad.pass;
        const mivoRenderState& after = m_renderer.renderState();
        EXPECT_EQ(after.depthFunction, before.depthFunction);
        EXPECT_EQ(after.renderingMask[0], before.renderingMask[0]);
        EXPECT_EQ(after.srcBlendFactor, before.srcBlendFactor);
        EXPECT_EQ(m_renderer.renderTargets().targets[0], &m_outer->holder);
        if (type.restoresViewport)
        {
            EXPECT_EQ(after.viewportX, 0);
            EXPECT_EQ(after.viewportY, 0);
            EXPECT_EQ(after.viewportWidth, kWidth);
            EXPECT_EQ(after.viewportHeight, kHeight);
            EXPECT_EQ(m_renderer.lastAppliedRenderState().viewportWidth, kWidth);
        }
        else
            EXPECT_EQ(after.viewportWidth, before.viewportWidth);
    }
}

TEST_F(ScreenSpacePass, TheSwapTextureFollowsTheInputOfEachDraw)
{
    for (const EffectType& type : effectTypes())
    {
        SCOPED_TRACE(type.name);
        mivoScreenSpacePassNode* first = makeEffect(type);
        mivoScreenSpacePassNode* second = add(type.make(&m_scene));
        addTaggedPasses(second->shader(), "pass", type.passes, 1);

        // Before any draw "swapt" shows the 1 x 1 placeholder.
        mivoTextureHolder* swap = second->findAttribute("swapt").texture();
        ASSERT_EQ(swap, type.swap());
        EXPECT_EQ(swap->width(), 1);
        EXPECT_EQ(swap->height(), 1);

        auto* small = add(new mivoTextureSourceNode(std::string("small") + type.name, &m_scene, 4, 2));
        small->holder.setSamplerState0(mivoSamplerState::kRepeat);
        small->holder.pictureRegion[2] = 0.5f;
        m_input->holder.setSamplerState0(mivoSamplerState::kClampToEdge);
        for (auto* node : {first, second})
        {
            connect(node == first ? m_input : small, "os", node, "st");
            if (type.needsDepth)
                connect(m_depth, "os", node, "sdt");
        }
        setOuterState();
        first->drawLocator(nullptr);
        EXPECT_EQ(swap->width(), kWidth);
        EXPECT_EQ(swap->samplerState0(), mivoSamplerState::kClampToEdge);
        EXPECT_EQ(swap->pictureRegion[2], 1.0f);
        second->drawLocator(nullptr);
        EXPECT_EQ(swap->width(), 4);
        EXPECT_EQ(swap->height(), 2);
        EXPECT_EQ(swap->samplerState0(), mivoSamplerState::kRepeat);
        EXPECT_EQ(swap->pictureRegion[2], 0.5f);
    }
}

TEST_F(ScreenSpacePass, ShaderLoadsFromTheTypesFile)
{
    const std::vector<std::string> files = {"shaders/ScreenSpaceVolumetricLight.cg", "shaders/SSAO.cg",
                                            "shaders/motionBlur.cg", "shaders/depthOfField.cg",
                                            "shaders/kuwaharaFilter.cg"};
    for (size_t i = 0; i < files.size(); ++i)
    {
        const EffectType& type = effectTypes()[i];
        SCOPED_TRACE(type.name);
        mivoScreenSpacePassNode* node = add(type.make(&m_scene));
        auto* shader = dynamic_cast<mivoTestShader*>(node->shader());
        ASSERT_NE(shader, nullptr);
        EXPECT_EQ(node->ownBox().bounded, 0) << "never culled";
        getInt(node, "sp");
        EXPECT_EQ(shader->loaded, std::vector<std::string>{files[i]});
        EXPECT_EQ(shader->profileMode(), 1);
    }
}

// The unit quad copies a texture whole; the rect quad covers a picture
// region and reads it where it lies; the picture quad covers the whole
// target and reads the region.
TEST(ScreenSpaceQuads, UnitRectAndPictureQuads)
{
    const std::vector<float> whole = {0, 0, 0, 1, 1, 0, 0, 1, 1, 1, 0, 1, 0, 1, 0, 1};
    const float region[4] = {0.25f, 0.125f, 0.5f, 0.75f};
    const std::vector<float> part = {0.25f, 0.125f, 0, 1, 0.75f, 0.125f, 0, 1,
                                     0.75f, 0.875f, 0, 1, 0.25f, 0.875f, 0, 1};
    const auto joined = [](const std::vector<float>& coordinates, const std::vector<float>& positions)
    {
        std::vector<float> quad(coordinates);
        quad.insert(quad.end(), positions.begin(), positions.end());
        return quad;
    };
    float quad[32];
    mivoScreenSpacePassNode::unitQuad(quad);
    EXPECT_EQ(std::vector<float>(quad, quad + 32), joined(whole, whole));
    mivoScreenSpacePassNode::rectQuad(region, quad);
    EXPECT_EQ(std::vector<float>(quad, quad + 32), joined(part, part));
    mivoScreenSpacePassNode::pictureQuad(region, quad);
    EXPECT_EQ(std::vector<float>(quad, quad + 32), joined(part, whole));
}
} // namespace
