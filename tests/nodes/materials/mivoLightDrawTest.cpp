#include "app/mivoWindow.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoAttributeFactory.h"
#include "graph/mivoMesh.h"
#include "graph/mivoMeshNode.h"
#include "graph/mivoNodeContainer.h"
#include "graph/mivoObjectSetNode.h"
#include "graph/mivoShaderAuthor.h"
#include "graph/mivoTransformNode.h"
#include "media/mivoImageLoaders.h"
#include "media/mivoImageManager.h"
#include "nodes/materials/mivoBlitterObjectShaderNode.h"
#include "nodes/materials/mivoCloudShaderNode.h"
#include "nodes/materials/mivoDirectionalLightNode.h"
#include "nodes/materials/mivoFurShaderNode.h"
#include "nodes/materials/mivoNativeShaderNode.h"
#include "nodes/materials/mivoParticleShaderNode.h"
#include "nodes/materials/mivoPointLightNode.h"
#include "nodes/materials/mivoSphericalAmbientLightNode.h"
#include "nodes/materials/mivoUberLightNode.h"
#include "nodes/textures/mivo2DRenderableTextureNode.h"
#include "render/mivoRenderTargetSet.h"
#include "render/mivoShader.h"
#include "render/mivoShaderParameter.h"
#include "render/mivoShadingProgramContainer.h"
#include "render/mivoTextureHolder.h"
#include "render/mivoVertexStream.h"
#include "tests/support/mivoCaseName.h"
#include "tests/support/mivoGLDrawing.h"
#include "tests/support/mivoGoldenFrame.h"
#include "tests/support/mivoMaterialDrawFixture.h"
#include "tests/support/mivoTestMaterialNode.h"
#include "tests/support/mivoTestMeshes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace
{
constexpr float kHalfTurn = 3.1415927f;

// A square of the given half size centred at (x, y), at the depth z, facing +z.
std::vector<mivoTestMeshes::Vertex> square(float x, float y, float z, float half)
{
    return {{{x - half, y - half, z}}, {{x + half, y - half, z}}, {{x + half, y + half, z}},
            {{x - half, y - half, z}}, {{x + half, y + half, z}}, {{x - half, y + half, z}}};
}

// Meshes drawn with the test material lit by the lights connected to it
// (tests/support/shaders/testLitSurface.cg), into the 64 x 64 window.
class LightDraw : public mivoMaterialDrawFixture
{
public:
    // Public for the cases' lambdas.
    using mivoMaterialDrawFixture::adopt;
    using mivoMaterialDrawFixture::m_lastId;
    using mivoMaterialDrawFixture::m_scene;
    using mivoMaterialDrawFixture::material;

    void SetUp() override
    {
        mivoMaterialDrawFixture::SetUp();
        addWorld();
        m_material = material<mivoTestMaterialNode>("stone", "stoneSG", m_engine);
        m_lit = m_material;
        set3(m_material, "col", 1.0f, 1.0f, 1.0f);
        set3(m_material, "spec", 0.0f, 0.0f, 0.0f);
    }

    void TearDown() override
    {
        m_meshes.clear();
        m_members = 0;
        m_lights = 0;
        m_lit = nullptr;
        mivoMaterialDrawFixture::TearDown();
    }

    // A light of the type under a transform at (x, y, z) turned by ry about y.
    template <class T> T* addLight(float x, float y, float z, float ry = 0.0f)
    {
        auto* place = add<mivoTransformNode>("lightPlace" + std::to_string(m_lastId), m_world);
        set3(place, "t", x, y, z);
        set3(place, "r", 0.0f, ry, 0.0f);
        T* light = add<T>("light" + std::to_string(m_lastId), place);
        connectLight(light);
        return light;
    }

    // The light on the next "lcd<k>" and "lcs<k>" inputs of the lit
    // material (the test material unless a test says otherwise).
    void connectLight(mivoLightNode* light)
    {
        const std::string index = std::to_string(m_lights++);
        mivoStatus status;
        for (const char* plug : {"lcd", "lcs"})
        {
            mivoAttributeBlueprint* blueprint = createFloat3Blueprint(plug + index, 0.0f, 0.0f, 0.0f);
            blueprint->setDynamic(status, true);
            const mivoAttributeHandle input = createAttributeInstance(m_lit, blueprint);
            ASSERT_FALSE(input.isNull());
            light->findAttribute(plug).connect(status, input);
            ASSERT_TRUE(status.ok()) << plug;
        }
    }

    static void set3(mivoDependencyNode* node, const std::string& name, float x, float y, float z)
    {
        const float values[3] = {x, y, z};
        const mivoAttributeHandle plug = node->findAttribute(name);
        mivoStatus status;
        for (int i = 0; i < 3; ++i)
        {
            plug.child(i).setFloat(status, values[i]);
            plug.child(i).propagateDirty();
        }
    }

    static void set(mivoDependencyNode* node, const std::string& name, float value)
    {
        mivoStatus status;
        node->findAttribute(name).setFloat(status, value);
        node->findAttribute(name).propagateDirty();
    }

    static void setInt(mivoDependencyNode* node, const std::string& name, int32_t value)
    {
        mivoStatus status;
        node->findAttribute(name).setInt(status, value);
        node->findAttribute(name).propagateDirty();
    }

    // A mesh of the vertices in the shading engine (the test material's
    // without one).
    mivoMeshNode* addMesh(const std::vector<mivoTestMeshes::Vertex>& vertices, mivoShadingEngineNode* engine = nullptr)
    {
        mivoTransformNode* place = add<mivoTransformNode>("place" + std::to_string(m_lastId), m_world);
        mivoMeshNode* node = add<mivoMeshNode>("shape" + std::to_string(m_lastId), place);
        mivoStatus status;
        mivoMesh* mesh = nullptr;
        node->findAttribute("o").getMesh(status, mesh);
        mivoTestMeshes::build(*mesh, vertices, false);
        joinEngine(node, mesh, engine ? engine : m_engine, m_members++);
        m_meshes.push_back(node);
        return node;
    }

    // A square half a unit wide at the depth z in the shading engine, its
    // texture coordinates across it (which give its vertices a tangent).
    mivoMeshNode* addTexturedSquare(float z, mivoShadingEngineNode* engine)
    {
        mivoMeshNode* node = addMesh(square(0, 0, z, 0.5f), engine);
        mivoStatus status;
        mivoMesh* mesh = nullptr;
        node->findAttribute("o").getMesh(status, mesh);
        EXPECT_TRUE(mivoTestMeshes::coordinatesAcrossSquare(*mesh, 6));
        return node;
    }

    // One shell of white fur, lit by the lights alone.
    void furWhite(mivoSurfaceShaderNode* fur)
    {
        for (const char* colour : {"fc0", "fc1", "fsc", "diff"})
            set3(fur, colour, 1.0f, 1.0f, 1.0f);
        set3(fur, "spec", 0.0f, 0.0f, 0.0f);
        setInt(fur, "ns", 1);
        set(fur, "akil", 0.0f);
    }

    // Authors the material with its lights, places everything and draws
    // the meshes under the projection into the cleared window.
    void drawScene(const mivoMatrix& projection = mivoMatrix())
    {
        // A new frame: the programs read their parameters again.
        clearBoundShaderParameters();
        ASSERT_TRUE(m_material->authorShaders("", mivoTestMaterialNode::testTemplate("testLitSurface.cg")));
        mivoStatus status;
        mivoBoundingBox box;
        m_world->boundingBox(status, m_world->dagPath(), box);
        renderer().setRenderTargets(status, mivoRenderTargetSet());
        mivoGLDrawing::plainState(renderer(), kWidth, kHeight);
        renderer().setMatrix(mivoRenderer::kProjection, projection);
        renderer().setDepthFunction(515);
        renderer().setClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        renderer().applyRenderState();
        renderer().clear(3);
        for (mivoMeshNode* mesh : m_meshes)
            mesh->draw(mesh->dagPath());
    }

    // A material of type T lit by the lights added next, in a new shading engine.
    template <class T> mivoSurfaceShaderNode* litMaterial(const std::string& name)
    {
        mivoShadingEngineNode* engine = nullptr;
        return material<T>(name, name + "SG", engine);
    }

    // The lit material's colour shader loads, both programs compiled; the
    // fragment program holds the lights' code when lights are connected to a
    // material whose template takes them.
    void expectLoaded(mivoSurfaceShaderNode* material, bool takesLights = true)
    {
        mivoStatus status;
        material->findAttribute("sp").evaluate(status);
        mivoShader* shader = material->colorShader();
        ASSERT_EQ(shader->passCount(), 1);
        for (int kind : {0, 1})
        {
            const mivoShadingProgramContainer* program = shader->program(kind, 0);
            ASSERT_NE(program, nullptr);
            EXPECT_TRUE(program->isLoaded()) << kind << "\n" << logText();
        }
        const std::string fragment =
            readFile("mivo/compiledShaders/" + std::to_string(shader->program(1, 0)->programId()) + ".fs");
        EXPECT_EQ(fragment.find("*lightDiffuse+") != std::string::npos, takesLights && material->numberOfLights() > 0)
            << "the lights' code is in the program when there are lights\n"
            << fragment;
        EXPECT_EQ(unexpectedErrors(), std::vector<std::string>());
    }

    // The lit material's "sp" from the engine's template and its "dsp".
    void authorLit(const std::string& templateFile, int32_t firstNumber = 9600)
    {
        mivoShaderAuthor author(firstNumber);
        std::string error;
        ASSERT_TRUE(author.author(m_lit, "", "sp", mivoTestMaterialNode::engineTemplate(templateFile), error).ok())
            << error;
        ASSERT_TRUE(author.author(m_lit, "", "dsp", mivoTestMaterialNode::engineTemplate("depthShader.cg"), error).ok())
            << error;
        ASSERT_TRUE(author.writeFiles("mivo"));
    }

    // The log's errors but the fur's look-ups of its noise volume in a cache
    // that does not hold it yet.
    static std::vector<std::string> unexpectedErrors()
    {
        std::vector<std::string> errors;
        for (const std::string& line : logLines())
            if (line.rfind("ERROR", 0) == 0 && line.find(mivoFurShaderNode::noiseVolumeKey()) == std::string::npos)
                errors.push_back(line);
        return errors;
    }

    mivoTestMaterialNode* m_material = nullptr;
    mivoShadingEngineNode* m_engine = nullptr;
    // The material the lights join.
    mivoSurfaceShaderNode* m_lit = nullptr;
    std::vector<mivoMeshNode*> m_meshes;
    int32_t m_members = 0;
    int32_t m_lights = 0;
};

void expectColor(const std::array<int, 4>& actual, const std::array<int, 3>& expected, int tolerance = 2)
{
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(actual[c], expected[c], tolerance) << "channel " << c;
}

struct LightTypeCase
{
    const char* what;
    std::function<void(LightDraw&)> light;
    std::array<int, 3> centre;
};

void PrintTo(const LightTypeCase& c, std::ostream* out)
{
    *out << c.what;
}

const LightTypeCase kLightTypeCases[] = {
    {"a directional light along the normal",
     [](LightDraw& t)
     {
         auto* sun = t.addLight<mivoDirectionalLightNode>(0, 0, 0, kHalfTurn);
         t.set3(sun, "lc", 0.5f, 0.25f, 1.0f);
     },
     {128, 64, 255}},
    {"a directional light from behind, blending from its shadow colour",
     [](LightDraw& t)
     {
         auto* sun = t.addLight<mivoDirectionalLightNode>(0, 0, 0);
         t.setInt(sun, "usc", 1);
         t.set3(sun, "shc", 0.0f, 0.5f, 0.0f);
     },
     {0, 128, 0}},
    {"a spherical ambient light half its radius away",
     [](LightDraw& t) { t.addLight<mivoSphericalAmbientLightNode>(0, 0, 0.5f); },
     {191, 191, 191}},
    {"an unbounded spherical ambient light",
     [](LightDraw& t)
     {
         auto* glow = t.addLight<mivoSphericalAmbientLightNode>(0, 0, 40.0f);
         t.set3(glow, "att", -1.0f, 0.0f, 0.0f);
         t.set3(glow, "lc", 0.2f, 0.4f, 0.6f);
     },
     {51, 102, 153}},
    {"a point light with quadratic decay at a distance of 2",
     [](LightDraw& t) { t.setInt(t.addLight<mivoPointLightNode>(0, 0, 2.0f), "decr", 2); },
     {64, 64, 64}},
    {"an uber light with linear decay at a distance of 2, on its axis",
     [](LightDraw& t) { t.setInt(t.addLight<mivoUberLightNode>(0, 0, 2.0f), "decr", 1); },
     {64, 64, 64}},
    {"two directional lights add up",
     [](LightDraw& t)
     {
         for (int i = 0; i < 2; ++i)
             t.set3(t.addLight<mivoDirectionalLightNode>(0, 0, 0, kHalfTurn), "lc", 0.25f, 0.25f, 0.25f);
     },
     {128, 128, 128}},
    {"the second light replaces the sum",
     [](LightDraw& t)
     {
         t.set3(t.addLight<mivoDirectionalLightNode>(0, 0, 0, kHalfTurn), "lc", 0.25f, 0.25f, 0.25f);
         auto* second = t.addLight<mivoDirectionalLightNode>(0, 0, 0, kHalfTurn);
         t.set3(second, "lc", 0.5f, 0.0f, 0.0f);
         t.setInt(second, "lso", 1);
     },
     {128, 0, 0}},
};

class LightTypeDraw : public LightDraw, public ::testing::WithParamInterface<LightTypeCase>
{
};

TEST_P(LightTypeDraw, EachLightTypeLightsTheSquareAsItsTermsSay)
{
    const LightTypeCase& c = GetParam();
    addMesh(square(0, 0, 0, 0.5f));
    c.light(*this);
    drawScene();
    expectColor(pixel(32, 32), c.centre);
    expectColor(pixel(4, 4), {0, 0, 0});
    EXPECT_EQ(logText().find("ERROR"), std::string::npos) << logText();
}

INSTANTIATE_TEST_SUITE_P(LightTypes, LightTypeDraw, ::testing::ValuesIn(kLightTypeCases),
                         [](const ::testing::TestParamInfo<LightTypeCase>& info)
                         { return mivoCaseName(info.param.what); });

// A fur material is lit by the lights connected to it as the other
// materials are: one shell of white fur over a square half a unit before the
// eye takes the colour of a directional light along its normal, and follows
// that colour when it changes.
TEST_F(LightDraw, FurIsLitByTheLightsConnectedToIt)
{
    mivoShadingEngineNode* mossEngine = nullptr;
    auto* moss = material<mivoFurShaderNode>("moss", "mossSG", mossEngine);
    m_lit = moss;
    furWhite(moss);
    addTexturedSquare(-0.5f, mossEngine);
    auto* sun = addLight<mivoDirectionalLightNode>(0, 0, 0, kHalfTurn);
    authorLit("fur.cg");

    // The shell's alpha (the noise volume's tip profile, filtered) is the
    // same in both draws; the colour is the light's.
    set3(sun, "lc", 0.5f, 0.25f, 1.0f);
    drawScene();
    const std::array<int, 4> first = pixel(32, 32);
    const float alpha = first[2] / 255.0f;
    EXPECT_GT(alpha, 0.5f) << "lit, not black";
    expectColor(first, {static_cast<int>(alpha * 127.5f), static_cast<int>(alpha * 63.75f), first[2]});
    set3(sun, "lc", 0.25f, 0.5f, 0.0f);
    drawScene();
    expectColor(pixel(32, 32), {static_cast<int>(alpha * 63.75f), static_cast<int>(alpha * 127.5f), 0});
    expectColor(pixel(4, 4), {0, 0, 0});
    EXPECT_EQ(unexpectedErrors(), std::vector<std::string>());
}

// Five and eight spherical ambient lights on the native and the fur material
// each add their light, though the fragment profile has only eight
// interpolators (an interpolator per light would fit four on the fur and
// six on the native material): the lights read the position the program
// already has. The first light is blue, every further one a tenth of red,
// so red is a tenth of blue for each light after the first.
struct AmbientMaterial
{
    const char* templateFile;
    std::function<mivoSurfaceShaderNode*(LightDraw&, mivoShadingEngineNode*&)> make;
    float z;
};

void PrintTo(const AmbientMaterial& c, std::ostream* out)
{
    *out << c.templateFile;
}

const AmbientMaterial kAmbientMaterials[] = {
    {"native.cg",
     [](LightDraw& t, mivoShadingEngineNode*& engine)
     {
         mivoSurfaceShaderNode* granite = t.material<mivoNativeShaderNode>("granite", "graniteSG", engine);
         t.set3(granite, "col", 1.0f, 1.0f, 1.0f);
         t.set3(granite, "diff", 1.0f, 1.0f, 1.0f);
         t.set3(granite, "spec", 0.0f, 0.0f, 0.0f);
         return granite;
     },
     0.0f},
    {"fur.cg",
     [](LightDraw& t, mivoShadingEngineNode*& engine)
     {
         mivoSurfaceShaderNode* moss = t.material<mivoFurShaderNode>("moss", "mossSG", engine);
         t.furWhite(moss);
         return moss;
     },
     -0.5f},
};

// A material and a count of lights.
class ManyAmbientLights : public LightDraw, public ::testing::WithParamInterface<std::tuple<AmbientMaterial, int>>
{
};

TEST_P(ManyAmbientLights, ManySphericalAmbientLightsEachLightTheMaterial)
{
    const auto& [m, count] = GetParam();
    ASSERT_TRUE(authorFrontFaceShader(9590));
    mivoShadingEngineNode* engine = nullptr;
    m_lit = m.make(*this, engine);
    addTexturedSquare(m.z, engine);
    for (int i = 0; i < count; ++i)
    {
        auto* glow = addLight<mivoSphericalAmbientLightNode>(0.0f, 0.0f, 0.0f);
        set3(glow, "att", -1.0f, 0.0f, 0.0f);
        if (i == 0)
            set3(glow, "lc", 0.0f, 0.0f, 1.0f);
        else
            set3(glow, "lc", 0.1f, 0.0f, 0.0f);
    }
    authorLit(m.templateFile);
    drawScene();
    const std::array<int, 4> lit = pixel(32, 32);
    EXPECT_GT(lit[2], 100) << "the first light";
    EXPECT_NEAR(lit[0], lit[2] * 0.1f * static_cast<float>(count - 1), 2.0f) << "every further one";
    EXPECT_EQ(unexpectedErrors(), std::vector<std::string>()) << logText();
}

INSTANTIATE_TEST_SUITE_P(Materials, ManyAmbientLights,
                         ::testing::Combine(::testing::ValuesIn(kAmbientMaterials), ::testing::Values(5, 8)),
                         [](const ::testing::TestParamInfo<std::tuple<AmbientMaterial, int>>& info) {
                             return mivoCaseName(std::get<0>(info.param).templateFile) +
                                    std::to_string(std::get<1>(info.param)) + "Lights";
                         });

TEST_F(LightDraw, TheUberLightConeFadesTowardsTheEdgeOfItsImage)
{
    addMesh(square(0, 0, 0, 1.0f));
    addLight<mivoUberLightNode>(0, 0, 1.0f);
    drawScene();
    // The cone falls linearly from the centre of the light's image to 0 at
    // half its width (about 2 at a distance of 1), times the cosine term.
    const float h = std::tan(0.785375f);
    for (int x : {32, 40, 48, 56, 63})
    {
        SCOPED_TRACE(x);
        const float px = (x + 0.5f) / 32.0f - 1.0f, py = 32.5f / 32.0f - 1.0f;
        const float cone = std::max(0.5f - std::hypot(px / h / 2.0f, py / h / 2.0f), 0.0f) * 2.0f;
        const float cosine = 1.0f / std::sqrt(1.0f + px * px + py * py);
        EXPECT_NEAR(pixel(x, 32)[0], 255.0f * cone * cosine, 2.0f);
    }
}

// The uber light above a floor with a small square hovering over it.
class ShadowPass : public LightDraw
{
protected:
    void SetUp() override
    {
        LightDraw::SetUp();
        if (m_occluderFirst)
            m_occluder = addMesh(square(0.2f, 0.2f, 0.5f, 0.15f));
        m_floor = addMesh(square(0, 0, 0, 0.9f));
        if (!m_occluderFirst)
            m_occluder = addMesh(square(0.2f, 0.2f, 0.5f, 0.15f));
        m_beam = addLight<mivoUberLightNode>(0, 0, 3.0f);
        set(m_beam, "ncp", 0.5f);
        set(m_beam, "fcp", 10.0f);
        m_map = addTexture("shadowMap", "olds");
    }

    mivo2DRenderableTextureNode* addTexture(const std::string& name, const char* output)
    {
        auto* texture = adopt(new mivo2DRenderableTextureNode(name, &m_scene));
        setInt(texture, "texw", 64);
        setInt(texture, "texh", 64);
        mivoStatus status;
        m_beam->findAttribute(output).connect(status, texture->findAttribute("is"));
        EXPECT_TRUE(status.ok());
        return texture;
    }

    // The light's clip-space depth of a point d in front of it.
    float clipDepth(float d) const { return (10.0f + 0.5f) / (10.0f - 0.5f) * d - 2.0f * 10.0f * 0.5f / 9.5f; }

    // The shadow map's red channel at the texel.
    float mapAt(mivoTextureHolder* map, int x, int y)
    {
        mivoStatus status;
        renderer().setRenderTargets(status, mivoRenderTargetSet(map, nullptr, nullptr, 0));
        float rgba[4] = {};
        renderer().readPixels(status, x, y, 1, 1, rgba, sizeof rgba, false);
        renderer().setRenderTargets(status, mivoRenderTargetSet());
        return rgba[0];
    }

    // The square is placed, and so drawn, before the floor.
    bool m_occluderFirst = false;
    mivoMeshNode* m_floor = nullptr;
    mivoMeshNode* m_occluder = nullptr;
    mivoUberLightNode* m_beam = nullptr;
    mivo2DRenderableTextureNode* m_map = nullptr;
};

// The shadow pass is the renderer's first depth-tested drawing: the nearest
// depth must win whichever mesh is drawn first.
struct ShadowOrderCase
{
    const char* what;
    bool depthTexture;
    bool occluderFirst;
};

void PrintTo(const ShadowOrderCase& c, std::ostream* out)
{
    *out << c.what;
}

class ShadowPassOrder : public ShadowPass, public ::testing::WithParamInterface<ShadowOrderCase>
{
protected:
    void SetUp() override
    {
        m_occluderFirst = GetParam().occluderFirst;
        ShadowPass::SetUp();
    }
};

TEST_P(ShadowPassOrder, TheMapHoldsTheNearestDepthAndTheFarDistanceElsewhere)
{
    if (GetParam().depthTexture)
        addTexture("depthMap", "ods");
    ASSERT_TRUE(m_material->authorShaders(""));
    mivoStatus status;
    mivoBoundingBox box;
    m_world->boundingBox(status, m_world->dagPath(), box);
    mivoTextureHolder* map = m_map->findAttribute("os").texture();
    ASSERT_NE(map, nullptr);
    EXPECT_TRUE(m_material->calls.empty()) << "depth only";
    // From 3 above, the floor is 3 away, the square 2.5; the square covers
    // the texels up and right of the centre.
    const float h = 3.0f * std::tan(0.785375f);
    const int occluded = static_cast<int>(32 + 32 * 0.2f / h * 3.0f / 2.5f);
    // Half floats: steps of 1/512 at these depths.
    EXPECT_NEAR(mapAt(map, occluded, occluded), clipDepth(2.5f), 4e-3f);
    EXPECT_NEAR(mapAt(map, 26, 26), clipDepth(3.0f), 4e-3f);
    EXPECT_FLOAT_EQ(mapAt(map, 1, 1), 10.0f) << "cleared to the far distance";
    EXPECT_FLOAT_EQ(mapAt(map, 62, 2), 10.0f);
    EXPECT_EQ(logText().find("ERROR"), std::string::npos) << logText();
}

INSTANTIATE_TEST_SUITE_P(
    Orders, ShadowPassOrder,
    ::testing::Values(ShadowOrderCase{"the renderer lends the depth buffer, the floor drawn first", false, false},
                      ShadowOrderCase{"the renderer lends the depth buffer, the square drawn first", false, true},
                      ShadowOrderCase{"with an \"ods\" texture, the floor drawn first", true, false},
                      ShadowOrderCase{"with an \"ods\" texture, the square drawn first", true, true}),
    [](const ::testing::TestParamInfo<ShadowOrderCase>& info) { return mivoCaseName(info.param.what); });

TEST_F(ShadowPass, WithoutATargetNothingIsDrawn)
{
    ASSERT_TRUE(m_material->authorShaders(""));
    mivoStatus status;
    m_beam->findAttribute("olds").disconnect(status, m_map->findAttribute("is"));
    mivoTextureHolder target;
    target.createRenderTarget(status, kWidth, kHeight, UNCOMPRESSED_FLOAT32, 4, "/generatedTextures/current", false);
    renderer().setRenderTargets(status, mivoRenderTargetSet(&target, nullptr, nullptr, 0));
    renderer().setClearColor(-1.0f, -1.0f, -1.0f, -1.0f);
    renderer().applyRenderState();
    renderer().clear(3);
    m_beam->renderView(status, std::string());
    EXPECT_TRUE(status.ok());
    float rgba[4] = {};
    renderer().readPixels(status, 32, 32, 1, 1, rgba, sizeof rgba, false);
    EXPECT_EQ(rgba[0], -1.0f) << "the bound target is left alone";
    renderer().setRenderTargets(status, mivoRenderTargetSet());
    target.releaseRenderTarget();
}

// The floor seen from the side, so that the shadow falls beside the square.
mivoMatrix obliqueView()
{
    mivoMatrix view;
    const float c = std::cos(-0.9f), s = std::sin(-0.9f);
    // Rows: a turn about x, scaled into the depth range.
    const float rows[16] = {0.9f, 0, 0, 0, 0, 0.9f * c, 0.45f * s, 0, 0, -0.9f * s, 0.45f * c, 0, 0, 0, 0, 1};
    std::copy(rows, rows + 16, view.m);
    return view;
}

TEST_F(ShadowPass, TheSquareShadowsTheFloorSoftly)
{
    set3(m_beam, "lc", 1.0f, 0.9f, 0.7f);
    setInt(m_beam, "usm", 1);
    drawScene(obliqueView());
    const mivoGoldenFrame::Frame frame = mivoGoldenFrame::readBack(renderer(), kWidth, kHeight);
    EXPECT_TRUE(mivoGoldenFrame::matches(frame, "uberLightShadow"));
    EXPECT_EQ(logText().find("ERROR"), std::string::npos) << logText();
}

TEST_F(ShadowPass, WithoutTheShadowMapTheFloorIsLitUnderTheSquare)
{
    set3(m_beam, "lc", 1.0f, 0.9f, 0.7f);
    drawScene(obliqueView());
    const mivoGoldenFrame::Frame frame = mivoGoldenFrame::readBack(renderer(), kWidth, kHeight);
    EXPECT_TRUE(mivoGoldenFrame::matches(frame, "uberLightNoShadow"));
}

TEST_F(LightDraw, DirectionalAndAmbientLightsMatchTheirGoldenFrame)
{
    std::vector<mivoTestMeshes::Vertex> tilted = square(0, 0, 0, 0.6f);
    for (auto& v : tilted)
        v.position[2] = 0.5f * v.position[0];
    addMesh(tilted);
    set3(m_material, "col", 0.8f, 0.7f, 0.5f);
    auto* sun = addLight<mivoDirectionalLightNode>(0, 0, 0, kHalfTurn);
    set3(sun, "lc", 1.0f, 0.8f, 0.6f);
    set(sun, "i", 0.7f);
    auto* glow = addLight<mivoSphericalAmbientLightNode>(0.4f, 0.3f, 0.2f);
    set3(glow, "lc", 0.1f, 0.2f, 0.6f);
    drawScene();
    const mivoGoldenFrame::Frame frame = mivoGoldenFrame::readBack(renderer(), kWidth, kHeight);
    EXPECT_TRUE(mivoGoldenFrame::matches(frame, "directionalAndAmbient"));
}

// The light code generated for each light type and count compiles with Cg
// in the profiles the player uses: into the test template and into every
// shipped material template.
struct LightsCase
{
    const char* what;
    std::function<void(LightDraw&)> lights;
};

void PrintTo(const LightsCase& c, std::ostream* out)
{
    *out << c.what;
}

// An uber light casting a shadow into a map of its own.
mivoUberLightNode* addShadowingUber(LightDraw& t)
{
    auto* beam = t.addLight<mivoUberLightNode>(0, 0, 3.0f);
    t.setInt(beam, "usm", 1);
    auto* map = t.adopt(new mivo2DRenderableTextureNode("map" + std::to_string(t.m_lastId), &t.m_scene));
    mivoStatus status;
    beam->findAttribute("olds").connect(status, map->findAttribute("is"));
    return beam;
}

const LightsCase kLightsCases[] = {
    {"no light", [](LightDraw&) {}},
    {"one directional", [](LightDraw& t) { t.addLight<mivoDirectionalLightNode>(0, 0, 0); }},
    {"two wrapped directional",
     [](LightDraw& t)
     {
         for (int i = 0; i < 2; ++i)
             t.setInt(t.addLight<mivoDirectionalLightNode>(0, 0, 0), "udls", 1);
     }},
    {"one spherical ambient", [](LightDraw& t) { t.addLight<mivoSphericalAmbientLightNode>(0, 0, 0); }},
    {"three spherical ambient",
     [](LightDraw& t)
     {
         for (int i = 0; i < 3; ++i)
             t.setInt(t.addLight<mivoSphericalAmbientLightNode>(0, 0, 0), "usc", i % 2);
     }},
    {"one point", [](LightDraw& t) { t.setInt(t.addLight<mivoPointLightNode>(0, 0, 1), "decr", 3); }},
    {"two point without terms",
     [](LightDraw& t)
     {
         for (int i = 0; i < 2; ++i)
             t.setInt(t.addLight<mivoPointLightNode>(0, 0, 1), i ? "ed" : "es", 0);
     }},
    {"one uber", [](LightDraw& t) { t.addLight<mivoUberLightNode>(0, 0, 1); }},
    {"one shadowing uber", [](LightDraw& t) { addShadowingUber(t); }},
    {"two shadowing uber, without jitter, 32 samples",
     [](LightDraw& t)
     {
         for (int i = 0; i < 2; ++i)
         {
             auto* beam = addShadowingUber(t);
             t.setInt(beam, "uj", i);
             t.setInt(beam, "bs", 32);
             t.setInt(beam, "fs", 32);
         }
     }},
    {"one of each, shadowed",
     [](LightDraw& t)
     {
         t.addLight<mivoDirectionalLightNode>(0, 0, 0);
         t.addLight<mivoSphericalAmbientLightNode>(0, 0, 0);
         t.addLight<mivoPointLightNode>(0, 0, 1);
         addShadowingUber(t);
     }},
};

// The test material with its test template, each case under every lighting
// model.
class TestTemplateLights : public LightDraw, public ::testing::WithParamInterface<std::tuple<int32_t, LightsCase>>
{
};

TEST_P(TestTemplateLights, TheLightCodeOfEveryTypeAndCountCompiles)
{
    const auto& [brdf, c] = GetParam();
    setInt(m_material, "brdf", brdf);
    c.lights(*this);
    ASSERT_TRUE(m_material->authorShaders("", mivoTestMaterialNode::testTemplate("testLitSurface.cg")));
    expectLoaded(m_material);
}

INSTANTIATE_TEST_SUITE_P(Lights, TestTemplateLights,
                         ::testing::Combine(::testing::Values(0, 1, 2), ::testing::ValuesIn(kLightsCases)),
                         [](const ::testing::TestParamInfo<std::tuple<int32_t, LightsCase>>& info) {
                             return mivoCaseName(std::get<1>(info.param).what) + "Brdf" +
                                    std::to_string(std::get<0>(info.param));
                         });

// A material of every type with its shipped template: a new material of the
// type for each case, under the lighting models in turn. The particle
// family's templates leave the lights unused (a scene may still connect
// them, as the production's lighthouse lamp does).
struct ShippedMaterial
{
    const char* templateFile;
    bool takesLights;
    std::function<mivoSurfaceShaderNode*(LightDraw&, const std::string&)> make;
};

template <class T> mivoSurfaceShaderNode* makeLit(LightDraw& t, const std::string& name)
{
    return t.litMaterial<T>(name);
}

void PrintTo(const ShippedMaterial& c, std::ostream* out)
{
    *out << c.templateFile;
}

class ShippedTemplateLights : public LightDraw, public ::testing::WithParamInterface<ShippedMaterial>
{
protected:
    void SetUp() override
    {
        registerImageLoaders();
        LightDraw::SetUp();
    }

    void TearDown() override
    {
        LightDraw::TearDown();
        mivoImageManager::clearLoaders();
    }
};

TEST_P(ShippedTemplateLights, TheLightCodeOfEveryTypeAndCountCompiles)
{
    const ShippedMaterial& m = GetParam();
    ASSERT_TRUE(authorFrontFaceShader(9590));
    for (size_t i = 0; i < std::size(kLightsCases); ++i)
    {
        const LightsCase& c = kLightsCases[i];
        const int32_t brdf = static_cast<int32_t>(i % 3);
        SCOPED_TRACE(std::string(c.what) + ", brdf " + std::to_string(brdf));
        clearLog();
        m_lit = m.make(*this, "lit" + std::to_string(i));
        m_lights = 0;
        setInt(m_lit, "brdf", brdf);
        c.lights(*this);
        authorLit(m.templateFile, 9600 + 20 * static_cast<int32_t>(i));
        expectLoaded(m_lit, m.takesLights);
    }
}

INSTANTIATE_TEST_SUITE_P(Materials, ShippedTemplateLights,
                         ::testing::Values(ShippedMaterial{"native.cg", true, makeLit<mivoNativeShaderNode>},
                                           ShippedMaterial{"fur.cg", true, makeLit<mivoFurShaderNode>},
                                           ShippedMaterial{"particleShader.cg", false, makeLit<mivoParticleShaderNode>},
                                           ShippedMaterial{"cloudShader.cg", false, makeLit<mivoCloudShaderNode>},
                                           ShippedMaterial{"blitterObjectShader.cg", false,
                                                           makeLit<mivoBlitterObjectShaderNode>}),
                         [](const ::testing::TestParamInfo<ShippedMaterial>& info)
                         { return mivoCaseName(info.param.templateFile); });
} // namespace
