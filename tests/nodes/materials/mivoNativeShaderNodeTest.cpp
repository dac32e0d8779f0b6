#include "nodes/materials/mivoNativeShaderNode.h"

#include "app/mivoWindow.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoDirtyPropagation.h"
#include "graph/mivoMesh.h"
#include "graph/mivoMeshNode.h"
#include "graph/mivoNodeContainer.h"
#include "graph/mivoObjectSetNode.h"
#include "graph/mivoShaderAuthor.h"
#include "graph/mivoTransformNode.h"
#include "graph/mivoTypeAttributes.h"
#include "graph/mivoView.h"
#include "render/mivoIndexStream.h"
#include "render/mivoRenderTargetSet.h"
#include "render/mivoShader.h"
#include "render/mivoShadingProgramContainer.h"
#include "render/mivoStorageKind.h"
#include "render/mivoTexture.h"
#include "render/mivoTextureHolder.h"
#include "render/mivoTexturePool.h"
#include "render/mivoVertexStream.h"
#include "tests/support/mivoGLDrawing.h"
#include "tests/support/mivoMaterialDrawFixture.h"
#include "tests/support/mivoTestMaterialNode.h"
#include "tests/support/mivoTestMeshes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using Vertices = std::vector<mivoTestMeshes::Vertex>;

// A square from (x0, y0) to (x1, y1) at depth 0, facing +z (toward the
// viewer of identity matrices) or, reversed, away from it.
Vertices facingQuad(float x0, float y0, float x1, float y1, bool towardViewer = true)
{
    Vertices v = {{{x0, y0, 0}}, {{x1, y0, 0}}, {{x1, y1, 0}}, {{x0, y0, 0}}, {{x1, y1, 0}}, {{x0, y1, 0}}};
    if (!towardViewer)
        std::reverse(v.begin(), v.end());
    return v;
}

// A texture for the code generators: "os" is a lookup of its holder at the
// first texture coordinate. The holder has no texture: authoring needs none.
class GeneratorTextureNode : public mivoDependencyNode
{
public:
    static constexpr int32_t kTypeId = 0x9F0360;

    GeneratorTextureNode(const std::string& name, mivoNodeContainer* container) : mivoDependencyNode(name, container)
    {
        registerNodeType<GeneratorTextureNode>();
    }
    ~GeneratorTextureNode() override { unregisterNodeType<GeneratorTextureNode>(); }

    void initializeAttributes() override
    {
        mivoTypeAttributes attributes;
        mivoAttributeBlueprint* output = createCompoundBlueprint("os");
        for (const char* channel : {"osr", "osg", "osb", "osa"})
            attributes.addChild(output, createFloatBlueprint(channel, 1.0f));
        s_output = attributes.add(output, mivoTypeAttributes::kOutput);
        attributes.add(createFloatBlueprint("ts", 2.0f));
        attributes.add(createFloatBlueprint("tt", 3.0f));
    }
    void releaseAttributes() override {}
    void compute(mivoStatus& status, mivoAttributeHandle plug) override { mivoDependencyNode::compute(status, plug); }
    mivoTextureHolder* textureForAttribute(const std::string& name) override
    {
        return name == "os" ? &m_holder : nullptr;
    }
    void generateOutputCode(mivoStatus& status, mivoAttributeHandle plug, mivoShadingProgramContainer* program,
                            uint8_t inlineFlag) override
    {
        if (plug.blueprint() != s_output || !program)
            return mivoDependencyNode::generateOutputCode(status, plug, program, inlineFlag);
        const std::string sampler = program->attributeParameterName(plug.attribute());
        program->generateVertexCode("texCoord0");
        const std::string value = program->newTemporary("float4");
        program->codeStream() << value << "=tex2D(" << sampler << ",texCoord0);\n";
        plug.assignExpression(status, value, program);
        status.set(mivoStatus::kSuccess);
    }

    static inline mivoAttributeBlueprint* s_output = nullptr;

private:
    mivoTextureHolder m_holder;
};

// Meshes in a shading group drawn by a native shader with identity matrices
// into the 64 x 64 window; the shader's programs are authored into "mivo/"
// from the engine's templates, the front-face shader's too.
class NativeShaderDraw : public mivoMaterialDrawFixture
{
protected:
    void SetUp() override
    {
        mivoMaterialDrawFixture::SetUp();
        m_app.pipeline()->setCurrentScene(&m_scene);
        ASSERT_TRUE(authorFrontFaceShader(9290));
        addWorld();
        m_shader = material<mivoNativeShaderNode>("stone", "stoneSG", m_engine);
        setFloat3("col", 0.0f, 1.0f, 0.0f);
    }

