/*
 * Draws small meshes through a test surface shader and checks the calls the material recorded, the
 * pixels read back and the log. A test usually authors the shader files first, since a draw needs
 * the description on disk, then builds a mesh that joins the material's shading engine and draws
 * it. Each pass of the colour shader should show up as bind, geometry and unbind. Further fixtures
 * reuse this set-up with a render layer that swaps the engine, and with a depth-only view that
 * draws into a float target.
 */
#include "app/mivoWindow.h"
#include "graph/mivoMesh.h"
#include "graph/mivoMeshNode.h"
#include "graph/mivoNodeContainer.h"
#include "graph/mivoObjectSetNode.h"
#include "graph/mivoRenderLayerNode.h"
#include "graph/mivoTransformNode.h"
#include "graph/mivoView.h"
#include "render/mivoRenderTargetSet.h"
#include "render/mivoShader.h"
#include "render/mivoTextureHolder.h"
#include "tests/support/mivoCaseName.h"
#include "tests/support/mivoGLDrawing.h"
#include "tests/support/mivoGoldenFrame.h"
#include "tests/support/mivoMaterialDrawFixture.h"
#include "tests/support/mivoTestMaterialNode.h"
#include "tests/support/mivoTestMeshes.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// A square from (-0.5, -0.5) to (0.5, 0.5) at the depth z, facing +z.
std::vector<mivoTestMeshes::Vertex> square(float z)
{
    // Two triangles sharing the diagonal from lower left to upper right, both anticlockwise seen
    // from +z. With identity matrices x = -0.5 lands at (-0.5 + 1) / 2 * 64 = 16 and x = 0.5 at
    // 48, so pixel (32, 32) is inside the square and (2, 2) is outside.
    return {{{-0.5f, -0.5f, z}}, {{0.5f, -0.5f, z}}, {{0.5f, 0.5f, z}},
            {{-0.5f, -0.5f, z}}, {{0.5f, 0.5f, z}},  {{-0.5f, 0.5f, z}}};
}

// A mesh in a shading group whose material is the test surface shader,
// drawn with identity matrices into the 64 x 64 window.
class SurfaceShaderDraw : public mivoMaterialDrawFixture
{
protected:
    // The order matters: addMesh hangs its transforms under the world made here and joins the
    // engine that the material call fills in.
    void SetUp() override
    {
        mivoMaterialDrawFixture::SetUp();
        addWorld();
        m_shader = material<mivoTestMaterialNode>("stone", "stoneSG", m_engine);
        setColor(0.0f, 1.0f, 0.0f);
    }

    void setColor(float red, float green, float blue) { setColor(m_shader, red, green, blue); }

    // Takes the material as an argument so that the layer test can colour its extra materials as
    // well. The colour is written channel by channel to the three children of "col".
    static void setColor(mivoTestMaterialNode* material, float red, float green, float blue)
    {
        const mivoAttributeHandle color = material->findAttribute("col");
        const float values[] = {red, green, blue};
        mivoStatus status;
        for (int i = 0; i < 3; ++i)
            color.child(i).setFloat(status, values[i]);
    }

    // Builds the vertices into the mesh behind the node's "o" output and makes it a member of the
    // fixture's engine. The caller may pass an empty list, as the empty mesh test does.
    mivoMeshNode* addMesh(const std::vector<mivoTestMeshes::Vertex>& vertices)
    {
        mivoTransformNode* place = add<mivoTransformNode>("square" + std::to_string(m_lastId), m_world);
        mivoMeshNode* node = add<mivoMeshNode>("squareShape" + std::to_string(m_lastId), place);
        mivoStatus status;
        mivoMesh* mesh = nullptr;
        node->findAttribute("o").getMesh(status, mesh);
        mivoTestMeshes::build(*mesh, vertices, false);
        // Each mesh takes the next member index, 0 for the first and 1 for the second, so two
        // meshes in one test do not share an engine element.
        joinEngine(node, mesh, m_engine, m_members++);
        return node;
    }

