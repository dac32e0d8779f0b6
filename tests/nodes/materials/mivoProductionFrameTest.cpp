#include "graph/mivoCameraNode.h"
#include "graph/mivoDagNode.h"
#include "graph/mivoNodeContainer.h"
#include "graph/mivoObjectSetNode.h"
#include "graph/mivoTransformNode.h"
#include "render/mivoRenderTargetSet.h"
#include "tests/support/mivoGLTestFixture.h"
#include "tests/support/mivoGoldenFrame.h"
#include "tests/support/mivoProductionData.h"
#include "tests/support/mivoTestMaterialNode.h"
#include "tests/support/mivoTestRenderTargetNode.h"

#include <string>
#include <vector>

namespace
{
constexpr int32_t kSide = 128;

// A scene of the sample production loaded from data/, its shading engines
// drawn with the test material (the production has no concrete material
// type of its own yet), rendered by one of its cameras into a square target.
class ProductionFrame : public mivoGLAppTestFixture
{
protected:
    void SetUp() override
    {
        mivoGLAppTestFixture::SetUp();
        mivoProductionData::installCacheFolders();
        // The scenes hold node types of every family, the demo flow's too.
        m_app.pipeline()->registerEngineNodeTypes();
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

    // Loads the scene and draws every shading engine with the test material.
    void load(const std::string& scene)
    {
        mivoStatus status;
        m_scene.load(status, "mivo/" + scene + "/" + scene + ".pa");
        ASSERT_TRUE(status.ok()) << logText();
        m_material = new mivoTestMaterialNode("testMaterial", &m_scene);
        m_material->setId(10000);
        m_scene.add(m_material);
        const mivoAttributeHandle color = m_material->findAttribute("col");
        for (int i = 0; i < 3; ++i)
            color.child(i).setFloat(status, 0.8f);
        int engines = 0;
        for (mivoDependencyNode* node : m_scene.nodes())
            if (node->isOfType(kMivoShadingEngineNodeId))
            {
                m_material->findAttribute("oc").connect(status, node->findAttribute("ss"));
                ASSERT_TRUE(status.ok());
                ++engines;
            }
        EXPECT_GT(engines, 0);
        ASSERT_TRUE(m_material->authorShaders(scene));
    }

    // The camera's frame at the scene time.
    mivoGoldenFrame::Frame render(const std::string& cameraShape, float seconds)
    {
        auto* camera = static_cast<mivoCameraNode*>(find(cameraShape));
        auto* target = new mivoTestRenderTargetNode("target", &m_scene, kSide);
        m_scene.add(target);
        mivoStatus status;
        camera->findAttribute("os").connect(status, target->findAttribute("i"));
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
    mivoTestMaterialNode* m_material = nullptr;
};

TEST_F(ProductionFrame, TheBoatCrossesTheBayBeforeTheQuay)
{
    load("harbour");
    const mivoGoldenFrame::Frame frame = render("harbourCamShape", 7.0f);
    EXPECT_TRUE(mivoGoldenFrame::matches(frame, "harbourBay"));
    // The quay, the hull, the water, the cliff and the tree's panel, one pass each.
    EXPECT_EQ(m_material->calls.size(), 15u) << "the meshes were drawn";
    EXPECT_EQ(logText().find("ERROR"), std::string::npos) << logText();
}
} // namespace