    void TearDown() override
    {
        m_app.pipeline()->setCurrentScene(nullptr);
        mivoMaterialDrawFixture::TearDown();
    }

    void setInt(const std::string& name, int32_t value)
    {
        mivoStatus status;
        m_shader->findAttribute(name).setInt(status, value);
        m_shader->findAttribute(name).propagateDirty();
    }

    void setFloat3(const std::string& name, float x, float y, float z)
    {
        const mivoAttributeHandle compound = m_shader->findAttribute(name);
        const float values[] = {x, y, z};
        mivoStatus status;
        for (int i = 0; i < 3; ++i)
            compound.child(i).setFloat(status, values[i]);
    }

    // Authors the node's colour and depth shaders; the files made.
    // Programs that differ need numbers apart (`firstNumber`): the renderer
    // keeps a compiled program by its number.
    std::map<std::string, std::string> authorShaders(const std::string& colorTemplate = "native.cg",
                                                     int32_t firstNumber = 9300)
    {
        mivoShaderAuthor author(firstNumber);
        std::string error;
        const std::string color = colorTemplate == "native.cg" ? mivoTestMaterialNode::engineTemplate(colorTemplate)
                                                               : mivoTestMaterialNode::testTemplate(colorTemplate);
        EXPECT_TRUE(author.author(m_shader, "", "sp", color, error).ok()) << error;
        EXPECT_TRUE(
            author.author(m_shader, "", "dsp", mivoTestMaterialNode::engineTemplate("depthShader.cg"), error).ok())
            << error;
        EXPECT_TRUE(author.writeFiles("mivo"));
        return author.files();
    }

    mivoMeshNode* addMesh(const Vertices& vertices)
    {
        mivoTransformNode* place = add<mivoTransformNode>("square" + std::to_string(m_lastId), m_world);
        mivoMeshNode* node = add<mivoMeshNode>("squareShape" + std::to_string(m_lastId), place);
        mivoStatus status;
        mivoMesh* mesh = nullptr;
        node->findAttribute("o").getMesh(status, mesh);
        mivoTestMeshes::build(*mesh, vertices, false);
        joinEngine(node, mesh, m_engine, m_members++);
        return node;
    }

    static mivoMesh* meshOf(mivoMeshNode* node)
    {
        mivoStatus status;
        mivoMesh* mesh = nullptr;
        node->findAttribute("o").getMesh(status, mesh);
        return mesh;
    }

    // Render targets of the translucency texture's size and format, taken
    // from the pool until it lends `wanted` (the last one taken), or eight.
    std::vector<std::unique_ptr<mivoTextureHolder>> takeUntilLent(const mivoTexture* wanted)
    {
        const mivoTextureHolder* translucency = mivoNativeShaderNode::translucencyTexture();
        std::vector<std::unique_ptr<mivoTextureHolder>> taken;
        mivoStatus status;
        while (taken.size() < 8 && (taken.empty() || taken.back()->texture() != wanted))
        {
            taken.push_back(std::make_unique<mivoTextureHolder>());
            taken.back()->createRenderTarget(status, translucency->width(), translucency->height(),
                                             static_cast<mivoTextureFormat>(translucency->textureFormat()),
                                             translucency->textureComponents(), "swap", false);
        }
        return taken;
    }

    void plainState()
    {
        mivoGLDrawing::plainState(renderer(), kWidth, kHeight);
        renderer().setDepthFunction(515);
        renderer().setClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        renderer().applyRenderState();
        renderer().clear(3);
    }

    mivoNativeShaderNode* m_shader = nullptr;
    mivoShadingEngineNode* m_engine = nullptr;
    int32_t m_members = 0;
};