    // Sets a known render state and draws without clearing, so successive draws add to the same
    // target. Tests that compare the state around a draw have to call the mesh directly, because
    // this helper changes it.
    void draw(mivoMeshNode* mesh)
    {
        mivoGLDrawing::plainState(renderer(), kWidth, kHeight);
        renderer().setDepthFunction(515);
        renderer().applyRenderState();
        mesh->draw(mesh->dagPath());
    }

    mivoTestMaterialNode* m_shader = nullptr;
    mivoShadingEngineNode* m_engine = nullptr;
    int32_t m_members = 0;
};

TEST_F(SurfaceShaderDraw, EachPassIsBoundDrawnAndUnboundWithTheStateRestored)
{
    ASSERT_TRUE(m_shader->authorShaders(""));
    mivoMeshNode* mesh = addMesh(square(0.0f));
    renderer().clear(3);
    mivoGLDrawing::plainState(renderer(), kWidth, kHeight);
    // The snapshot is taken after the plain state is set and right before the mesh draws; going
    // through draw() would change the depth function in between and spoil the comparison.
    const std::string before = renderer().renderState().text();
    mesh->draw(mesh->dagPath());

    EXPECT_EQ(m_shader->calls, (std::vector<std::string>{"bind 0", "geometry 0", "unbind 0"}));
    EXPECT_EQ(m_shader->boundStreams, (std::vector<std::string>{"position", "normal"}));
    EXPECT_FALSE(m_shader->isInUse());
    EXPECT_EQ(renderer().renderState().text(), before) << "every change the draw made is undone";
    // Lit face-on: the green channel carries ambient and diffuse light.
    const std::array<int, 4> centre = pixel(32, 32);
    EXPECT_EQ(centre[0], 0);
    // A lower bound instead of an exact value: the test wants proof of lighting, while the golden
    // frame test compares the picture itself.
    EXPECT_GT(centre[1], 100);
    EXPECT_EQ(pixel(2, 2), (std::array<int, 4>{0, 0, 0, 255})) << "outside the square";
    EXPECT_EQ(logText().find("ERROR"), std::string::npos) << logText();
}

TEST_F(SurfaceShaderDraw, TheFresnelRampReachesTheProgramAsATexture)
{
    mivoStatus status;
    m_shader->findAttribute("frcf").setInt(status, 19);
    ASSERT_TRUE(m_shader->authorShaders("", mivoTestMaterialNode::testTemplate("testFresnel.cg")));
    mivoMeshNode* mesh = addMesh(square(0.0f));
    draw(mesh);
    EXPECT_EQ(m_shader->calls, (std::vector<std::string>{"bind 0", "geometry 0", "unbind 0"}));
    // An assertion that stops the test, because the next line reads through the pointer.
    ASSERT_NE(m_shader->fresnelTexture(), nullptr) << "the bound sampler built the ramp";
    EXPECT_EQ(m_shader->fresnelTexture()->width(), 512);
    EXPECT_EQ(logText().find("ERROR"), std::string::npos) << logText();
}

TEST_F(SurfaceShaderDraw, EveryPassOfTheColourShaderDraws)
{
    ASSERT_TRUE(m_shader->authorShaders(""));
    // The description of the node's colour shader, doubled to two passes.
    std::string description;
    {
        std::ifstream in("mivo/shaders/stone_sp.shd");
        std::ostringstream text;
        text << in.rdbuf();
        description = text.str();
    }
    // The first line of a description holds the number of passes and the rest describes them.
    // Dropping that line and writing "2" before two copies of the rest gives a valid description
    // of two equal passes.
    const std::string body = description.substr(description.find('\n') + 1);
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the draw reads it.
    std::ofstream("mivo/shaders/stone_sp.shd") << "2\n" << body << body;
    mivoMeshNode* mesh = addMesh(square(0.0f));
    draw(mesh);
    EXPECT_EQ(m_shader->colorShader()->passCount(), 2);
    EXPECT_EQ(m_shader->calls,
              (std::vector<std::string>{"bind 0", "geometry 0", "unbind 0", "bind 1", "geometry 1", "unbind 1"}));
}

