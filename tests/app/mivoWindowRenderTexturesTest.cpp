// The window's side of drawing a scene: the default render textures bound to
// the main camera, and the render-layer choice of the frame's render pass.

#include "app/mivoPreviewPipeline.h"
#include "app/mivoWindow.h"
#include "core/mivoLog.h"
#include "graph/mivoNodeContainer.h"
#include "media/mivoSoundManager.h"
#include "nodes/textures/mivo2DRenderableTextureNode.h"
#include "tests/support/mivoFakeViewNode.h"
#include "tests/support/mivoGLTestFixture.h"

namespace
{
// A sound back-end that notes the values the frames give it.
class mivoRecordingSoundManager : public mivoSoundManager
{
public:
    void update() override {}
    mivoSound* createSound(const std::string&) override { return nullptr; }
    mivoSound* createStream(const std::string&) override { return nullptr; }
    void setControlValue(int32_t value) override { values.push_back(value); }

    std::vector<int32_t> values;
};

class WindowRenderTextures : public mivoGLAppTestFixture
{
protected:
    void SetUp() override
    {
        mivoGLAppTestFixture::SetUp();
        pipeline().registerEngineNodeTypes();
        pipeline().setCurrentScene(&m_scene);
    }

    void TearDown() override
    {
        window().setMainView(nullptr);
        pipeline().setCurrentScene(nullptr);
        m_scene.clear();
        mivoGLAppTestFixture::TearDown();
    }

    mivoPreviewPipeline& pipeline() { return *m_app.pipeline(); }
    mivoWindow& window() { return *m_app.window(); }

    mivoFakeViewNode* camera(const std::string& name, int32_t id)
    {
        auto* node = new mivoFakeViewNode(name, &m_scene);
        node->setId(id);
        mivoPreviewPipeline::noteNodeId(id);
        m_scene.add(node);
        return node;
    }

    // The node whose input is fed by the output, or null.
    mivoDependencyNode* fedBy(mivoDependencyNode* source, const std::string& output)
    {
        const mivoAttributeHandle plug = source->findAttribute(output);
        if (plug.numDestinations() != 1)
            return nullptr;
        const mivoAttributeHandle input = plug.destination(0);
        return input.name() == "is" ? input.node() : nullptr;
    }

    mivoDependencyNode* node(const std::string& type, const std::string& name, int32_t id)
    {
        return createNode(&m_scene, type, name, id, -1, pipeline());
    }

    mivoNodeContainer m_scene;
};

TEST_F(WindowRenderTextures, TheMainCameraFeedsTheDefaultTextures)
{
    mivoFakeViewNode* first = camera("first", 1);
    mivoFakeViewNode* second = camera("second", 2);
    window().setMainView(&first->view);
    window().setMainView(&first->view);

    const struct
    {
        const char* output;
        const char* texture;
    } bindings[] = {
        {"os", "mivoDefaultColorTexture"}, {"ods", "mivoDefaultDepthTexture"}, {"opps", "mivoRenderDataTexture"}};
    for (const auto& binding : bindings)
    {
        SCOPED_TRACE(binding.output);
        mivoDependencyNode* texture = m_scene.findByName(binding.texture, "");
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->typeId(), mivo2DRenderableTextureNode::kTypeId);
        EXPECT_EQ(fedBy(first, binding.output), texture);
        EXPECT_EQ(window().findOrCreateRenderTexture(binding.texture), texture);
    }
    // Three textures besides the cameras, made once.
    EXPECT_EQ(m_scene.size(), 5u);

    // Another camera takes the textures over.
    window().setMainView(&second->view);
    for (const auto& binding : bindings)
    {
        SCOPED_TRACE(binding.output);
        EXPECT_EQ(fedBy(second, binding.output), m_scene.findByName(binding.texture, ""));
        EXPECT_EQ(first->findAttribute(binding.output).numDestinations(), 0);
    }
    EXPECT_EQ(m_scene.size(), 5u);
    EXPECT_EQ(window().mainView(), &second->view);

    // The colour texture's picture is the camera's render.
    EXPECT_EQ(window().renderTexture("mivoDefaultColorTexture"),
              m_scene.findByName("mivoDefaultColorTexture", "")->textureForAttribute("os"));
    EXPECT_EQ(second->renders.size(), 1u);
    EXPECT_TRUE(first->renders.empty());
}

