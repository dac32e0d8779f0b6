/*
 * Loads a scene of the sample production into m_scene and draws it through one of its cameras into
 * a target node that render() adds to that same scene. A test calls load() first, then render() as
 * often as it likes. m_target points into the scene, so it is set to null wherever the scene is
 * cleared.
 */
#include "tests/support/mivoProductionSceneFixture.h"

#include "graph/mivoCameraNode.h"
#include "graph/mivoDagNode.h"
#include "render/mivoRenderTargetSet.h"
#include "tests/support/mivoProductionData.h"
#include "tests/support/mivoTestRenderTargetNode.h"

void mivoProductionSceneFixture::SetUp()
{
    mivoGLAppTestFixture::SetUp();
    mivoProductionData::installCacheFolders();
    // The scenes hold node types of every family, the demo flow's too.
    m_app.pipeline()->registerEngineNodeTypes();
    // A frame of the playing production: the player's display, which frames
    // the picture while the production loads, stays away.
    if (mivoWindow* window = m_app.window())
        window->setLoading(false);
}

void mivoProductionSceneFixture::TearDown()
{
    // The scene goes first, while what the base fixture set up still stands.
    m_scene.clear();
    m_target = nullptr;
    mivoGLAppTestFixture::TearDown();
}

mivoDependencyNode* mivoProductionSceneFixture::find(const std::string& name)
{
    for (mivoDependencyNode* node : m_scene.nodes())
        if (node->name() == name)
            return node;
    // Not a fatal failure: the test runs on and the caller gets null.
    ADD_FAILURE() << "no node " << name;
    return nullptr;
}

void mivoProductionSceneFixture::load(const std::string& scene)
{
    m_scene.clear();
    m_target = nullptr;
    mivoStatus status;
    m_scene.load(status, "mivo/" + scene + "/" + scene + ".pa");
    // ASSERT_TRUE returns from load() alone; a test that must not go on has to check for a fatal
    // failure itself.
    ASSERT_TRUE(status.ok()) << logText();
}

mivoGoldenFrame::Frame mivoProductionSceneFixture::render(const std::string& cameraShape, bool depthTested)
{
    auto* camera = static_cast<mivoCameraNode*>(find(cameraShape));
    mivoStatus status;
    // Null marks the first render after a load. `depthTested` is read only here, so a later call
    // with another value changes nothing.
    if (m_target == nullptr)
    {
        m_target = new mivoTestRenderTargetNode("target", &m_scene, kSide);
        m_scene.add(m_target);
        camera->findAttribute("os").connect(status, m_target->findAttribute("i"));
        if (depthTested)
        {
            auto* depth = new mivoTestRenderTargetNode("depthTarget", &m_scene, kSide, UNCOMPRESSED_DEPTH24, 1);
            m_scene.add(depth);
            camera->findAttribute("ods").connect(status, depth->findAttribute("i"));
        }
    }
    auto* world = static_cast<mivoDagNode*>(find("world"));
    mivoBoundingBox box;
    world->boundingBox(status, world->dagPath(), box);
    camera->renderLayerView(status, camera->renderTarget(), mivoAttributeHandle());
    EXPECT_TRUE(status.ok());
    // The target is bound by itself for the read-back of its kSide x kSide pixels, and the empty
    // set afterwards leaves it bound no longer.
    renderer().setRenderTargets(status, mivoRenderTargetSet(&m_target->holder(), nullptr, nullptr, 0));
    mivoGoldenFrame::Frame frame = mivoGoldenFrame::readBack(renderer(), kSide, kSide);
    renderer().setRenderTargets(status, mivoRenderTargetSet());
    return frame;
}