// Each drawing setting changes its part of the render state for the draw,
// and glUnbind gives every part back, the depth function included.
TEST_F(NativeShaderDraw, DrawingSettingsSetTheRenderStateAndUnbindRestoresIt)
{
    authorShaders();
    mivoMeshNode* node = addMesh(facingQuad(-0.5f, -0.5f, 0.5f, 0.5f));
    mivoMesh* mesh = meshOf(node);
    const struct
    {
        int32_t dsd, td, wd, utransp;
        bool cull;
        int32_t depthFunction, mask, source, destination;
    } kCases[] = {
        {0, 1, 1, 0, true, 515, 31, -1, -1},   {1, 1, 1, 0, false, 515, 31, -1, -1},
        {0, 0, 1, 0, true, -1, 31, -1, -1},    {0, 1, 0, 0, true, 515, 30, -1, -1},
        {0, 1, 1, 1, true, 515, 31, 770, 771}, {1, 0, 0, 1, false, -1, 30, 770, 771},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE("dsd " + std::to_string(c.dsd) + " td " + std::to_string(c.td) + " wd " + std::to_string(c.wd) +
                     " utransp " + std::to_string(c.utransp));
        setInt("dsd", c.dsd);
        setInt("td", c.td);
        setInt("wd", c.wd);
        setInt("utransp", c.utransp);
        plainState();
        const std::string before = renderer().renderState().text();
        ASSERT_TRUE(m_shader->glBind(node->dagPath(), 0).ok());
        ASSERT_TRUE(
            m_shader
                ->glGeometry(node->dagPath(), 0, nullptr, mesh->vertexStreams(), mesh->firstIndexStreamSet().front())
                .ok())
            << logText();
        const mivoRenderState& during = renderer().renderState();
        EXPECT_EQ(during.cullFace, c.cull);
        EXPECT_EQ(during.depthFunction, c.depthFunction);
        EXPECT_EQ(during.renderingMask[0], c.mask);
        EXPECT_EQ(during.srcBlendFactor, c.source);
        EXPECT_EQ(during.destBlendFactor, c.destination);
        EXPECT_TRUE(
            m_shader->glUnbind(node->dagPath(), 0, mesh->vertexStreams(), mesh->firstIndexStreamSet().front()).ok());
        EXPECT_EQ(renderer().renderState().text(), before);
        // Lit face-on in green by the key light of a material without lights.
        const std::array<int, 4> centre = pixel(32, 32);
        EXPECT_EQ(centre[0], 0);
        EXPECT_GT(centre[1], 100);
        EXPECT_EQ(pixel(2, 2), (std::array<int, 4>{0, 0, 0, 255}));
    }
    EXPECT_EQ(logText().find("ERROR"), std::string::npos) << logText();
}

// A vertex input without a stream of its name fails the draw with the
// error naming both; the draw's glUnbind still gives the state back.
TEST_F(NativeShaderDraw, AMissingStreamFailsTheDrawAndTheStateIsRestored)
{
    authorShaders();
    setInt("wd", 0);
    mivoMeshNode* node = addMesh(facingQuad(-0.5f, -0.5f, 0.5f, 0.5f));
    std::vector<mivoVertexStream*>& streams = meshOf(node)->vertexStreams();
    const auto normal = std::find_if(streams.begin(), streams.end(),
                                     [](const mivoVertexStream* stream) { return stream->name() == "normal"; });
    ASSERT_NE(normal, streams.end());
    delete *normal;
    streams.erase(normal);
    plainState();
    const std::string before = renderer().renderState().text();
    node->draw(node->dagPath());
    EXPECT_EQ(logCount("stone attribute: normal not found in mesh:|" + node->name()), 1) << logText();
    EXPECT_EQ(logCount("glGeometry() stone"), 1) << logText();
    EXPECT_EQ(renderer().renderState().text(), before);
    EXPECT_EQ(pixel(32, 32), (std::array<int, 4>{0, 0, 0, 255})) << "nothing drawn";
}

// A per-instance stream is bound at each instance's element: the mesh is
// drawn once per instance, moved by it.
TEST_F(NativeShaderDraw, InstancedStreamsDrawOncePerInstance)
{
    authorShaders("testInstanced.cg");
    mivoMeshNode* node = addMesh(facingQuad(-0.2f, -0.2f, 0.2f, 0.2f));
    mivoMesh* mesh = meshOf(node);
    // Every instance consumes one element per vertex of the mesh.
    auto* offsets = new mivoVertexStream("instanceOffset", eMivoStorageOwned, 0);
    float* data = offsets->lock(12, true);
    for (int i = 0; i < 12; ++i)
    {
        data[4 * i] = i < 6 ? -0.5f : 0.5f;
        data[4 * i + 1] = data[4 * i + 2] = data[4 * i + 3] = 0.0f;
    }
    offsets->unlock();
    offsets->setInstancing(2, 6);
    mesh->vertexStreams().push_back(offsets);
    mesh->firstIndexStreamSet().front()->setInstancedRange(0, 6, mivoIndexStream::kTriangles, 2, 0);
    plainState();
    node->draw(node->dagPath());
    EXPECT_EQ(pixel(16, 32), (std::array<int, 4>{0, 255, 0, 255})) << "the first instance, moved left";
    EXPECT_EQ(pixel(48, 32), (std::array<int, 4>{0, 255, 0, 255})) << "the second, moved right";
    EXPECT_EQ(pixel(32, 32), (std::array<int, 4>{0, 0, 0, 255})) << "none unmoved";
    EXPECT_EQ(logText().find("ERROR"), std::string::npos) << logText();
}