TEST_F(WindowRenderTextures, TheRenderLayerOfTheFrame)
{
    // "crl" is compared with the values of "rlmi"; the layer the matching
    // element feeds gives the global flag.
    const struct
    {
        const char* name;
        bool manager;
        int32_t current;
        bool connected;
        int32_t layerId;
        int32_t global;
    } cases[] = {
        {"no manager", false, 0, true, 0, 1},
        {"global layer", true, 7, true, 7, 1},
        {"element feeding no layer", true, 7, false, 7, 0},
        {"no element matches", true, 3, true, 3, 1},
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE(item.name);
        m_scene.clear();
        if (item.manager)
        {
            mivoDependencyNode* manager = node("renderLayerManager", "renderLayerManager", 10);
            node("renderLayer", "defaultRenderLayer", 11);
            node("renderLayer", "glow", 12);
            mivoStatus status;
            manager->findAttribute("crl").setInt(status, item.current);
            manager->findAttribute("rlmi[0]").setInt(status, 0);
            manager->findAttribute("rlmi[1]").setInt(status, 7);
            m_scene.findById(12)->findAttribute("g").setInt(status, 1);
            connectNodeAttributes(&m_scene, 10, "rlmi[0]", 11, "rlid", true, pipeline());
            if (item.connected)
                connectNodeAttributes(&m_scene, 10, "rlmi[1]", 12, "rlid", true, pipeline());
        }
        window().drawRenderLayers(m_scene);
        EXPECT_EQ(m_scene.renderLayerId(), item.layerId);
        EXPECT_EQ(m_scene.renderLayerAttribute(), item.global);
    }
}

TEST_F(WindowRenderTextures, TheRenderPassMarksEveryRenderTextureForANewRender)
{
    // Every node that holds a render target of the frame's pool, also one
    // whose inputs stand still, renders anew in the next frame.
    int32_t id = 20;
    for (const char* type : {"mivo2DRenderableTexture", "mivo2DTreeTexture", "mivo2DDeformationTexture"})
    {
        SCOPED_TRACE(type);
        mivoDependencyNode* texture = node(type, std::string("texture") + std::to_string(id), id);
        ++id;
        const mivoAttributeHandle output = texture->findAttribute("os");
        mivoStatus status;
        output.evaluate(status);
        ASSERT_FALSE(output.isDirty());

        window().drawRenderLayers(m_scene);
        EXPECT_TRUE(output.isDirty());
    }
}
TEST_F(WindowRenderTextures, EachFrameGivesTheSoundTheTimeLineControlValue)
{
    // The "rt" of the scene's first timeline-control node, 1 without one.
    struct Case
    {
        const char* name;
        std::vector<int32_t> controls; // the "rt" of each control node, in creation order
        int32_t value;
    };
    const Case cases[] = {
        {"no control node", {}, 1},
        {"one control node", {5}, 5},
        {"a control node at 0", {0}, 0},
        {"the first of two control nodes", {3, 9}, 3},
    };
    auto* sound = new mivoRecordingSoundManager;
    pipeline().setSoundManager(sound);
    m_app.timeLine().addEntry(0, 0, 1000, 1.0f, &m_scene, nullptr);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_scene.clear();
        int32_t id = 30;
        for (int32_t rt : c.controls)
        {
            mivoDependencyNode* control = node("mivoTimeLineControl", "control" + std::to_string(id), id);
            ++id;
            ASSERT_NE(control, nullptr);
            mivoStatus status;
            control->findAttribute("rt").setInt(status, rt);
            ASSERT_TRUE(status.ok());
        }
        sound->values.clear();
        window().drawFrame();
        ASSERT_EQ(pipeline().currentScene(), &m_scene);
        EXPECT_EQ(sound->values, std::vector<int32_t>{c.value}) << "once a frame";
    }
    m_app.timeLine().removeEntries();
}

// Each frame of the window is a frame of the log: a report heard in an
// earlier frame, whose numbers now differ, is the same source repeating,
// counted and not written again.
TEST_F(WindowRenderTextures, EachFrameIsANewFrameOfTheLog)
{
    clearLog();
    logWarning("cutter: cut at 1200 vertices");
    window().drawFrame();
    logWarning("cutter: cut at 1207 vertices");
    EXPECT_EQ(logLines(), std::vector<std::string>{"WARNING: cutter: cut at 1200 vertices"});
    mivoLogFlush();
    EXPECT_EQ(logLines().back(),
              "INFO: the warning \"cutter: cut at 1200 vertices\" came 1 more times, its numbers varying");
}
} // namespace
