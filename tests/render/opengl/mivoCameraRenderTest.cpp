/*
 * Renders small scenes through a camera node into a 64 x 64 texture and checks single pixels,
 * bound targets and log text. SetUp() puts a camera on a rig at z = 5 and connects its "os" output
 * to a render-target node; a test adds lines, meshes or further targets, calls render(), then
 * looks at the picture through targetPixels() and at(). Colour tells who drew a pixel: blue is the
 * camera's background, red the mesh shader, green the debug line, and (0, 0, 0, 0) lies outside
 * the picture.
 */
#include "graph/mivoAttribute.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoAttributeFactory.h"
#include "graph/mivoCameraNode.h"
#include "graph/mivoJointNode.h"
#include "graph/mivoMesh.h"
#include "graph/mivoMeshNode.h"
#include "graph/mivoNodeContainer.h"
#include "graph/mivoObjectSetNode.h"
#include "graph/mivoSkinClusterNode.h"
#include "graph/mivoTransformNode.h"
#include "graph/mivoView.h"
#include "media/mivoImageManager.h"
#include "media/mivoJPEGImage.h"
#include "render/mivoGPUBuffersPool.h"
#include "render/mivoShader.h"
#include "tests/support/mivoFlatSurfaceShaderNode.h"
#include "tests/support/mivoGLTestFixture.h"
#include "tests/support/mivoProductionData.h"
#include "tests/support/mivoTestMeshes.h"
#include "tests/support/mivoTestRenderTargetNode.h"

#include <array>
#include <limits>
#include <vector>

namespace
{
using CameraPixel = std::array<int, 4>;

// Side of the square target in pixels. The coordinates written out in the tests are chosen for 64,
// so a change here means working them out again.
constexpr int32_t kSide = 64;

// A camera 5 units up the Z axis looking at the origin, rendering into the
// texture of a render-target node connected to its colour output.
class mivoCameraRenderTest : public mivoGLAppTestFixture
{
protected:
    void SetUp() override
    {
        // The base fixture comes up first and goes down last in TearDown(), so the scene is built
        // and cleared within its lifetime.
        mivoGLAppTestFixture::SetUp();
        mivoProductionData::installCacheFolders();
        mivoImageManager::registerLoader(&createJPEGImage);

        m_world = add<mivoTransformNode>("world", nullptr);
        m_scene.setRootNode(m_world);
        mivoTransformNode* rig = add<mivoTransformNode>("rig", m_world);
        setVector(rig, "t", 0, 0, 5);
        m_camera = add<mivoCameraNode>("camera", rig);
        // The target takes a size in place of a parent, so it is made by hand instead of through
        // add().
        m_target = new mivoTestRenderTargetNode("target", &m_scene, kSide);
        m_scene.add(m_target);
        mivoStatus status;
        m_camera->findAttribute("os").connect(status, m_target->findAttribute("i"));
        // A fatal failure here keeps the test body from running, since without the connection the
        // camera has no texture to draw into.
        ASSERT_TRUE(status.ok());
        setVector(m_camera, "col", 0, 0, 1);
    }

    void TearDown() override
    {
        mivoMeshNode::releaseSharedStreams();
        m_scene.clear();
        mivoImageManager::clearLoaders();
        mivoGLAppTestFixture::TearDown();
    }

    // Makes a node, numbers it, puts it in the scene and hangs it under its parent. A null parent
    // gives a null path, which is how the root "world" is made. T must be constructible from a
    // name and a container. The fixture does not delete the node itself; it clears m_scene
    // instead.
    template <class T> T* add(const std::string& name, mivoDagNode* parent)
    {
        T* node = new T(name, &m_scene);
        // Ids count up from 1 and are shared with addMesh(), where a mesh refers to its shading
        // engine by number, so two nodes must not get the same one.
        node->setId(++m_lastId);
        m_scene.add(node);
        mivoStatus status;
        node->addParent(status, parent ? parent->dagPath() : nullptr);
        return node;
    }

    // Writes the three children of a compound attribute in turn, marking each dirty after its new
    // value so that what depends on it is worked out again.
    static void setVector(mivoDependencyNode* node, const std::string& name, float x, float y, float z)
    {
        const mivoAttributeHandle vector = node->findAttribute(name);
        const float values[] = {x, y, z};
        mivoStatus status;
        for (int i = 0; i < 3; ++i)
        {
            vector.child(i).setFloat(status, values[i]);
            vector.child(i).propagateDirty();
        }
    }