// With "utransl" the faces away from the eye add their depth and those toward
// it take theirs away, in a float target the size and format of the
// window's colour texture; without a position stream nothing is drawn.
TEST_F(NativeShaderDraw, TheTranslucencyPrePassAddsIntoAFloatTarget)
{
    m_app.pipeline()->registerEngineNodeTypes();
    mivoTextureHolder* color = m_app.window()->renderTexture("mivoDefaultColorTexture");
    ASSERT_NE(color, nullptr);
    mivoStatus status;
    color->createRenderTarget(status, kWidth, kHeight, UNCOMPRESSED_FLOAT16, 4, "colour", false);
    ASSERT_TRUE(status.ok());
    setInt("utransl", 1);
    authorShaders();
    // Away from the eye over the whole square, toward it over its right half.
    Vertices both = facingQuad(-0.5f, -0.5f, 0.5f, 0.5f, false);
    const Vertices right = facingQuad(0.0f, -0.5f, 0.5f, 0.5f);
    both.insert(both.end(), right.begin(), right.end());
    mivoMeshNode* node = addMesh(both);
    plainState();
    node->draw(node->dagPath());
    EXPECT_EQ(logText().find("ERROR"), std::string::npos) << logText();

    mivoTextureHolder* target = mivoNativeShaderNode::translucencyTexture();
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->textureFormat(), UNCOMPRESSED_FLOAT16);
    EXPECT_EQ(target->textureComponents(), 4);
    EXPECT_EQ(target->width(), kWidth);
    EXPECT_EQ(target->height(), kHeight);
    renderer().setRenderTargets(status, mivoRenderTargetSet(target, nullptr, nullptr, nullptr));
    const auto red = [&](int x, int y)
    {
        float rgba[4] = {};
        renderer().readPixels(status, x, y, 1, 1, rgba, sizeof rgba, false);
        return rgba[0];
    };
    EXPECT_EQ(red(20, 32), 1.0f) << "one face away from the eye at depth 1";
    EXPECT_EQ(red(44, 32), 0.0f) << "a face toward the eye takes as much away";
    EXPECT_EQ(red(2, 2), 0.0f) << "cleared outside";
    renderer().setRenderTargets(status, mivoRenderTargetSet());

    // The pre-pass needs positions and indices; the colour pass draws all the same.
    plainState();
    m_shader->renderTranslucencyTexture(nullptr, meshOf(node)->firstIndexStreamSet().front());
    m_shader->renderTranslucencyTexture(meshOf(node)->vertexStreams().front(), nullptr);
    EXPECT_EQ(renderer().renderTargets().targets[0], nullptr) << "nothing was bound";

    // The pool lends its targets by size and format, and once a frame marks
    // them all free, the picture being drawn too: the pre-pass never takes
    // that picture (nor the window's colour texture) for its own target, so
    // the picture keeps what was drawn before the translucent surface.
    mivoTextureHolder picture;
    picture.createRenderTarget(status, kWidth, kHeight, UNCOMPRESSED_FLOAT16, 4, "picture", false);
    renderer().texturePool()->releaseRenderTargets();
    renderer().setRenderTargets(status, mivoRenderTargetSet(&picture, nullptr, nullptr, nullptr));
    plainState();
    renderer().setClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    renderer().applyRenderState();
    renderer().clear(1);
    node->draw(node->dagPath());
    EXPECT_EQ(logText().find("ERROR"), std::string::npos) << logText();
    ASSERT_NE(target->texture(), nullptr);
    EXPECT_NE(target->texture(), picture.texture());
    EXPECT_NE(target->texture(), color->texture());
    float rgba[4] = {};
    renderer().setRenderTargets(status, mivoRenderTargetSet(&picture, nullptr, nullptr, nullptr));
    renderer().readPixels(status, 2, 2, 1, 1, rgba, sizeof rgba, false);
    EXPECT_EQ((std::array<float, 3>{rgba[0], rgba[1], rgba[2]}), (std::array<float, 3>{0.25f, 0.5f, 0.75f}))
        << "the picture outside the surface is untouched";
    renderer().setRenderTargets(status, mivoRenderTargetSet());
}