TEST_F(SurfaceShaderDraw, ANestedDrawWithTheSameShaderIsRefused)
{
    ASSERT_TRUE(m_shader->authorShaders(""));
    mivoMeshNode* outer = addMesh(square(0.0f));
    mivoMeshNode* inner = addMesh(square(0.5f));
    // The hook runs during the outer draw's geometry step, when the shader is bound and in use,
    // which is the moment a second draw with it must be turned away.
    m_shader->onGeometry = [&]
    {
        m_shader->onGeometry = nullptr;
        inner->draw(inner->dagPath());
    };
    draw(outer);
    EXPECT_EQ(logCount("nested use of shader - use different shader! mesh: " + inner->name()), 1) << logText();
    // Only the outer draw's calls are there: the refused one stopped before binding, and the outer
    // pass still reached its unbind.
    EXPECT_EQ(m_shader->calls, (std::vector<std::string>{"bind 0", "geometry 0", "unbind 0"}));
    EXPECT_FALSE(m_shader->isInUse());
    // Afterwards the shader draws again.
    m_shader->calls.clear();
    draw(inner);
    EXPECT_EQ(m_shader->calls.size(), 3u);
}

// No shaders are authored here, so the draw finds no description. The colour shader object exists
// all the same, with zero passes, and the mesh is skipped after one message.
TEST_F(SurfaceShaderDraw, AMissingDescriptionIsNamedAndDrawsNothing)
{
    mivoMeshNode* mesh = addMesh(square(0.0f));
    draw(mesh);
    EXPECT_EQ(logCount("shader description not found: ./mivo//shaders/stone_sp.shd"), 1) << logText();
    EXPECT_TRUE(m_shader->calls.empty());
    EXPECT_EQ(m_shader->colorShader()->passCount(), 0);
}

// The mesh is in the green stone's engine through its "iog[0]"; its
// "iog[0].og[0]" feeds the red glow's engine. An "oajs" element whose plug
// comes from a plug of the mesh that feeds the engine in use replaces that
// engine with its value's first destination; the elements are taken in
// order, each against the engine the ones before chose.
struct LayerElement
{
    const char* plug;                // of the mesh; "world" for a plug of another node
    std::vector<const char*> values; // the engines the value feeds, in order
};

struct LayerCase
{
    const char* what;
    // Whether the layer becomes the current one. Its elements are connected in either case, so the
    // first case shows that a layer which is not current has no effect.
    bool layer;
    std::vector<LayerElement> elements;
    // The single material expected to draw, by its key in the test's maps; the other two must stay
    // untouched.
    const char* drawn;
};

// GoogleTest finds this function by its name and prints the case with it instead of dumping the
// bytes of the struct.
void PrintTo(const LayerCase& c, std::ostream* out)
{
    *out << c.what;
}

// The two cases with both elements show why order counts. With "iog[0]" first, stone becomes glow,
// and "iog[0].og[0]", which feeds glow, then turns it into ink. The other way round,
// "iog[0].og[0]" is compared while stone is still in use and does not match, so only the step to
// glow remains.
const LayerCase kLayerCases[] = {
    {"no current render layer", false, {{"iog[0]", {"glow"}}}, "stone"},
    {"a layer without elements", true, {}, "stone"},
    {"the mesh's plug into its engine", true, {{"iog[0]", {"glow"}}}, "glow"},
    {"another node's plug into the engine", true, {{"world", {"glow"}}}, "stone"},
    {"the mesh's plug into another engine", true, {{"iog[0].og[0]", {"ink"}}}, "stone"},
    {"a later element overrides again", true, {{"iog[0]", {"glow"}}, {"iog[0].og[0]", {"ink"}}}, "ink"},
    {"an element before its engine is chosen", true, {{"iog[0].og[0]", {"ink"}}, {"iog[0]", {"glow"}}}, "glow"},
    {"the value's first destination", true, {{"iog[0]", {"glow", "ink"}}}, "glow"},
    {"an element without a value", true, {{"iog[0]", {}}}, "stone"},
};

class RenderLayerDraw : public SurfaceShaderDraw, public ::testing::WithParamInterface<LayerCase>
{
};

