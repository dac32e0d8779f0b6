#include "app/mivoWindow.h"
#include "graph/mivoCameraNode.h"
#include "graph/mivoDagNode.h"
#include "graph/mivoNodeContainer.h"
#include "graph/mivoObjectSetNode.h"
#include "graph/mivoTransformNode.h"
#include "render/mivoRenderTargetSet.h"
#include "tests/support/mivoGLTestFixture.h"
#include "tests/support/mivoGoldenFrame.h"
#include "tests/support/mivoProductionData.h"
#include "tests/support/mivoTestRenderTargetNode.h"

#include <string>
#include <vector>

namespace
{
constexpr int32_t kSide = 128;

// A scene of the sample production loaded from data/, drawn with its own
// materials and programs from the shader cache in data/, rendered by one of
// its cameras into a square target.
class ProductionFrame : public mivoGLAppTestFixture
{
protected:
    void SetUp() override
    {
        mivoGLAppTestFixture::SetUp();
        mivoProductionData::installCacheFolders();
        // The scenes hold node types of every family, the demo flow's too.
        m_app.pipeline()->registerEngineNodeTypes();
        // A frame of the playing production: the player's display, which
        // frames the picture while the production loads, stays away.
        if (mivoWindow* window = m_app.window())
            window->setLoading(false);
    }

    void TearDown() override
    {
        m_scene.clear();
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

    // Loads the scene; every shading engine has a material of the production.
    void load(const std::string& scene)
    {
        mivoStatus status;
        m_scene.load(status, "mivo/" + scene + "/" + scene + ".pa");
        ASSERT_TRUE(status.ok()) << logText();
        int engines = 0;
        for (mivoDependencyNode* node : m_scene.nodes())
            if (node->isOfType(kMivoShadingEngineNodeId))
            {
                EXPECT_FALSE(node->findAttribute("ss").source().isNull()) << node->name();
                ++engines;
            }
        EXPECT_GT(engines, 0);
    }

    // The camera's frame at the scene time, depth-tested like the player's.
    mivoGoldenFrame::Frame render(const std::string& cameraShape, float seconds)
    {
        auto* camera = static_cast<mivoCameraNode*>(find(cameraShape));
        auto* target = new mivoTestRenderTargetNode("target", &m_scene, kSide);
        auto* depth = new mivoTestRenderTargetNode("depthTarget", &m_scene, kSide, UNCOMPRESSED_DEPTH24, 1);
        m_scene.add(target);
        m_scene.add(depth);
        mivoStatus status;
        camera->findAttribute("os").connect(status, target->findAttribute("i"));
        camera->findAttribute("ods").connect(status, depth->findAttribute("i"));
        m_scene.setTime(seconds);
        auto* world = static_cast<mivoDagNode*>(find("world"));
        mivoBoundingBox box;
        world->boundingBox(status, world->dagPath(), box);
        camera->renderLayerView(status, camera->renderTarget(), mivoAttributeHandle());
        EXPECT_TRUE(status.ok());
        renderer().setRenderTargets(status, mivoRenderTargetSet(&target->holder(), nullptr, nullptr, 0));
        mivoGoldenFrame::Frame frame = mivoGoldenFrame::readBack(renderer(), kSide, kSide);
        renderer().setRenderTargets(status, mivoRenderTargetSet());
        return frame;
    }

    mivoNodeContainer m_scene;
};

// The production's frames at chosen times, in their native materials and
// lit by their lights: the boat with its lamp crossing the bay before the
// quay under the low sun, rust running down its hull; the quay's textured
// stone; the flag waving and the bulbs on the rocks early on, the gulls and
// the leaping fish a little later; the lighthouse
// tower with its marble door columns and its lantern, and the beam sweeping
// the far quay with the crates' shadows.
TEST_F(ProductionFrame, TheScenesAtChosenTimes)
{
    const struct
    {
        const char* scene;
        const char* camera;
        float seconds;
        const char* golden;
    } kFrames[] = {
        {"harbour", "harbourCamShape", 7.0f, "harbourBay"},
        // Close to the quay's weathered stone, and to the rust on the hull.
        {"harbour", "quayCamShape", 8.0f, "harbourQuay"},
        {"harbour", "hullCamShape", 7.0f, "harbourHullRust"},
        {"harbour", "harbourCamShape", 2.0f, "harbourFlagAndRocks"},
        // The gulls circling over the bay and the fish leaping out of it.
        {"harbour", "harbourCamShape", 4.0f, "harbourGullsAndFish"},
        {"lighthouse", "lighthouseCamShape", 5.0f, "lighthouseTower"},
        {"lighthouse", "lighthouseCamShape", 7.0f, "lighthouseBeam"},
        // The marble columns at the door, and the lamp mirroring the sky.
        {"lighthouse", "doorCamShape", 5.0f, "lighthouseDoor"},
        {"lighthouse", "lanternCamShape", 5.0f, "lighthouseLamp"},
    };
    for (const auto& shot : kFrames)
    {
        SCOPED_TRACE(shot.golden);
        load(shot.scene);
        const mivoGoldenFrame::Frame frame = render(shot.camera, shot.seconds);
        EXPECT_TRUE(mivoGoldenFrame::matches(frame, shot.golden));
        EXPECT_EQ(logText().find("ERROR"), std::string::npos) << logText();
        m_scene.clear();
    }
}
} // namespace