// The colour pass reads the thickness of its own draw only. The target the
// translucency texture held before has been handed back to the pool, which
// may lend it to another user (a screen pass's swap target, say) who fills
// it with a picture of its own; drawn into a texture of its own, with no
// window colour texture to match, the pre-pass still takes and fills a float
// target the size of the picture being drawn.
TEST_F(NativeShaderDraw, TheColourPassReadsOnlyTheThicknessOfItsOwnDraw)
{
    setInt("utransl", 1);
    setInt("dsd", 1);
    setFloat3("col", 0.0f, 0.0f, 0.0f);
    setFloat3("transl1", 1.0f, 0.0f, 0.0f);
    authorShaders();
    // Away from the eye over the whole square, toward it over its right half.
    Vertices both = facingQuad(-0.5f, -0.5f, 0.5f, 0.5f, false);
    const Vertices right = facingQuad(0.0f, -0.5f, 0.5f, 0.5f);
    both.insert(both.end(), right.begin(), right.end());
    mivoMeshNode* node = addMesh(both);

    mivoTextureHolder* translucency = mivoNativeShaderNode::translucencyTexture();
    ASSERT_NE(translucency, nullptr);
    mivoTexture* earlier = translucency->texture();
    ASSERT_NE(earlier, nullptr);
    renderer().texturePool()->releaseRenderTargets();
    const std::vector<std::unique_ptr<mivoTextureHolder>> others = takeUntilLent(earlier);
    ASSERT_EQ(others.back()->texture(), earlier) << "the pool lends the free target again";
    mivoStatus status;
    renderer().setRenderTargets(status, mivoRenderTargetSet(others.back().get(), nullptr, nullptr, nullptr));
    renderer().setClearColor(8.0f, 8.0f, 8.0f, 8.0f);
    renderer().applyRenderState();
    renderer().clear(1);

    m_app.pipeline()->setCurrentScene(nullptr);
    ASSERT_EQ(m_app.window()->renderTexture("mivoDefaultColorTexture"), nullptr);
    mivoTextureHolder picture;
    picture.createRenderTarget(status, kWidth, kHeight, UNCOMPRESSED_FLOAT16, 4, "picture", false);
    renderer().setRenderTargets(status, mivoRenderTargetSet(&picture, nullptr, nullptr, nullptr));
    plainState();
    node->draw(node->dagPath());
    EXPECT_EQ(logText().find("ERROR"), std::string::npos) << logText();
    EXPECT_NE(translucency->texture(), earlier);
    EXPECT_EQ(translucency->textureFormat(), UNCOMPRESSED_FLOAT16);
    EXPECT_EQ(translucency->width(), kWidth);
    EXPECT_EQ(translucency->height(), kHeight);
    // The glow adds to red alone, over the grey light.
    const auto glow = [&](int x, int y)
    {
        float rgba[4] = {};
        renderer().readPixels(status, x, y, 1, 1, rgba, sizeof rgba, false);
        return rgba[0] - rgba[1];
    };
    EXPECT_NEAR(glow(20, 32), 1.0f, 0.01f) << "one unit of glass";
    EXPECT_NEAR(glow(44, 32), 0.0f, 0.01f) << "none where a face toward the eye takes its depth away";
    EXPECT_EQ(glow(2, 2), 0.0f) << "cleared outside";
    renderer().setRenderTargets(status, mivoRenderTargetSet());
    m_app.pipeline()->setCurrentScene(&m_scene);
}

// A draw gives back the translucency target its pre-pass took, and only
// that: the holder still points at its last target once handed back, which
// the pool may lend to another user. A draw failing before its pre-pass
// (here a native shader whose programs never loaded) took nothing, so its
// glUnbind leaves that user's target in use.
TEST_F(NativeShaderDraw, ADrawGivesBackOnlyTheTranslucencyTargetItTook)
{
    setInt("utransl", 1);
    authorShaders();
    mivoMeshNode* node = addMesh(facingQuad(-0.5f, -0.5f, 0.5f, 0.5f));
    mivoMesh* mesh = meshOf(node);
    plainState();
    node->draw(node->dagPath());
    EXPECT_EQ(logText().find("ERROR"), std::string::npos) << logText();
    mivoTextureHolder* translucency = mivoNativeShaderNode::translucencyTexture();
    mivoTexture* earlier = translucency->texture();
    ASSERT_NE(earlier, nullptr);
    EXPECT_FALSE(earlier->inUse()) << "given back by the draw that took it";
    const std::vector<std::unique_ptr<mivoTextureHolder>> others = takeUntilLent(earlier);
    ASSERT_EQ(others.back()->texture(), earlier) << "the pool lends the free target again";

    auto* unloaded = adopt(new mivoNativeShaderNode("unloaded", &m_scene));
    mivoStatus status;
    unloaded->findAttribute("utransl").setInt(status, 1);
    mivoIndexStream* indices = mesh->firstIndexStreamSet().front();
    EXPECT_TRUE(unloaded->glGeometry(node->dagPath(), 0, nullptr, mesh->vertexStreams(), indices).failed());
    unloaded->glUnbind(node->dagPath(), 0, mesh->vertexStreams(), indices);
    EXPECT_EQ(translucency->texture(), earlier);
    EXPECT_TRUE(earlier->inUse()) << "still the other user's";
    EXPECT_EQ(logText().find("ERROR"), std::string::npos) << logText();
}