TEST_P(RenderLayerDraw, TheCurrentRenderLayerOverridesTheShadingEngine)
{
    const LayerCase& c = GetParam();
    std::map<std::string, mivoTestMaterialNode*> materials = {{"stone", m_shader}};
    std::map<std::string, mivoShadingEngineNode*> engines = {{"stone", m_engine}};
    // The call fills in the engine as well: engines[name] creates an empty entry whose pointer it
    // sets.
    for (const char* name : {"glow", "ink"})
        materials[name] = material<mivoTestMaterialNode>(name, std::string(name) + "SG", engines[name]);
    setColor(materials["glow"], 1.0f, 0.0f, 0.0f);
    setColor(materials["ink"], 0.0f, 0.0f, 1.0f);
    for (const auto& [name, shader] : materials)
        ASSERT_TRUE(shader->authorShaders("")) << name;
    mivoMeshNode* mesh = addMesh(square(0.0f));
    mivoStatus status;
    mesh->findAttribute("iog[0].og[0]").connect(status, engines["glow"]->findAttribute("dsm[0]"));
    // Gives the "world" case a plug that does feed the engine in use but belongs to another node.
    // Index 50 keeps it clear of the mesh's own membership.
    m_world->findAttribute("iog[0]").connect(status, m_engine->findAttribute("dsm[50]"));
    ASSERT_TRUE(status.ok());

    auto* layer = adopt(new mivoRenderLayerNode("glowLayer", &m_scene));
    // A running index gives each value its own engine element, apart from 0 and 50 used above: for
    // the values glow and ink, glow gets dsm[10] and ink dsm[11].
    int32_t member = 10;
    for (size_t e = 0; e < c.elements.size(); ++e)
    {
        const LayerElement& element = c.elements[e];
        const std::string at = "oajs[" + std::to_string(e) + "].";
        // Comparing with a std::string compares the text; two bare character pointers would
        // compare addresses.
        const mivoAttributeHandle plug =
            element.plug == std::string("world") ? m_world->findAttribute("iog[0]") : mesh->findAttribute(element.plug);
        plug.connect(status, layer->findAttribute(at + "opg"));
        // Connected in the order listed, which is what makes the first name the value's first
        // destination.
        for (const char* value : element.values)
            layer->findAttribute(at + "ovl")
                .connect(status, engines[value]->findAttribute("dsm[" + std::to_string(member++) + "]"));
        ASSERT_TRUE(status.ok()) << at;
    }
    if (c.layer)
        m_scene.setRenderLayerHandle(layer->findAttribute("rlid"));

    renderer().clear(3);
    draw(mesh);
    const std::array<int, 4> centre = pixel(32, 32);
    // Each material is coloured in one channel only, so the centre pixel tells which of them drew.
    const std::map<std::string, int> channel = {{"glow", 0}, {"stone", 1}, {"ink", 2}};
    for (const auto& [name, shader] : materials)
    {
        SCOPED_TRACE(name);
        const bool drawn = name == c.drawn;
        EXPECT_EQ(shader->calls.size(), drawn ? 3u : 0u);
        const int value = centre[static_cast<size_t>(channel.at(name))];
        EXPECT_EQ(value > 100, drawn) << value;
        // The check above would let a faint trace of an undrawn material pass, 50 for example;
        // this one demands exactly 0.
        EXPECT_TRUE(drawn || value == 0) << value;
    }
    EXPECT_EQ(logText().find("ERROR"), std::string::npos) << logText();
}

// GoogleTest accepts only letters, digits and underscores in these names and wants them unique, so
// the descriptions are converted and no two of them may come out the same.
INSTANTIATE_TEST_SUITE_P(Layers, RenderLayerDraw, ::testing::ValuesIn(kLayerCases),
                         [](const ::testing::TestParamInfo<LayerCase>& info) { return mivoCaseName(info.param.what); });

