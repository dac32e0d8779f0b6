/*
 * Draws small point meshes through the particle, cloud and blitter materials and checks the
 * pixels, the log, the render state and the sorted particle data that come out. A test makes a
 * material with its shading engine, authors its programs, builds a point mesh that joins the
 * engine by the material's name, clears the frame and then draws the mesh directly. The order
 * matters: the mesh looks up an engine that the material step must already have stored, and the
 * saved state text is taken after the frame is prepared, so that comparing it later covers the
 * draw alone.
 */
#include "app/mivoWindow.h"
#include "graph/mivoMesh.h"
#include "graph/mivoMeshNode.h"
#include "graph/mivoNodeContainer.h"
#include "graph/mivoObjectSetNode.h"
#include "graph/mivoShaderAuthor.h"
#include "graph/mivoSurfaceShaderData.h"
#include "graph/mivoTransformNode.h"
#include "graph/mivoView.h"
#include "nodes/materials/mivoBlitterObjectShaderNode.h"
#include "nodes/materials/mivoCloudShaderNode.h"
#include "nodes/materials/mivoParticleShaderNode.h"
#include "render/mivoIndexStream.h"
#include "render/mivoRenderTargetSet.h"
#include "render/mivoStorageKind.h"
#include "render/mivoVertexStream.h"
#include "tests/support/mivoGLDrawing.h"
#include "tests/support/mivoGoldenFrame.h"
#include "tests/support/mivoMaterialDrawFixture.h"
#include "tests/support/mivoTestMaterialNode.h"
#include "tests/support/mivoTestRenderTargetNode.h"

#include <array>
#include <map>
#include <string>
#include <vector>

namespace
{
// A position only; points() adds the fourth component when it fills the stream.
struct Particle
{
    float x, y, z;
};

// Point meshes drawn through the particle materials into the 64 x 64
// window, with identity matrices and the view at the origin looking down
// -Z (so a particle at z = -0.5 lies half a unit deep). The materials'
// programs are authored from the engine's templates into "mivo/".
class ParticleDraw : public mivoMaterialDrawFixture
{
protected:
    void SetUp() override
    {
        // The base goes first, because the application used below and the world that points()
        // parents its transforms to come from it.
        mivoMaterialDrawFixture::SetUp();
        addWorld();
        m_app.window()->setCurrentView(&m_view);
    }

    // A material of the type feeding a new shading engine.
    template <class T> T* material(const std::string& name)
    {
        // The engine is kept in m_engines under the material's name, which is the key points()
        // uses to find it again.
        return mivoMaterialDrawFixture::material<T>(name, name + "SG", m_engines[name]);
    }

    // Its programs, from `colorTemplate` or else the engine's template of the type.
    void author(mivoSurfaceShaderNode* node, const std::string& colorTemplate = std::string())
    {
        // The number moves on by ten per call (9200, 9210, 9220), so several materials authored in
        // one test do not start from the same one.
        mivoShaderAuthor author(9200 + 10 * m_authored++);
        std::string error;
        // Keeps what follows the first slash, so "a/b.cg" gives "b.cg". A path without a slash
        // stays whole, since npos + 1 wraps to 0.
        const std::string file = node->programPath().substr(node->programPath().find('/') + 1);
        // A failed ASSERT returns from this helper only; the calling test records the failure but
        // carries on.
        ASSERT_TRUE(author
                        .author(node, "", "sp",
                                colorTemplate.empty() ? mivoTestMaterialNode::engineTemplate(file) : colorTemplate,
                                error)
                        .ok())
            << error;
        ASSERT_TRUE(author.author(node, "", "dsp", mivoTestMaterialNode::engineTemplate("depthShader.cg"), error).ok())
            << error;
        ASSERT_TRUE(author.writeFiles("mivo"));
    }