// The generators: a texture on "bump" bends the normal in tangent space, one
// on "disp" cone-steps the relief (and writes the depth), "utransl" defines
// USE_TRANSLUCENCY in both programs; each program compiles with Cg.
TEST_F(NativeShaderDraw, BumpReliefAndTranslucencyProgramsCompile)
{
    auto* texture = adopt(new GeneratorTextureNode("relief", &m_scene));
    const struct
    {
        const char* input;
        int32_t translucency;
        std::vector<std::string> fragmentLines;
    } kCases[] = {
        {nullptr, 1, {"#define USE_TRANSLUCENCY 1"}},
        {"bump", 0, {"normal.x = dot(float3(tangent.x,binormal.x,normal.x),", "normal = normalize(normal);"}},
        {"disp",
         0,
         {"for( int i=0;i<10;i++ )", "outputDepth=depth/w;",
          "tangentSpaceViewVector = normalize( tangentSpaceViewVector );", "steppingCoord.xy*float2("}},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.input ? c.input : "translucency");
        mivoStatus status;
        if (c.input)
            for (const char* channel : {"r", "g", "b"})
                texture->findAttribute(std::string("os") + channel)
                    .connect(status, m_shader->findAttribute(std::string(c.input) + channel));
        setInt("utransl", c.translucency);
        EXPECT_EQ(c.input && std::string(c.input) == "bump", m_shader->hasBumpTexture());
        EXPECT_EQ(c.input && std::string(c.input) == "disp", m_shader->hasDisplacementTexture());
        const std::map<std::string, std::string> files = authorShaders();
        std::string vertex, fragment;
        for (const auto& [path, text] : files)
            if (path.rfind("compiledShaders/", 0) == 0 && text.find("FRAGMENT_PROFILE") != std::string::npos &&
                text.find("outColor") != std::string::npos && text.find("surfaceColor") != std::string::npos)
                fragment = text;
            else if (path.rfind("compiledShaders/", 0) == 0 &&
                     text.find("mivoProjection, vertexWorldPos") != std::string::npos)
                vertex = text;
        for (const std::string& line : c.fragmentLines)
            EXPECT_NE(fragment.find(line), std::string::npos) << line << "\n" << fragment;
        EXPECT_EQ(vertex.find("#define USE_TRANSLUCENCY 1") != std::string::npos, c.translucency != 0) << vertex;
        // The node loads and compiles its colour shader with the Cg runtime.
        int32_t loaded = 0;
        m_shader->findAttribute("sp").getInt(status, loaded);
        ASSERT_NE(m_shader->colorShader(), nullptr);
        EXPECT_EQ(m_shader->colorShader()->passCount(), 1);
        EXPECT_EQ(logText().find("ERROR"), std::string::npos) << logText();
        if (c.input)
            for (const char* channel : {"r", "g", "b"})
                texture->findAttribute(std::string("os") + channel)
                    .disconnect(status, m_shader->findAttribute(std::string(c.input) + channel));
    }
}

// The fragment program's uniform bound to a node's attribute: "p" and the
// place of "<node id> <attribute>" among the description's fragment
// parameters (one pass).
std::string fragmentParameter(const std::string& description, const mivoDependencyNode* node,
                              const std::string& attribute)
{
    const std::string entry = std::to_string(node->id()) + " " + attribute;
    std::istringstream in(description);
    std::string line;
    std::getline(in, line);
    // Each program: its parameter count, its parameters, its number.
    for (int program = 0; program < 2; ++program)
    {
        std::getline(in, line);
        const int count = std::stoi(line);
        for (int i = 0; i < count; ++i)
        {
            std::getline(in, line);
            if (program == 1 && line == entry)
                return "p" + std::to_string(i);
        }
        std::getline(in, line);
    }
    ADD_FAILURE() << entry << " is no fragment parameter of\n" << description;
    return "?";
}