// A light's shadow pass: the current view renders depth only, and each mesh
// is drawn with its material's depth shader into a float target.
class SurfaceShaderDepthDraw : public SurfaceShaderDraw
{
protected:
    void SetUp() override
    {
        SurfaceShaderDraw::SetUp();
        m_view = std::make_unique<mivoView>(m_shader);
        m_view->setDepthOnly(true);
        m_app.window()->setCurrentView(m_view.get());
        mivoStatus status;
        // A float target keeps the negative depths and the -1 of the clear, which a normalised
        // format would clamp to 0.
        m_target.createRenderTarget(status, kWidth, kHeight, UNCOMPRESSED_FLOAT32, 4, "/generatedTextures/depth",
                                    false);
        ASSERT_TRUE(status.ok());
        renderer().setRenderTargets(status, mivoRenderTargetSet(&m_target, nullptr, nullptr, 0));
        ASSERT_TRUE(status.ok());
        // -1 marks a pixel nothing was drawn to; it differs from the depths the squares here are
        // drawn at: -0.25, 0 and 0.5.
        renderer().setClearColor(-1.0f, -1.0f, -1.0f, -1.0f);
        renderer().clear(3);
    }

    // Undoes the set-up backwards: the target is taken off the renderer before it is released, and
    // the base fixture goes last.
    void TearDown() override
    {
        mivoStatus status;
        renderer().setRenderTargets(status, mivoRenderTargetSet());
        m_target.releaseRenderTarget();
        SurfaceShaderDraw::TearDown();
    }

    // Reads a single pixel as four floats; the tests look for the depth in the first.
    std::array<float, 4> depthAt(int x, int y)
    {
        std::array<float, 4> value{};
        mivoStatus status;
        renderer().readPixels(status, x, y, 1, 1, value.data(), sizeof value, false);
        EXPECT_TRUE(status.ok());
        return value;
    }

    // The window is handed a bare pointer to this view; the fixture keeps the ownership.
    std::unique_ptr<mivoView> m_view;
    mivoTextureHolder m_target;
};

TEST_F(SurfaceShaderDepthDraw, TheDepthShaderWritesTheLinearDepth)
{
    ASSERT_TRUE(m_shader->authorShaders(""));
    // Two squares side by side at different depths.
    std::vector<mivoTestMeshes::Vertex> left = square(-0.25f), right = square(0.5f);
    // The shifts put the squares at x from -1 to 0 and from 0 to 1, which is columns 0 to 31 and
    // 32 to 63. Columns 16 and 48 are therefore their middles, and row 60 lies beyond both, as
    // they end at row 47.
    for (auto& v : left)
        v.position[0] -= 0.5f;
    for (auto& v : right)
        v.position[0] += 0.5f;
    mivoMeshNode* near = addMesh(left);
    mivoMeshNode* far = addMesh(right);
    draw(near);
    draw(far);
    EXPECT_TRUE(m_shader->calls.empty()) << "no colour pass in a depth-only view";
    EXPECT_FLOAT_EQ(depthAt(16, 32)[0], -0.25f);
    EXPECT_FLOAT_EQ(depthAt(48, 32)[0], 0.5f);
    EXPECT_FLOAT_EQ(depthAt(32, 60)[0], -1.0f) << "nothing drawn outside";
    EXPECT_EQ(renderer().renderState().renderingMask[0], 31);
    EXPECT_EQ(logText().find("ERROR"), std::string::npos) << logText();
}

// A mesh grown with no points is legal: it casts no shadow and says nothing,
// frame after frame, drawn or asked for its depth alone. Its depth shader is
// not bound, so the render state stays as it was (a depth draw culls back
// faces and writes every channel).
TEST_F(SurfaceShaderDepthDraw, AnEmptyMeshCastsNoShadowBindsNothingAndSaysNothing)
{
    ASSERT_TRUE(m_shader->authorShaders(""));
    mivoMeshNode* node = addMesh({});
    mivoStatus status;
    mivoMesh* mesh = nullptr;
    node->findAttribute("o").getMesh(status, mesh);
    // Drops whatever loading and authoring logged, so the final check sees only the messages of
    // the draws.
    clearLog();
    for (int frame = 0; frame < 2; ++frame)
    {
        // Both values are the opposite of what a depth draw sets, so a shader bound by mistake
        // would show up as a change. They are set again in each round, which keeps the second from
        // depending on the first.
        renderer().setCullFace(false);
        renderer().setRenderingMask(mivoRenderState::kMaskDepth, 0);
        draw(node);
        EXPECT_TRUE(mesh->renderDepthOnly(node->dagPath(), m_shader).ok());
        EXPECT_FALSE(renderer().renderState().cullFace);
        EXPECT_EQ(renderer().renderState().renderingMask[0], mivoRenderState::kMaskDepth);
    }
    EXPECT_EQ(logLinesWithoutLocalReads(), std::vector<std::string>());
    EXPECT_FLOAT_EQ(depthAt(32, 32)[0], -1.0f) << "nothing drawn";
}