    // A mesh node at the origin drawn by a red test surface shader.
    mivoMeshNode* addMesh(const std::vector<mivoTestMeshes::Vertex>& vertices, bool skinned)
    {
        mivoFlatSurfaceShaderNode::writeShaderCache();
        m_shader = new mivoFlatSurfaceShaderNode("red", &m_scene);
        m_shader->setId(++m_lastId);
        m_scene.add(m_shader);
        auto* engine = new mivoShadingEngineNode("redSG", &m_scene);
        // The id has to be set before the mesh is filled below, because the mesh stores a copy of
        // the number and not a pointer to the engine.
        engine->setId(++m_lastId);
        m_scene.add(engine);
        mivoStatus status;
        m_shader->findAttribute("oc").connect(status, engine->findAttribute("ss"));
        EXPECT_TRUE(status.ok());

        mivoTransformNode* shape = add<mivoTransformNode>("shape", m_world);
        mivoMeshNode* node = add<mivoMeshNode>("shapeMesh", shape);
        mivoMesh* mesh = nullptr;
        // The mesh behind "o" is fetched, filled in place and set back; the dirty mark comes last,
        // once the vertices and the shader entry are complete.
        node->findAttribute("o").getMesh(status, mesh);
        mivoTestMeshes::build(*mesh, vertices, skinned);
        mesh->shaderDataLists().resize(1);
        mesh->shaderDataLists()[0].emplace_back();
        mesh->shaderDataLists()[0][0].shadingEngineId = engine->id();
        node->findAttribute("o").setMesh(status, mesh);
        node->findAttribute("o").propagateDirty();
        return node;
    }

    // Draws one frame and expects success. Tests in which a mesh is refused, a portion is unusable
    // or no target is connected call it too, so those cases must also leave the status ok.
    void render()
    {
        mivoStatus status;
        mivoBoundingBox box;
        m_world->boundingBox(status, m_world->dagPath(), box);
        m_camera->renderLayerView(status, m_camera->renderTarget(), mivoAttributeHandle());
        EXPECT_TRUE(status.ok());
    }

    // The target texture's pixels, bottom row first.
    std::vector<uint8_t> targetPixels()
    {
        mivoStatus status;
        // The texture is bound as the colour target so that its 64 x 64 x 4 = 16384 bytes can be
        // read, and the empty set afterwards unbinds it before the next render.
        renderer().setRenderTargets(status, mivoRenderTargetSet(&m_target->holder(), nullptr, nullptr, 0));
        std::vector<uint8_t> pixels(kSide * kSide * 4);
        renderer().readPixels(status, 0, 0, kSide, kSide, pixels.data(), pixels.size(), false);
        EXPECT_TRUE(status.ok());
        renderer().setRenderTargets(status, mivoRenderTargetSet());
        return pixels;
    }

    // Looks up column x of row y, counted from the bottom, without a range check: both must be 0
    // to 63. For (32, 10) the bytes start at 4 * (10 * 64 + 32) = 2688.
    static CameraPixel at(const std::vector<uint8_t>& pixels, int x, int y)
    {
        const uint8_t* p = &pixels[4 * (y * kSide + x)];
        return {p[0], p[1], p[2], p[3]};
    }