    // Writes a number to an attribute by its short name and marks what depends on it dirty, so a
    // value changed between two draws is noticed by the second.
    void set(mivoDependencyNode* node, const std::string& name, float value)
    {
        mivoStatus status;
        const mivoAttributeHandle plug = node->findAttribute(name);
        ASSERT_FALSE(plug.isNull()) << name;
        // The attribute's own type picks the setter, so callers can pass 1.0f for an integer
        // switch too; the cast drops any fraction.
        if (plug.type() == kMivoIntAttribute)
            plug.setInt(status, static_cast<int32_t>(value));
        else
            plug.setFloat(status, value);
        plug.propagateDirty();
    }

    // The channels are the colour's children 0 to 2. The parent is dirtied once, after the last of
    // them is written, so dependents are told about a complete colour.
    void setColor(mivoDependencyNode* node, const std::string& name, float r, float g, float b)
    {
        const mivoAttributeHandle color = node->findAttribute(name);
        const float values[] = {r, g, b};
        mivoStatus status;
        for (int i = 0; i < 3; ++i)
            color.child(i).setFloat(status, values[i]);
        color.propagateDirty();
    }

    // A point mesh of the particles ("position", "normal" along +Z, the
    // index list "points") in the material's shading engine.
    mivoMeshNode* points(const std::string& name, const std::string& materialName,
                         const std::vector<Particle>& particles)
    {
        mivoTransformNode* place = add<mivoTransformNode>(name, m_world);
        mivoMeshNode* node = add<mivoMeshNode>(name + "Shape", place);
        mivoStatus status;
        mivoMesh* mesh = nullptr;
        node->findAttribute("o").getMesh(status, mesh);
        // The node's output mesh is emptied first, so that the streams added below are its whole
        // content.
        mesh->clear(true);
        const int32_t n = static_cast<int32_t>(particles.size());
        auto* position = new mivoVertexStream("position", eMivoStorageOwned, 0);
        auto* normal = new mivoVertexStream("normal", eMivoStorageOwned, 0);
        // Both streams hold four floats per particle, so particle 2 starts at float 8. Writing
        // starts after the lock and must end before the unlock.
        float* p = position->lock(n, true);
        float* q = normal->lock(n, true);
        for (int32_t i = 0; i < n; ++i)
        {
            // Positions carry w = 1 and the normals below w = 0, the usual marks of a point and a
            // direction under a 4 x 4 matrix.
            const float values[4] = {particles[i].x, particles[i].y, particles[i].z, 1.0f};
            std::copy(values, values + 4, p + 4 * i);
            const float up[4] = {0.0f, 0.0f, 1.0f, 0.0f};
            std::copy(up, up + 4, q + 4 * i);
        }
        position->unlock();
        normal->unlock();
        mesh->vertexStreams().push_back(position);
        mesh->vertexStreams().push_back(normal);
        auto* indices = new mivoIndexStream("points", eMivoStorageOwned, 0);
        // Index i names vertex i, so the stream order is the order of the particles passed in.
        uint32_t* list = indices->lock(n, true);
        for (int32_t i = 0; i < n; ++i)
            list[i] = static_cast<uint32_t>(i);
        indices->unlock();
        indices->setDrawRange(0, n, mivoIndexStream::kPoints);
        mesh->firstIndexStreamSet().push_back(indices);
        // The material must have been made first: operator[] would otherwise insert a null engine
        // for an unknown name. The member number rises across all engines, so drops, puffs and
        // lens in one test get 0, 1 and 2.
        joinEngine(node, mesh, m_engines[materialName], m_members++);
        return node;
    }

    // Clears to opaque black, which is why untouched pixels are expected to read {0, 0, 0, 255}.
    // Call it after choosing the render target and before saving the state text.
    void prepareFrame()
    {
        renderer().setClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        renderer().applyRenderState();
        renderer().clear(3);
        mivoGLDrawing::plainState(renderer(), kWidth, kHeight);
        // Set after plainState() so that call cannot override it, then applied again because the
        // earlier apply came before both.
        renderer().setDepthFunction(515);
        renderer().applyRenderState();
    }