TEST_F(SurfaceShaderDepthDraw, AMeshWithoutPositionsCannotCastAShadow)
{
    ASSERT_TRUE(m_shader->authorShaders(""));
    mivoMeshNode* node = addMesh(square(0.0f));
    mivoStatus status;
    mivoMesh* mesh = nullptr;
    node->findAttribute("o").getMesh(status, mesh);
    mivoVertexStream* position = mivoMeshNode::findVertexStream(mesh->vertexStreams(), "position");
    // The list holds bare pointers, so erasing the entry frees nothing. The stream is taken out
    // first and deleted afterwards, so the mesh never holds a pointer to freed memory.
    std::erase(mesh->vertexStreams(), position);
    delete position;
    draw(node);
    EXPECT_EQ(logCount("stone failed to find position attribute for depth shader in mesh: |" + node->name()), 1)
        << logText();
    // The failure is reported twice, once with its cause and once by the call that gave up, each a
    // single time for one draw.
    EXPECT_EQ(logCount("renderDepthOnly() stone"), 1);
}
} // namespace

namespace
{
TEST_F(SurfaceShaderDraw, TheLitSquareMatchesItsGoldenFrame)
{
    ASSERT_TRUE(m_shader->authorShaders(""));
    setColor(0.9f, 0.6f, 0.2f);
    std::vector<mivoTestMeshes::Vertex> tilted = square(0.0f);
    // Tilts the square about the y axis, with z running from -0.2 at the left edge to 0.2 at the
    // right, so it no longer faces the viewer squarely.
    for (auto& v : tilted)
        v.position[2] = 0.4f * v.position[0];
    mivoMeshNode* mesh = addMesh(tilted);
    renderer().clear(3);
    draw(mesh);
    const mivoGoldenFrame::Frame frame = mivoGoldenFrame::readBack(renderer(), kWidth, kHeight);
    EXPECT_TRUE(mivoGoldenFrame::matches(frame, "litSquare"));

    // A frame off by more than the tolerance fails and leaves both pictures.
    mivoGoldenFrame::Frame changed = frame;
    // Flips the top bit of the first byte of ten pixels in row 32, a change of 128 each. The first
    // is at 4 * (32 * 64 + 10) = 8232, with four bytes to a pixel, and the count of ten is what
    // the message must report below.
    for (int x = 10; x < 20; ++x)
        changed.rgba[4 * (32 * kWidth + x)] ^= 0x80;
    // With the variable set, the altered frame is not passed to the comparison at all, so it
    // cannot take the place of the real picture.
    if (std::getenv("MIVO_UPDATE_GOLDENS") == nullptr)
    {
        const ::testing::AssertionResult result = mivoGoldenFrame::matches(changed, "litSquare");
        EXPECT_FALSE(result);
        EXPECT_NE(std::string(result.message()).find("10 pixels differ"), std::string::npos) << result.message();
        EXPECT_TRUE(std::filesystem::exists(std::string(MIVO_GOLDEN_FAILURE_DIR) + "/litSquare.actual.png"));
        EXPECT_TRUE(std::filesystem::exists(std::string(MIVO_GOLDEN_FAILURE_DIR) + "/litSquare.difference.png"));
        // This mismatch is wanted, so its pictures are removed again, together with the whole
        // directory that holds them.
        std::filesystem::remove_all(MIVO_GOLDEN_FAILURE_DIR);
    }
}
} // namespace