    mivoNodeContainer m_scene;
    mivoTransformNode* m_world = nullptr;
    mivoCameraNode* m_camera = nullptr;
    mivoTestRenderTargetNode* m_target = nullptr;
    mivoFlatSurfaceShaderNode* m_shader = nullptr;
    int32_t m_lastId = 0;
};

TEST_F(mivoCameraRenderTest, StaticShadersLoadThroughTheShaderCache)
{
    for (mivoShader* shader :
         {mivoCameraNode::cameraShader(), mivoCameraNode::backgroundShader(), mivoCameraNode::colorShader()})
    {
        // Fatal, because the lines after it dereference the shader.
        ASSERT_NE(shader, nullptr);
        SCOPED_TRACE(shader->name());
        EXPECT_EQ(shader->passCount(), 1);
        // Validity is asked for while the pass is bound, and the pass is unbound before the next
        // shader takes its turn.
        EXPECT_TRUE(shader->bindPass(0).ok());
        EXPECT_TRUE(shader->isPassValid(0));
        EXPECT_TRUE(shader->unbindPass(0).ok());
    }
    EXPECT_EQ(mivoCameraNode::cameraShader()->staticName(), "cameraShader");
    EXPECT_EQ(logText().find("error while"), std::string::npos) << logText();
    ASSERT_NE(mivoCameraNode::noiseTexture(), nullptr);
    EXPECT_EQ(mivoCameraNode::noiseTexture()->width(), 256);
}

TEST_F(mivoCameraRenderTest, BackgroundFillsTheLetterboxedViewport)
{
    render();
    EXPECT_EQ(m_camera->textureForAttribute("os"), &m_target->holder());
    EXPECT_EQ(m_camera->textureForAttribute("ods"), nullptr);
    const std::vector<uint8_t> pixels = targetPixels();
    // A 1.5 film on a square target: rows 11 to 52 hold the picture.
    EXPECT_EQ(at(pixels, 32, 32), (CameraPixel{0, 0, 255, 255}));
    // 64 / 1.5 is about 42.7 rows of picture, which leaves about 10.7 above and below: row 11 is
    // the first inside and row 52 the last. Columns 1 and 62 show that the width is filled.
    EXPECT_EQ(at(pixels, 1, 11), (CameraPixel{0, 0, 255, 255}));
    EXPECT_EQ(at(pixels, 62, 52), (CameraPixel{0, 0, 255, 255}));
    EXPECT_EQ(at(pixels, 32, 10), (CameraPixel{0, 0, 0, 0}));
    EXPECT_EQ(at(pixels, 32, 53), (CameraPixel{0, 0, 0, 0}));

    const mivoRenderTargetSet& last = mivoCameraNode::lastRenderTargets();
    EXPECT_EQ(last.targets[0], &m_target->holder());
    EXPECT_EQ(renderer().renderTargets().targets[0], nullptr) << "the caller's targets come back";
}

TEST_F(mivoCameraRenderTest, APortionThatIsNoFractionOfTheTargetLeavesItCleared)
{
    // NaN fails ordinary comparisons, so a plain range test can let it through. The last two sit
    // at the limits of a 32-bit integer: as a float 2147483647 becomes 2147483648, one past the
    // largest, while -2147483648 is exactly the smallest.
    const float portions[] = {std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(),
                              -1.0f,
                              1e30f,
                              2147483647.0f,
                              -2147483648.0f};
    const mivoAttributeHandle portion = m_camera->findAttribute("pw");
    mivoStatus status;
    for (const float value : portions)
    {
        SCOPED_TRACE(value);
        // Cleared for each value, so each has to bring a warning of its own; the second of the two
        // renders must then add none.
        clearLog();
        portion.setFloat(status, value);
        render();
        render();
        EXPECT_EQ(at(targetPixels(), 32, 32), (CameraPixel{0, 0, 0, 0}));
        const std::string log = logText();
        const size_t warning = log.find("camera (");
        ASSERT_NE(warning, std::string::npos) << log;
        const size_t first = log.find("\"pw\" ", warning);
        EXPECT_NE(first, std::string::npos) << log;
        EXPECT_EQ(log.find("\"pw\" ", first + 1), std::string::npos) << "warned once: " << log;
    }
    // Put back, the camera renders its background again.
    portion.setFloat(status, 1.0f);
    render();
    EXPECT_EQ(at(targetPixels(), 32, 32), (CameraPixel{0, 0, 255, 255}));
}

TEST_F(mivoCameraRenderTest, DebugLinesAreDrawnAndEmptied)
{
    renderer().addDebugLine(-10, 0, 0, 10, 0, 0, 0, 1, 0);
    render();
    EXPECT_TRUE(renderer().debugLines().empty());
    const std::vector<uint8_t> pixels = targetPixels();
    bool found = false;
    // The line runs along the X axis and meets the border between rows 31 and 32, so a few rows
    // are searched to allow for how the driver rounds it.
    for (int y = 30; y <= 33; ++y)
        found = found || at(pixels, 20, y)[1] == 255;
    EXPECT_TRUE(found) << "a green line crosses the middle";
    // Row 45 is inside the picture but away from the line.
    EXPECT_EQ(at(pixels, 20, 45), (CameraPixel{0, 0, 255, 255}));
}

TEST_F(mivoCameraRenderTest, ARenderWithoutTargetsIsHarmless)
{
    mivoStatus status;
    m_camera->findAttribute("os").disconnect(status, m_target->findAttribute("i"));
    render();
    EXPECT_EQ(m_camera->renderTarget()->targetTexture(0), nullptr);
    EXPECT_EQ(logText().find("ERROR"), std::string::npos) << logText();
}

TEST_F(mivoCameraRenderTest, TheViewTakesTheCameraPlaceAndFrustum)
{
    render();
    const mivoView* view = m_camera->renderTarget();
    mivoMatrix world;
    view->getWorldMatrix(world);
    // Element 14 is the translation along Z. It comes from the rig, as the camera node is given no
    // position of its own.
    EXPECT_FLOAT_EQ(world.m[14], 5.0f);
    mivoVector4 position;
    view->position(position);
    EXPECT_FLOAT_EQ(position.z, 5.0f);
    // Device (0, 0, 0) lies on the axis, between the clip planes.
    EXPECT_NEAR(view->screenPoint(2).x, 0.0f, 1e-3f);
    EXPECT_NEAR(view->screenPoint(2).y, 0.0f, 1e-3f);
    // The camera looks down the negative Z axis, so a point in front of it has a smaller z than
    // its own 5.
    EXPECT_LT(view->screenPoint(2).z, 5.0f);
}

const std::vector<mivoTestMeshes::Vertex> kTriangle = {{{-3, -3, 0}}, {{3, -3, 0}}, {{0, 3, 0}}};

TEST_F(mivoCameraRenderTest, CameraRendersItsBackgroundAndAMesh)
{
    addMesh(kTriangle, false);
    render();
    EXPECT_EQ(m_shader->geometryCalls, 1) << logText();
    EXPECT_EQ(m_shader->boundStreams, (std::vector<std::string>{"position"}));
    // A flag left set would have the next frame refuse this shader as nested, which the following
    // test provokes by hand.
    EXPECT_FALSE(m_shader->isInUse());
    const std::vector<uint8_t> pixels = targetPixels();
    EXPECT_EQ(at(pixels, 32, 30), (CameraPixel{255, 0, 0, 255}));
    EXPECT_EQ(at(pixels, 32, 24), (CameraPixel{255, 0, 0, 255}));
    EXPECT_EQ(at(pixels, 5, 32), (CameraPixel{0, 0, 255, 255}));
    EXPECT_EQ(at(pixels, 32, 5), (CameraPixel{0, 0, 0, 0}));
    EXPECT_EQ(logText().find("ERROR"), std::string::npos) << logText();
}

TEST_F(mivoCameraRenderTest, ADepthOnlyViewDrawsOnlyDepthAndANestedShaderIsRefused)
{
    addMesh(kTriangle, false);
    m_camera->renderTarget()->setDepthOnly(true);
    render();
    EXPECT_EQ(m_shader->depthCalls, 1);
    EXPECT_EQ(m_shader->geometryCalls, 0);

    m_camera->renderTarget()->setDepthOnly(false);
    // Stands in for a shader that is already drawing. The mesh is then skipped and logged, and the
    // pixel that was red in the previous test stays background blue.
    m_shader->setInUse(true);
    render();
    EXPECT_EQ(m_shader->geometryCalls, 0);
    EXPECT_NE(logText().find("nested use of shader - use different shader! mesh: shapeMesh"), std::string::npos);
    EXPECT_EQ(at(targetPixels(), 32, 30), (CameraPixel{0, 0, 255, 255}));
}

TEST_F(mivoCameraRenderTest, SkinnedMeshKeepsTheGPUBufferCountFlat)
{
    std::vector<mivoTestMeshes::Vertex> vertices = kTriangle;
    for (mivoTestMeshes::Vertex& v : vertices)
    {
        // One bone at full weight makes each vertex follow the joint rigidly; -1 fills the unused
        // slots.
        v.bones = {0, -1, -1, -1};
        v.weights = {1, 0, 0, 0};
    }
    mivoMeshNode* mesh = addMesh(vertices, true);
    auto* skin = new mivoSkinClusterNode("skin", &m_scene);
    skin->setId(++m_lastId);
    m_scene.add(skin);
    mivoJointNode* joint = add<mivoJointNode>("joint", m_world);
    mivoStatus status;
    // Data runs from the joint through the skin cluster into the mesh's "i", so moving the joint
    // changes the vertices that are drawn.
    joint->findAttribute("wm[0]").connect(status, skin->findAttribute("ma[0]"));
    skin->findAttribute("og[0]").connect(status, mesh->findAttribute("i"));

    mivoGPUBuffersPool& pool = *renderer().gpuBuffersPool();
    const auto bufferCount = [&pool]
    {
        return pool.namedVertexBuffers().size() + pool.anonymousVertexBuffers().size() +
               pool.namedIndexBuffers().size() + pool.anonymousIndexBuffers().size();
    };
    size_t afterFirstFrame = 0;
    for (int frame = 0; frame < 100; ++frame)
    {
        // The offsets go from 0 to 0.6 and start again every 7 frames, so the pose differs from
        // that of the frame before and the skinned vertices change.
        setVector(joint, "t", static_cast<float>(frame % 7) * 0.1f, 0, 0);
        render();
        renderer().purgeUnusedResources();
        mivoMeshNode::releaseSharedStreams();
        if (frame == 0)
            afterFirstFrame = bufferCount();
        // Counted after the purge and the release, at the same point of each frame as the first
        // count, so a buffer left behind by a frame shows up at once.
        ASSERT_EQ(bufferCount(), afterFirstFrame) << "frame " << frame;
    }
    // Without this, a pool that held no buffers at all would pass the loop.
    EXPECT_GT(afterFirstFrame, 0u);
    EXPECT_EQ(m_shader->geometryCalls, 100);

    // The last frame drew the triangle where the joint had moved it.
    setVector(joint, "t", 2.5f, 0, 0);
    render();
    const std::vector<uint8_t> pixels = targetPixels();
    // The triangle now spans x from -0.5 to 5.5. The two columns lie 12 to either side of the
    // middle, so a triangle that had not moved would colour them alike.
    EXPECT_EQ(at(pixels, 32 + 12, 26), (CameraPixel{255, 0, 0, 255}));
    EXPECT_EQ(at(pixels, 32 - 12, 26), (CameraPixel{0, 0, 255, 255}));
}

TEST_F(mivoCameraRenderTest, ASourceNameRendersIntoTheDynamicOutputs)
{
    // "rl2" renders through "ct2" (and "dt2"), never through "os".
    mivoAttributeBlueprint* dynamicOutput = createIntBlueprint("ct2", 0);
    mivoStatus flags;
    dynamicOutput->setDynamic(flags, true);
    ASSERT_FALSE(createAttributeInstance(m_camera, dynamicOutput).isNull());
    auto* second = new mivoTestRenderTargetNode("second", &m_scene, kSide);
    m_scene.add(second);
    mivoStatus status;
    m_camera->findAttribute("ct2").connect(status, second->findAttribute("i"));
    ASSERT_TRUE(status.ok());
    m_camera->renderView(status, "rl2");
    EXPECT_TRUE(status.ok());
    // "os" is still connected to the first target, so finding the second one here shows that the
    // source name chose the output.
    EXPECT_EQ(m_camera->renderTarget()->targetTexture(0), &second->holder());
    EXPECT_EQ(m_camera->renderTarget()->targetTexture(2), nullptr);
}

TEST_F(mivoCameraRenderTest, TexturedQuadShowsTheHoldersTexture)
{
    render();
    mivoTextureHolder& picture = m_target->holder();
    picture.setSamplerState3(4);
    picture.setSamplerState4(4);
    // Show the camera's blue picture, letterbox and all, over a second target.
    auto* shown = new mivoTestRenderTargetNode("shown", &m_scene, kSide);
    m_scene.add(shown);
    mivoStatus status;
    renderer().setRenderTargets(status, mivoRenderTargetSet(&shown->holder(), nullptr, nullptr, 0));
    renderer().resetRenderState();
    renderer().setViewport(0, 0, kSide, kSide);
    renderer().setDepthFunction(-1);
    // With both matrices at identity the quad's positions are clip coordinates, and -1 to 1 fills
    // the viewport.
    renderer().setMatrix(mivoRenderer::kModelView, mivoMatrix());
    renderer().setMatrix(mivoRenderer::kProjection, mivoMatrix());
    // Sixteen floats of texture coordinates, then sixteen of positions, four to a vertex: vertex 2
    // takes (1, 1) from float 8 and its position (1, 1) from float 24.
    const float quad[32] = {0,  0,  0, 1, 1, 0,  0, 1, 1, 1, 0, 1, 0,  1, 0, 1,  // texture coordinates
                            -1, -1, 0, 1, 1, -1, 0, 1, 1, 1, 0, 1, -1, 1, 0, 1}; // positions
    mivoCameraNode::drawTexturedQuad(quad, &m_target->holder());
    std::vector<uint8_t> pixels(kSide * kSide * 4);
    // Read here while the second target is bound, since targetPixels() would read the first one.
    renderer().readPixels(status, 0, 0, kSide, kSide, pixels.data(), pixels.size(), false);
    ASSERT_TRUE(status.ok());
    renderer().setRenderTargets(status, mivoRenderTargetSet());
    EXPECT_EQ(at(pixels, 32, 32), (CameraPixel{0, 0, 255, 255}));
    EXPECT_EQ(at(pixels, 32, 3), (CameraPixel{0, 0, 0, 0}));
}
} // namespace