    mivoView m_view{nullptr};
    // GoogleTest builds a new fixture for each test, so this map starts empty and both counters
    // start at 0 every time.
    std::map<std::string, mivoShadingEngineNode*> m_engines;
    int32_t m_members = 0;
    int32_t m_authored = 0;
};

TEST_F(ParticleDraw, APointMeshDrawsOneBlendedQuadPerParticle)
{
    auto* spray = material<mivoParticleShaderNode>("spray");
    setColor(spray, "col", 1.0f, 0.0f, 0.0f);
    set(spray, "ps", 0.5f);
    author(spray);
    mivoMeshNode* mesh = points("drops", "spray", {{-0.5f, 0.0f, -0.5f}, {0.5f, 0.25f, -0.5f}});
    prepareFrame();
    const std::string state = renderer().renderState().text();
    mesh->draw(mesh->dagPath());

    EXPECT_EQ(logText().find("ERROR"), std::string::npos) << logText();
    EXPECT_EQ(renderer().renderState().text(), state) << "blending, mask and culling are restored";
    EXPECT_TRUE(renderer().renderTargets().isDefaultFramebuffer());
    // Quads half a unit wide around (16, 32) and (48, 40): red at their hearts.
    for (const std::array<int, 4>& heart : {pixel(16, 32), pixel(48, 40)})
    {
        EXPECT_GT(heart[0], 240);
        EXPECT_LT(heart[1], 16);
        EXPECT_EQ(heart[1], heart[2]) << "the rim colour (white) mixes in evenly";
    }
    // With a size of 0.5 a quad is 16 pixels wide: the first covers x 8 to 24 and y 24 to 40, the
    // second starts at x = 40. So (32, 32) lies 8 pixels from both, and y = 47 is 7 above the
    // first.
    EXPECT_EQ(pixel(32, 32), (std::array<int, 4>{0, 0, 0, 255})) << "between the quads";
    EXPECT_EQ(pixel(16, 47), (std::array<int, 4>{0, 0, 0, 255})) << "above the first";
    // Towards the rim the spot fades over the black background.
    const std::array<int, 4> rim = pixel(16 + 5, 32);
    // Five pixels out of a half width of eight is still inside the quad, so some red must remain,
    // but clearly less than at the heart.
    EXPECT_GT(rim[0], 0);
    EXPECT_LT(rim[0], 200);
}

// A particle material whose "col" no one set draws white particles (over a
// white "tcol" rim), not the grey other surface shaders start with.
TEST_F(ParticleDraw, AnUnsetColourDrawsWhite)
{
    auto* spray = material<mivoParticleShaderNode>("spray");
    set(spray, "ps", 0.5f);
    author(spray);
    mivoMeshNode* mesh = points("drops", "spray", {{0.0f, 0.0f, -0.5f}});
    prepareFrame();
    mesh->draw(mesh->dagPath());
    EXPECT_EQ(logText().find("ERROR"), std::string::npos) << logText();
    // The particle at x = y = 0 lands in the middle of the 64 x 64 window.
    const std::array<int, 4> heart = pixel(32, 32);
    for (int c = 0; c < 3; ++c)
        EXPECT_GT(heart[c], 240) << "channel " << c;
}

TEST_F(ParticleDraw, AnInputWithoutAStreamFailsTheDrawAndNamesIt)
{
    auto* spray = material<mivoParticleShaderNode>("spray");
    std::string text = mivoTestMaterialNode::engineTemplate("particleShader.cg");
    // A vertex input no mesh has and no generator makes.
    const std::string position = "outPosition = mul(mivoProjection, vertexWorldPos);";
    // Makes the position depend on weights0 while hardly moving it. If the template no longer
    // holds the searched line, find() gives npos and replace() throws, so the test cannot quietly
    // run on an unchanged program.
    text.replace(text.find(position), position.size(),
                 "outPosition = mul(mivoProjection, vertexWorldPos) + weights0 * 0.000001;");
    // Declares the input. The meshes from points() carry only "position" and "normal", so nothing
    // supplies it.
    text.insert(text.find("@output float4 outPosition"), "@input weights0 4 TEXCOORD\n");
    author(spray, text);
    mivoMeshNode* mesh = points("drops", "spray", {{0.0f, 0.0f, -0.5f}});
    prepareFrame();
    const std::string state = renderer().renderState().text();
    mesh->draw(mesh->dagPath());
    EXPECT_EQ(logCount("spray attribute: weights0 not found in mesh:|dropsShape"), 1) << logText();
    EXPECT_EQ(logCount("glGeometry() spray"), 1) << "the failure reaches the mesh draw";
    // A failed draw has to clean up like a good one: the state is back, the material is released
    // and no pixel was touched.
    EXPECT_EQ(renderer().renderState().text(), state);
    EXPECT_FALSE(spray->isInUse());
    EXPECT_EQ(pixel(32, 32), (std::array<int, 4>{0, 0, 0, 255}));
}

TEST_F(ParticleDraw, TheBlitterLeavesTheTargetStackAsItFoundIt)
{
    auto* glass = material<mivoBlitterObjectShaderNode>("glass");
    author(glass);
    mivoMeshNode* mesh = points("lens", "glass", {{0.0f, 0.0f, -0.5f}});
    auto* outer = new mivoTestRenderTargetNode("outer", &m_scene, 64);
    m_scene.add(outer);
    auto* inner = new mivoTestRenderTargetNode("inner", &m_scene, 64);
    m_scene.add(inner);
    mivoStatus status;
    renderer().setRenderTargets(status, mivoRenderTargetSet(&outer->holder(), nullptr, nullptr, 0));
    // Saves outer on the stack before inner becomes current, which leaves one known entry for the
    // draw to disturb.
    renderer().pushRenderTargets();
    renderer().setRenderTargets(status, mivoRenderTargetSet(&inner->holder(), nullptr, nullptr, 0));
    // Runs with inner already set, so the clear and the saved state belong to the target that is
    // drawn into.
    prepareFrame();
    const std::string state = renderer().renderState().text();
    mesh->draw(mesh->dagPath());
    EXPECT_EQ(logText().find("ERROR"), std::string::npos) << logText();
    EXPECT_EQ(renderer().renderTargets().targets[0], &inner->holder()) << "drawn into the current target";
    EXPECT_NE(pixel(32, 32), (std::array<int, 4>{0, 0, 0, 255})) << "the sphere is there";
    // One pop must bring back outer. A push left behind by the draw would surface here instead.
    renderer().popRenderTargets();
    EXPECT_EQ(renderer().renderTargets().targets[0], &outer->holder()) << "nothing left on the stack";
    renderer().setRenderTargets(status, mivoRenderTargetSet());
    EXPECT_EQ(renderer().renderState().text(), state);
}

TEST_F(ParticleDraw, SprayCloudAndGlassMatchTheirGoldenFrame)
{
    auto* spray = material<mivoParticleShaderNode>("spray");
    setColor(spray, "col", 0.9f, 0.95f, 1.0f);
    setColor(spray, "tcol", 0.2f, 0.4f, 0.6f);
    set(spray, "ps", 0.3f);
    set(spray, "urr", 1.0f);
    set(spray, "urs", 1.0f);
    author(spray);
    auto* clouds = material<mivoCloudShaderNode>("clouds");
    set(clouds, "ctex", 6.0f);
    set(clouds, "cc", 9.0f);
    set(clouds, "ps", 0.8f);
    author(clouds);
    auto* glass = material<mivoBlitterObjectShaderNode>("glass");
    setColor(glass, "col", 0.3f, 0.6f, 0.9f);
    set(glass, "ps", 0.6f);
    author(glass);
    mivoMeshNode* drops =
        points("drops", "spray",
               {{-0.7f, -0.6f, -0.6f}, {-0.5f, -0.4f, -0.5f}, {-0.8f, -0.3f, -0.4f}, {-0.6f, -0.75f, -0.3f}});
    mivoMeshNode* puffs = points("puffs", "clouds", {{-0.2f, 0.5f, -0.8f}, {0.3f, 0.55f, -0.7f}});
    mivoMeshNode* lens = points("lens", "glass", {{0.5f, -0.4f, -0.5f}});
    prepareFrame();
    // Drawn in a fixed order that differs from the order of creation; the particles blend, so the
    // golden frame belongs to this order.
    for (mivoMeshNode* mesh : {puffs, drops, lens})
        mesh->draw(mesh->dagPath());
    EXPECT_EQ(logText().find("ERROR"), std::string::npos) << logText();
    EXPECT_TRUE(mivoGoldenFrame::matches(mivoGoldenFrame::readBack(renderer(), kWidth, kHeight), "particleShaders"));
}

// With "sort" and "udf" off at a rebuild the first draw uploads the
// particles in stream order; switching either on for a later draw culls and
// measures them by their real positions (the culling reads the copies that
// first draw uploaded), and "sort" orders them far to near.
TEST_F(ParticleDraw, SortOrFadeSwitchedOnAfterARebuildReadTheRealPositions)
{
    // One switch to turn on for the second draw, and the particle indices in the order that draw
    // should use.
    struct Case
    {
        const char* input;
        std::vector<uint32_t> order;
    };
    for (const Case& c : {Case{"sort", {2, 1, 0}}, Case{"udf", {0, 1, 2}}})
    {
        SCOPED_TRACE(c.input);
        // Gives each case its own material, engine and mesh, so the second does not reuse data
        // built by the first.
        const std::string name = std::string("spray") + c.input;
        auto* spray = material<mivoParticleShaderNode>(name);
        set(spray, "sort", 0.0f);
        set(spray, "udf", 0.0f);
        author(spray);
        mivoMeshNode* node =
            points(name + "Drops", name, {{0.0f, 0.0f, -0.2f}, {0.1f, 0.0f, -0.5f}, {0.2f, 0.0f, -0.8f}});
        prepareFrame();
        node->draw(node->dagPath());
        mivoStatus status;
        mivoMesh* mesh = nullptr;
        node->findAttribute("o").getMesh(status, mesh);
        // The lists are looked at after the first draw; each level is checked before it is
        // indexed, and a failure ends the test.
        ASSERT_FALSE(mesh->shaderDataLists().empty());
        ASSERT_FALSE(mesh->shaderDataLists()[0].empty());
        ASSERT_FALSE(mesh->shaderDataLists()[0][0].shaderData.empty());
        auto* data = dynamic_cast<mivoParticleShaderData*>(mesh->shaderDataLists()[0][0].shaderData[0]);
        ASSERT_NE(data, nullptr);

        set(spray, c.input, 1.0f);
        node->draw(node->dagPath());
        // The same pointer shows that the second draw did not rebuild the data, so the positions
        // had to come from what the first draw kept.
        EXPECT_EQ(mesh->shaderDataLists()[0][0].shaderData[0], data) << "drawn from the same data";
        EXPECT_EQ(data->order(), c.order);
        // Depths stay in stream order even when the drawing order is reversed: z = -0.2, -0.5 and
        // -0.8 give 0.2, 0.5 and 0.8 in both cases. The match is exact, as the identity view only
        // flips the sign.
        EXPECT_EQ(data->depths(), (std::vector<float>{0.2f, 0.5f, 0.8f}));
        EXPECT_EQ(logText().find("ERROR"), std::string::npos) << logText();
    }
}
} // namespace
