#include "app/mivoWindow.h"
#include "graph/mivoCameraNode.h"
#include "graph/mivoDagNode.h"
#include "graph/mivoNodeContainer.h"
#include "graph/mivoObjectSetNode.h"
#include "nodes/geometry/mivoRibbonsSurfaceNode.h"
#include "render/mivoRenderTargetSet.h"
#include "tests/support/mivoGLTestFixture.h"
#include "tests/support/mivoGoldenFrame.h"
#include "tests/support/mivoProductionData.h"
#include "tests/support/mivoTestRenderTargetNode.h"

#include <string>

namespace
{
constexpr int32_t kSide = 128;

// The production's ribbons as the player shows them: the scene played from
// a start time at 24 frames a second, the ribbons evaluated every frame,
// then drawn by one of the scene's cameras.
class RibbonsFrame : public mivoGLAppTestFixture
{
protected:
    void SetUp() override
    {
        mivoGLAppTestFixture::SetUp();
        mivoProductionData::installCacheFolders();
        m_app.pipeline()->registerEngineNodeTypes();
        if (mivoWindow* window = m_app.window())
            window->setLoading(false);
    }

    void TearDown() override
    {
        m_scene.clear();
        m_target = nullptr;
        mivoGLAppTestFixture::TearDown();
    }

    mivoDependencyNode* find(const std::string& name)
    {
        for (mivoDependencyNode* node : m_scene.nodes())
            if (node->name() == name)
                return node;
        ADD_FAILURE() << "no node " << name;
        return nullptr;
    }

    void load(const std::string& scene)
    {
        mivoStatus status;
        m_scene.load(status, "mivo/" + scene + "/" + scene + ".pa");
        ASSERT_TRUE(status.ok()) << logText();
    }

    // Plays the ribbons node's scene from `from` to `to` seconds.
    void play(const std::string& ribbons, float from, float to)
    {
        auto* node = static_cast<mivoRibbonsSurfaceNode*>(find(ribbons));
        ASSERT_NE(node, nullptr);
        for (int frame = 0; from + float(frame) / 24.0f <= to + 1e-4f; ++frame)
        {
            m_scene.setTime(from + float(frame) / 24.0f);
            node->outputMesh();
        }
    }

    mivoGoldenFrame::Frame render(const std::string& cameraShape)
    {
        auto* camera = static_cast<mivoCameraNode*>(find(cameraShape));
        mivoStatus status;
        if (m_target == nullptr)
        {
            m_target = new mivoTestRenderTargetNode("target", &m_scene, kSide);
            m_scene.add(m_target);
            camera->findAttribute("os").connect(status, m_target->findAttribute("i"));
        }
        auto* world = static_cast<mivoDagNode*>(find("world"));
        mivoBoundingBox box;
        world->boundingBox(status, world->dagPath(), box);
        camera->renderLayerView(status, camera->renderTarget(), mivoAttributeHandle());
        EXPECT_TRUE(status.ok());
        renderer().setRenderTargets(status, mivoRenderTargetSet(&m_target->holder(), nullptr, nullptr, 0));
        mivoGoldenFrame::Frame frame = mivoGoldenFrame::readBack(renderer(), kSide, kSide);
        renderer().setRenderTargets(status, mivoRenderTargetSet());
        return frame;
    }

    mivoNodeContainer m_scene;
    mivoTestRenderTargetNode* m_target = nullptr;
};

// The wake spreading behind the boat as it crosses the bay, at two times.
TEST_F(RibbonsFrame, TheBoatsWake)
{
    load("harbour");
    play("boatWake", 4.5f, 6.5f);
    EXPECT_TRUE(mivoGoldenFrame::matches(render("harbourCamShape"), "harbourWakeEarly"));
    play("boatWake", 6.5f + 1.0f / 24.0f, 8.0f);
    EXPECT_TRUE(mivoGoldenFrame::matches(render("harbourCamShape"), "harbourWakeLate"));
    EXPECT_EQ(logText().find("ERROR"), std::string::npos) << logText();
}

// The ribbons of light swirling round the lamp room after their leaders
// have chased the circling metaballs for a while, at two times.
TEST_F(RibbonsFrame, TheLightRibbonsRoundTheLighthouse)
{
    load("lighthouse");
    play("lampRibbons", 0.0f, 2.5f);
    EXPECT_TRUE(mivoGoldenFrame::matches(render("lighthouseCamShape"), "lighthouseRibbonsEarly"));
    play("lampRibbons", 2.5f + 1.0f / 24.0f, 4.0f);
    EXPECT_TRUE(mivoGoldenFrame::matches(render("lighthouseCamShape"), "lighthouseRibbonsLate"));
    EXPECT_EQ(logText().find("ERROR"), std::string::npos) << logText();
}
} // namespace