// Each line followed by a line break.
std::string joinedLines(std::initializer_list<std::string> lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// The relief program cone-steps ten times along the view vector in tangent
// space, each step the cone ratio times the height left over the distance
// plus the ratio; it moves the texture coordinate, the world position and
// the depth written, and bends the normal to the relief's. A bump texture
// adds its normal, weighted by "dbms". Both programs compile.
TEST_F(NativeShaderDraw, TheReliefProgramConeStepsAndAddsTheBumpWithItsStrength)
{
    auto* relief = adopt(new GeneratorTextureNode("relief", &m_scene));
    auto* bumps = adopt(new GeneratorTextureNode("bumps", &m_scene));
    mivoStatus status;
    for (const char* channel : {"r", "g", "b"})
        relief->findAttribute(std::string("os") + channel)
            .connect(status, m_shader->findAttribute(std::string("disp") + channel));
    const std::string bend = joinedLines({
        "normal.x = dot(float3(tangent.x,binormal.x,normal.x),tex.xyz);",
        "normal.y = dot(float3(tangent.y,binormal.y,normal.y),tex.xyz);",
        "normal.z = dot(float3(tangent.z,binormal.z,normal.z),tex.xyz);",
        "normal = normalize(normal);",
    });
    for (const bool bumped : {false, true})
    {
        SCOPED_TRACE(bumped ? "with a bump texture" : "relief only");
        if (bumped)
            for (const char* channel : {"r", "g", "b"})
                bumps->findAttribute(std::string("os") + channel)
                    .connect(status, m_shader->findAttribute(std::string("bump") + channel));
        const std::map<std::string, std::string> files = authorShaders("native.cg", bumped ? 9420 : 9400);
        const std::string& description = files.at("shaders/stone_sp.shd");
        std::string vertex, fragment;
        for (const auto& [path, text] : files)
            if (path.rfind("compiledShaders/", 0) == 0 && text.find("outputDepth") != std::string::npos)
                fragment = text;
            else if (path.rfind("compiledShaders/", 0) == 0 && text.find("texCoord0") != std::string::npos)
                vertex = text;

        // The coordinate the vertex program passes on.
        std::smatch passed;
        ASSERT_TRUE(std::regex_search(fragment, passed, std::regex("float2 texCoord0 = (\\w+);"))) << fragment;
        EXPECT_NE(vertex.find(passed[1].str() + " = texCoord0.xy;"), std::string::npos) << vertex;
        const std::string depthScale = fragmentParameter(description, m_shader, "ds");
        const std::string steps = joinedLines({
            "float2 texCoord0 = " + passed[1].str() + ";",
            "float4 steppingCoord = float4( texCoord0, 0.0, 0.0 );",
            "float4 coneSteppingViewVector = float4( tangentSpaceViewVector.xyz, 1.0 );",
            "coneSteppingViewVector.z = abs(coneSteppingViewVector.z);",
            "coneSteppingViewVector.xy *= " + depthScale + ";",
            "float4 tex; float dist = length( coneSteppingViewVector.xy );",
            "for( int i=0;i<10;i++ )",
            "{",
            "\ttex = tex2D(" + fragmentParameter(description, relief, "os.osr") + ", steppingCoord.xy*float2(" +
                fragmentParameter(description, relief, "ts") + "," + fragmentParameter(description, relief, "tt") +
                "));",
            "\tfloat height = saturate(tex.w - steppingCoord.z);",
            "\tfloat cone_ratio = tex.z;",
            "\tfloat step = (cone_ratio * height / (dist + cone_ratio));",
            "\tsteppingCoord += coneSteppingViewVector * step;",
            "}",
            "texCoord0 = steppingCoord.xy;",
            "worldPos += viewVector*steppingCoord.w * " + depthScale + ";",
            "float w=dot(mivoProjection[3],float4(worldPos,1.0));",
            "float depth=0.5*(dot(mivoProjection[2],float4(worldPos,1.0))+w);",
            "outputDepth=depth/w;",
            "tex.xy = 2*tex.xy - 1;",
            "tex.z = sqrt(1.0 - dot(tex.xy,tex.xy));",
        });
        const size_t stepped = fragment.find(steps);
        ASSERT_NE(stepped, std::string::npos) << fragment;
        const std::string after = fragment.substr(stepped + steps.size());
        if (bumped)
        {
            // The bump texture is read at the stepped coordinate; its
            // unpacked normal, normalised and weighted, joins the relief's.
            const std::string bumpLookup = "=tex2D(" + fragmentParameter(description, bumps, "os") + ",texCoord0);\n";
            EXPECT_NE(after.find(bumpLookup), std::string::npos) << after;
            const std::regex added("(\\w+)=2\\.0\\*\\w+\\.xyz-1\\.0;\ntex\\.xyz \\+= " +
                                   fragmentParameter(description, m_shader, "dbms") + "\\*normalize\\(\\1\\);\n");
            std::smatch weighted;
            ASSERT_TRUE(std::regex_search(after, weighted, added)) << after;
            EXPECT_EQ(after.find(bend), static_cast<size_t>(weighted.position(0) + weighted.length(0))) << after;
        }
        else
        {
            EXPECT_EQ(after.rfind(bend, 0), 0u) << after;
        }

        int32_t loaded = 0;
        m_shader->findAttribute("sp").getInt(status, loaded);
        ASSERT_NE(m_shader->colorShader(), nullptr);
        EXPECT_EQ(m_shader->colorShader()->passCount(), 1);
        EXPECT_EQ(logText().find("ERROR"), std::string::npos) << logText();
    }
}

// A square half a unit before the eye, lit by the key light of a material
// without lights, drawn with the programs authored for the settings of
// each case; the colour at its centre.
class NativeShaderLook : public NativeShaderDraw
{
protected:
    // Sets an int input as a scene line does, so that the programs reload.
    void setProgramInput(const std::string& name, int32_t value)
    {
        setInt(name, value);
        propagateDirty(m_shader->findAttribute(name).attribute(), kMivoStructuralPropagation);
    }

    std::array<int, 4> centre()
    {
        if (!m_square)
        {
            Vertices square = facingQuad(-0.5f, -0.5f, 0.5f, 0.5f);
            for (auto& vertex : square)
                vertex.position[2] = -0.5f;
            m_square = addMesh(square);
        }
        authorShaders("native.cg", 9300 + 20 * m_authored++);
        plainState();
        m_square->draw(m_square->dagPath());
        EXPECT_EQ(logText().find("ERROR"), std::string::npos) << logText();
        return pixel(32, 32);
    }

    mivoMeshNode* m_square = nullptr;
    int32_t m_authored = 0;
};

// The Fresnel ramp as its linearly filtered texture gives it at coordinate u.
float filteredFresnelRamp(int32_t selector, float u)
{
    const mivoSurfaceShaderNode::FresnelRamp ramp = mivoSurfaceShaderNode::fresnelRamp(selector);
    const float texel = std::clamp(u * ramp.size() - 0.5f, 0.0f, float(ramp.size() - 1));
    const size_t low = std::min(static_cast<size_t>(texel), ramp.size() - 2);
    const float above = texel - float(low);
    return (ramp[low] * (1.0f - above) + ramp[low + 1] * above) / 255.0f;
}

// With a Fresnel index the specular light is weighted by the ramp at the
// cosine between the normal and the direction to the eye: nearly 1 with the
// eye at the origin, where the ramp holds its last texel; about 0.2 with the
// eye far to the side, where the ramp rises steeply. Without an index the
// light is not weighted.
TEST_F(NativeShaderLook, TheFresnelRampWeightsTheSpecularLight)
{
    setFloat3("col", 0.0f, 0.0f, 0.0f);
    setFloat3("spec", 1.0f, 1.0f, 1.0f);
    mivoStatus status;
    m_shader->findAttribute("shin").setFloat(status, 1.0f);
    const struct
    {
        float eyeX;
        std::vector<int32_t> selectors;
    } kEyes[] = {{0.0f, {1, 19, 14}}, {5.0f, {1, 19}}};
    for (const auto& e : kEyes)
    {
        SCOPED_TRACE("eye at x " + std::to_string(e.eyeX));
        // The eye at (eyeX, 0, 0.5), one unit before the square.
        mivoView eye(nullptr);
        mivoMatrix place;
        place.translate(e.eyeX, 0.0f, 0.5f);
        eye.setWorldMatrix(place);
        m_app.window()->setCurrentView(&eye);
        setProgramInput("frcf", 0);
        const int unweighted = centre()[0];
        ASSERT_GT(unweighted, 100) << "the key light's highlight";
        // The centre pixel's point of the square and the cosine toward the eye.
        const float x = 32.5f / 32.0f - 1.0f;
        const float toEye[3] = {e.eyeX - x, -x, 1.0f};
        const float cosine = toEye[2] / std::sqrt(toEye[0] * toEye[0] + toEye[1] * toEye[1] + toEye[2] * toEye[2]);
        for (const int32_t selector : e.selectors)
        {
            SCOPED_TRACE("frcf " + std::to_string(selector));
            setProgramInput("frcf", selector);
            const std::array<int, 4> colour = centre();
            EXPECT_NEAR(colour[0], unweighted * filteredFresnelRamp(selector, cosine), 2.0f);
            EXPECT_EQ(colour[1], colour[0]);
        }
        m_app.window()->setCurrentView(nullptr);
    }
}

// "tnm" maps the lit colour c to c / (1 + c): light beyond white rolls off.
TEST_F(NativeShaderLook, ToneMappingRollsTheLitColourOff)
{
    setFloat3("col", 0.0f, 0.0f, 0.0f);
    setFloat3("spec", 0.0f, 0.0f, 0.0f);
    setFloat3("inc", 1.0f, 0.5f, 3.0f);
    const std::array<int, 4> plain = centre();
    EXPECT_EQ(plain[0], 255);
    EXPECT_NEAR(plain[1], 128, 1);
    EXPECT_EQ(plain[2], 255) << "clipped";
    setProgramInput("tnm", 1);
    const std::array<int, 4> mapped = centre();
    EXPECT_NEAR(mapped[0], 128, 1);
    EXPECT_NEAR(mapped[1], 85, 1);
    EXPECT_NEAR(mapped[2], 191, 1);
}
} // namespace
