/*
 * Checks light nodes in a small scene by two routes: reading evaluated plugs (position, direction,
 * matrices, wrap scale) and matching text in the shader code a light generates. A test adds nodes,
 * writes plugs by their short names and marks them dirty, then reads a plug or calls
 * contribution(). That call replaces the shader and both program containers, so variable() and
 * direct reads of the containers refer to the latest call. Expected names such as mivoValue5
 * depend on the order in which a light asks for temporaries. A second fixture adds an uber light
 * under its own transform and a shadow map node that can be connected to it.
 */
#include "graph/mivoNodeContainer.h"
#include "graph/mivoTransformNode.h"
#include "nodes/materials/mivoDirectionalLightNode.h"
#include "nodes/materials/mivoPointLightNode.h"
#include "nodes/materials/mivoSphericalAmbientLightNode.h"
#include "nodes/materials/mivoUberLightNode.h"
#include "nodes/textures/mivo2DRenderableTextureNode.h"
#include "render/mivoAuthoringProgramContainer.h"
#include "render/mivoCgShader.h"
#include "render/mivoTextureHolder.h"
#include "tests/support/mivoTestApp.h"
#include "tests/support/mivoTestDirectory.h"
#include "tests/support/mivoTestMaterialNode.h"

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Half of pi: the rotation plugs are fed radians, as the expected directions below confirm.
constexpr float kQuarterTurn = 1.5707963f;

// Lights in a scene, and a material whose fragment program their code goes into.
class LightNode : public mivoTestFixture
{
protected:
    // The world transform becomes the root before anything else is added, so tests can hang lights
    // under it. The material sits in the scene without a parent; its job is to be the owner of the
    // shader that contribution() builds.
    LightNode()
    {
        m_world = add<mivoTransformNode>("world", nullptr);
        m_scene.setRootNode(m_world);
        m_material = new mivoTestMaterialNode("stone", &m_scene);
        m_material->setId(++m_lastId);
        m_scene.add(m_material);
    }

    // A destructor body runs before the members are destroyed, so the container is emptied while
    // m_app and the other members still exist.
    ~LightNode() override { m_scene.clear(); }

    // Creates a node, numbers it, registers it in the scene and only then gives it a parent. Ids
    // come from one counter, so no two nodes of a fixture share one.
    template <class T> T* add(const std::string& name, mivoDagNode* parent)
    {
        T* node = new T(name, &m_scene);
        node->setId(++m_lastId);
        m_scene.add(node);
        mivoStatus status;
        // A transform with no parent still calls addParent, with a null path, which is how the
        // world node is placed. Any other type with no parent skips the call and stays outside the
        // hierarchy, where its dagPath() is null.
        if (parent != nullptr || std::is_same_v<T, mivoTransformNode>)
            node->addParent(status, parent ? parent->dagPath() : nullptr);
        return node;
    }

    static void set(mivoDependencyNode* node, const std::string& name, float value)
    {
        mivoStatus status;
        const mivoAttributeHandle plug = node->findAttribute(name);
        // A fatal assertion needs a function returning void, and it leaves this helper, not the
        // calling test. A misspelt plug name is reported here and the test carries on with the old
        // value.
        ASSERT_FALSE(plug.isNull()) << name;
        plug.setFloat(status, value);
        // Writing the value is followed by an explicit dirty propagation, so plugs computed from
        // this one are recomputed at their next read. The dirtiness test below relies on this
        // step.
        plug.propagateDirty();
    }

    static void setInt(mivoDependencyNode* node, const std::string& name, int32_t value)
    {
        mivoStatus status;
        const mivoAttributeHandle plug = node->findAttribute(name);
        ASSERT_FALSE(plug.isNull()) << name;
        plug.setInt(status, value);
        plug.propagateDirty();
    }

    static void set3(mivoDependencyNode* node, const std::string& name, float x, float y, float z)
    {
        const float values[3] = {x, y, z};
        const mivoAttributeHandle plug = node->findAttribute(name);
        mivoStatus status;
        // A compound plug is written through its children 0, 1 and 2, and each child is marked
        // dirty right after its own write.
        for (int i = 0; i < 3; ++i)
        {
            plug.child(i).setFloat(status, values[i]);
            plug.child(i).propagateDirty();
        }
    }

    // The value after the frame's traversal has placed the node.
    static mivoVector4 triple(mivoDependencyNode* node, const std::string& name)
    {
        // The returned matrix is dropped; the call is made for its effect of bringing the node's
        // placement up to date before the plug is read. A node outside the hierarchy has no path
        // and goes straight to the read.
        if (mivoDagPath* path = node->dagPath())
            path->worldMatrix();
        const mivoAttributeHandle plug = node->findAttribute(name);
        // Zeroed first because the read status is not examined: a component that is not written
        // comes back as 0.
        float values[3] = {};
        mivoStatus status;
        for (int i = 0; i < 3; ++i)
            plug.child(i).getFloat(status, values[i]);
        return mivoVector4(values[0], values[1], values[2], 0.0f);
    }

    // The code a light emits for its plug into a fresh pass of the material's colour shader.
    std::string contribution(mivoLightNode* light, const std::string& plug = "lcd", uint8_t inlineFlag = 0)
    {
        // A fresh shader for each call restarts the numbering of temporaries, which lets a loop
        // expect the same mivoValue names in every round. The previous shader is released here, so
        // container pointers kept from an earlier call must not be used afterwards.
        m_shader = std::make_unique<mivoCgShader>(m_material, "sp");
        mivoShaderPass* pass = m_shader->addPass();
        // The second argument selects the program: 0 for vertex, 1 for fragment. Both are put in
        // the pass before code is generated, because a light may need values carried from the
        // vertex program to the fragment program.
        m_vertex = new mivoAuthoringProgramContainer(pass, 0, "ATI");
        m_fragment = new mivoAuthoringProgramContainer(pass, 1, "ATI");
        pass->add(m_vertex);
        pass->add(m_fragment);
        // Starts as a failure, so the check below passes only if generateOutputCode itself reports
        // success.
        mivoStatus status(mivoStatus::kFailure);
        light->generateOutputCode(status, light->findAttribute(plug), m_fragment, inlineFlag);
        EXPECT_TRUE(status.ok());
        return m_fragment->code();
    }

    // The expression the fragment program recorded for the light's plug.
    std::string variable(mivoLightNode* light, const std::string& plug)
    {
        // Needs an earlier contribution() call, since m_fragment is null until then, and the
        // answer belongs to that latest call.
        return m_fragment->programVariable(light->findAttribute(plug).attribute());
    }

    static bool has(const std::string& code, const std::string& text) { return code.find(text) != std::string::npos; }

    // Declared first, so it is constructed before the scene and destroyed after it.
    mivoTestApp m_app;
    mivoNodeContainer m_scene;
    mivoTransformNode* m_world = nullptr;
    mivoTestMaterialNode* m_material = nullptr;
    // Last id handed out. The derived fixture and tests that create nodes by hand must increment
    // it too, or ids would collide.
    int32_t m_lastId = 0;
    std::unique_ptr<mivoCgShader> m_shader;
    // Both pointers are replaced by every contribution() call and refer to the programs in
    // m_shader's pass.
    mivoAuthoringProgramContainer* m_vertex = nullptr;
    mivoAuthoringProgramContainer* m_fragment = nullptr;
};

// A light looks along its local negative z axis, and scale must change neither its position nor
// the unit length of its direction. Turning a quarter about y takes (0,0,-1) to (-1,0,0); a
// quarter about x takes it to (0,1,0), even with scales 2, 3 and 0.5.
TEST_F(LightNode, PositionAndDirectionFollowScaledAndRotatedTransforms)
{
    struct Case
    {
        const char* what;
        float t[3], r[3], s[3];
        float position[3], direction[3];
    };
    const Case cases[] = {
        {"moved", {1, 2, 3}, {0, 0, 0}, {1, 1, 1}, {1, 2, 3}, {0, 0, -1}},
        {"turned about y", {0, 0, 0}, {0, kQuarterTurn, 0}, {1, 1, 1}, {0, 0, 0}, {-1, 0, 0}},
        {"scaled and turned about x", {4, 0, -2}, {kQuarterTurn, 0, 0}, {2, 3, 0.5f}, {4, 0, -2}, {0, 1, 0}},
        {"scaled along the axis", {0, -1, 0}, {0, 0, 0}, {1, 1, 7}, {0, -1, 0}, {0, 0, -1}},
    };
    // One transform and one light serve all the cases, so from the second case on the test also
    // shows that a moved parent refreshes outputs that were already read.
    mivoTransformNode* place = add<mivoTransformNode>("place", m_world);
    auto* light = add<mivoDirectionalLightNode>("sun", place);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        set3(place, "t", c.t[0], c.t[1], c.t[2]);
        set3(place, "r", c.r[0], c.r[1], c.r[2]);
        set3(place, "s", c.s[0], c.s[1], c.s[2]);
        const mivoVector4 position = triple(light, "lps");
        const mivoVector4 direction = triple(light, "ldr");
        // A tolerance is needed because the quarter turn is a rounded constant, so its cosine is
        // not exactly zero.
        EXPECT_NEAR(position.x, c.position[0], 1e-5f);
        EXPECT_NEAR(position.y, c.position[1], 1e-5f);
        EXPECT_NEAR(position.z, c.position[2], 1e-5f);
        EXPECT_NEAR(direction.x, c.direction[0], 1e-5f);
        EXPECT_NEAR(direction.y, c.direction[1], 1e-5f);
        EXPECT_NEAR(direction.z, c.direction[2], 1e-5f);
    }
}

TEST_F(LightNode, ALightOutsideTheHierarchySitsAtTheOriginLookingDownZ)
{
    // With a null parent and a type other than the transform, add() makes no addParent call, which
    // gives the null path asserted next.
    auto* light = add<mivoPointLightNode>("loose", nullptr);
    ASSERT_EQ(light->dagPath(), nullptr);
    const mivoVector4 position = triple(light, "lps");
    const mivoVector4 direction = triple(light, "ldr");
    EXPECT_EQ(position.x, 0.0f);
    EXPECT_EQ(position.y, 0.0f);
    EXPECT_EQ(position.z, 0.0f);
    EXPECT_EQ(direction.x, 0.0f);
    EXPECT_EQ(direction.y, 0.0f);
    EXPECT_EQ(direction.z, -1.0f);
}

TEST_F(LightNode, WrapScaleIsTheReciprocalOfOneMinusTheOffset)
{
    auto* light = add<mivoDirectionalLightNode>("sun", m_world);
    struct Case
    {
        float offset;
        float scale;
    };
    // 1/(1-offset) traced: -0.2 gives 1/1.2, 0.5 gives 2, and 1 divides by zero and must come out
    // as infinity, not as a clamped number.
    const Case cases[] = {{-0.2f, 1.0f / 1.2f}, {0.5f, 2.0f}, {1.0f, std::numeric_limits<float>::infinity()}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.offset);
        set(light, "dlsc", c.offset);
        float scale = 0.0f;
        mivoStatus status;
        light->findAttribute("dlscd").getFloat(status, scale);
        EXPECT_FLOAT_EQ(scale, c.scale);
    }
}

// The mode picks a text pattern into which the given expression is pasted, so "d" with mode 4
// becomes "(1.0-d)". Modes outside 0 to 5, on either side, give an empty string.
TEST_F(LightNode, TermModes)
{
    struct Case
    {
        int32_t mode;
        const char* factor;
    };
    const Case cases[] = {{0, "1.0"}, {1, "0.0"}, {2, "d"}, {3, "saturate(d)"}, {4, "(1.0-d)"}, {5, "saturate(1.0-d)"},
                          {6, ""},    {-1, ""}};
    for (const Case& c : cases)
        EXPECT_EQ(mivoLightNode::applyTermMode(c.mode, "d"), c.factor) << c.mode;
}

// Inputs that alter the generated text must dirty the contribution so that it is generated again;
// inputs that change just a value must leave it clean, or each animated intensity or colour would
// force new code. Being a float does not decide it: "ss" is one and still dirties.
TEST_F(LightNode, ProgramShapingInputsDirtyTheContributionAndValuesDoNot)
{
    auto* light = add<mivoUberLightNode>("beam", m_world);
    const mivoAttributeHandle diffuse = light->findAttribute("lcd");
    mivoStatus status;
    struct Case
    {
        const char* input;
        bool isFloat;
        bool dirties;
    };
    const Case cases[] = {{"usc", false, true},   {"lso", false, true}, {"ldo", false, true},  {"udls", false, true},
                          {"ed", false, true},    {"es", false, true},  {"decr", false, true}, {"usm", false, true},
                          {"bs", false, true},    {"uj", false, true},  {"ss", true, true},    {"i", true, false},
                          {"smoff", true, false}, {"jits", true, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.input);
        // Evaluating first clears the dirtiness left by the previous case, so what is seen after
        // the write comes from this input alone.
        diffuse.evaluate(status);
        ASSERT_FALSE(diffuse.isDirty());
        if (c.isFloat)
            set(light, c.input, 0.25f);
        else
            setInt(light, c.input, 1);
        EXPECT_EQ(diffuse.isDirty(), c.dirties);
    }
    for (const char* color : {"lc", "shc"})
    {
        diffuse.evaluate(status);
        set3(light, color, 0.5f, 0.5f, 0.5f);
        EXPECT_FALSE(diffuse.isDirty()) << color;
    }
}

TEST_F(LightNode, EveryLightEndsWithTheAccumulationIntoTheSums)
{
    auto* sun = add<mivoDirectionalLightNode>("sun", m_world);
    // Mode 4 from "lso" is the factor on the running sum and mode 2 from "ldo" the factor on the
    // light's own term. With d as the light's variable the statement becomes
    // d=(1.0-d)*lightDiffuse+d*d.
    setInt(sun, "lso", 4);
    setInt(sun, "ldo", 2);
    const std::string code = contribution(sun);
    // Read after contribution(), because the names are recorded while the code is generated.
    const std::string d = variable(sun, "lcd");
    const std::string s = variable(sun, "lcs");
    ASSERT_FALSE(d.empty());
    ASSERT_NE(d, s);
    EXPECT_TRUE(has(code, d + "=(1.0-" + d + ")*lightDiffuse+" + d + "*" + d + ";\n")) << code;
    EXPECT_TRUE(has(code, s + "=(1.0-" + s + ")*lightSpecular+" + s + "*" + s + ";\n")) << code;
    // Matched as one string, so the two sums must be written back to back, diffuse before
    // specular.
    EXPECT_TRUE(has(code, "lightDiffuse=" + d + ";\nlightSpecular=" + s + ";\n")) << code;
    // The temporaries start at zero: a term left out adds nothing.
    EXPECT_TRUE(has(code, "float3 " + s + "=float3(0.0,0.0,0.0);")) << code;

    // A mode outside the table leaves its factor empty; the statements stay.
    setInt(sun, "lso", 6);
    EXPECT_TRUE(has(contribution(sun), "=*lightDiffuse+"));
}

TEST_F(LightNode, WhichPlugsEachLightTypeAnswers)
{
    auto* sun = add<mivoDirectionalLightNode>("sun", m_world);
    auto* ambient = add<mivoSphericalAmbientLightNode>("glow", m_world);
    auto* lamp = add<mivoPointLightNode>("lamp", m_world);
    auto* beam = add<mivoUberLightNode>("beam", m_world);
    struct Case
    {
        mivoLightNode* light;
        bool answersSpecular;
    };
    // The directional and ambient lights emit their code for the diffuse and the specular plug
    // alike; the point and uber lights do so for the diffuse plug alone. The status must be ok in
    // every combination, as contribution() checks it.
    const Case cases[] = {{sun, true}, {ambient, true}, {lamp, false}, {beam, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.light->name());
        EXPECT_TRUE(has(contribution(c.light, "lcd"), "lightDiffuse="));
        EXPECT_EQ(has(contribution(c.light, "lcs"), "lightDiffuse="), c.answersSpecular);
        // Any other plug is a plain parameter.
        EXPECT_FALSE(has(contribution(c.light, "lc"), "lightDiffuse="));
    }
}

TEST_F(LightNode, AskedInlineTheCodeIsEmittedAndTheErrorLogged)
{
    auto* lamp = add<mivoPointLightNode>("lamp", m_world);
    // The inline request is reported in the log but is not a failure: the status stays ok and the
    // full code is still produced.
    EXPECT_TRUE(has(contribution(lamp, "lcd", 1), "lightDiffuse="));
    EXPECT_EQ(logCount("cannot be calculated inline"), 1);
}

TEST_F(LightNode, SpecularTermFollowsTheMaterialsBrdf)
{
    auto* sun = add<mivoDirectionalLightNode>("sun", m_world);
    auto* lamp = add<mivoPointLightNode>("lamp", m_world);
    auto* beam = add<mivoUberLightNode>("beam", m_world);
    struct Case
    {
        int32_t brdf;
        const char* term;
    };
    // Values 1 and 2 choose between two forms of the specular power, one built on reflectedView
    // and one on viewVector. With 0 and 3 no shininess expression may appear at all.
    const Case cases[] = {
        {0, nullptr}, {1, ",reflectedView)),shininess)"}, {2, "-viewVector))),shininess)"}, {3, nullptr}};
    // The casts give the braced list a single element type, which the range loop needs to deduce
    // it. Each of the four values is tried on all three lights.
    for (const Case& c : cases)
        for (mivoLightNode* light :
             {static_cast<mivoLightNode*>(sun), static_cast<mivoLightNode*>(lamp), static_cast<mivoLightNode*>(beam)})
        {
            SCOPED_TRACE(light->name() + " brdf " + std::to_string(c.brdf));
            // The switch is on the material, not on the light: the light finds it through the
            // shader its code goes into.
            setInt(m_material, "brdf", c.brdf);
            const std::string code = contribution(light);
            EXPECT_EQ(has(code, "shininess)"), c.term != nullptr) << code;
            if (c.term)
            {
                EXPECT_TRUE(has(code, c.term)) << code;
            }
        }
    // The uber light's specular term is masked by its spot factor.
    setInt(m_material, "brdf", 1);
    EXPECT_TRUE(has(contribution(beam), "shininess)*mivoValue"));
}

TEST_F(LightNode, PointLightDecayAndItsSpecularShare)
{
    auto* lamp = add<mivoPointLightNode>("lamp", m_world);
    // Picks a material value with a specular term, so the "aos" switch has something to scale.
    setInt(m_material, "brdf", 2);
    struct Case
    {
        int32_t decay;
        int32_t specularToo;
        const char* factor;
    };
    // The decay value selects the falloff text over the distance in mivoValue3: at distance 2,
    // decay 1 gives 1/2, decay 2 gives 1/4 and decay 3 gives 1/8. The unlisted value 7 behaves
    // like 0, with no falloff.
    const Case cases[] = {{0, 0, "=1.0;"},
                          {1, 1, "=1.0/mivoValue3;"},
                          {2, 0, "=1.0/(mivoValue3*mivoValue3);"},
                          {3, 1, "=1.0/pow(mivoValue3,3.0);"},
                          {7, 0, "=1.0;"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.decay);
        setInt(lamp, "decr", c.decay);
        setInt(lamp, "aos", c.specularToo);
        const std::string code = contribution(lamp);
        // D, S, then L, DIST, N and A in that order.
        EXPECT_TRUE(has(code, "mivoValue5" + std::string(c.factor))) << code;
        EXPECT_TRUE(has(code, "mivoValue4*=mivoValue5;")) << code;
        // The specular temporary is scaled by the falloff just when "aos" is on; the line before
        // must be there either way.
        EXPECT_EQ(has(code, "mivoValue1*=mivoValue5;"), c.specularToo != 0) << code;
    }
    // Neither term: both contributions are zero, the epilogue still runs.
    setInt(lamp, "ed", 0);
    setInt(lamp, "es", 0);
    const std::string code = contribution(lamp);
    // The blank after each equals sign is part of the match. The ambient light's zero statement,
    // tested further down, has none.
    EXPECT_TRUE(has(code, "mivoValue0= float3(0.0,0.0,0.0);\nmivoValue1= float3(0.0,0.0,0.0);")) << code;
    EXPECT_TRUE(has(code, "lightDiffuse=mivoValue0;")) << code;
}

// The light takes the position the fragment program shares with every other
// light into its own space and carries nothing of its own from the vertex
// program: any number of them fits the fragment profile's interpolators.
TEST_F(LightNode, SphericalAmbientLightsShareTheFragmentPosition)
{
    auto* glow = add<mivoSphericalAmbientLightNode>("glow", m_world);
    auto* second = add<mivoSphericalAmbientLightNode>("second", m_world);
    const std::string code = contribution(glow);
    // D, S, then the local position, F and Q.
    EXPECT_TRUE(has(code, "\nmivoValue2=mul(")) << code;
    // The point is moved into the light's space first, and the dot product of that result with
    // itself is its squared distance from the light's centre.
    EXPECT_TRUE(has(code, ",float4(worldPos.xyz,1.0));\nmivoValue4.y=dot(mivoValue2.xyz,mivoValue2.xyz);")) << code;
    EXPECT_TRUE(has(code, "=1.0-saturate(mivoValue3);")) << code;
    EXPECT_TRUE(has(code, "\nmivoValue1=float3(0.0,0.0,0.0);")) << code;

    mivoStatus status;
    // Called directly, not through contribution(), which would start a new pass: both lights have
    // to write into the same fragment program for the sharing to be visible.
    second->generateOutputCode(status, second->findAttribute("lcd"), m_fragment, 0);
    ASSERT_TRUE(status.ok());
    const std::string vertex = m_vertex->code();
    size_t carried = 0;
    // Counts each place where the vertex program mentions the world position. A second light that
    // carried its own copy would raise the count to 2.
    for (size_t at = vertex.find("vertexWorldPos.xyz"); at != std::string::npos;
         at = vertex.find("vertexWorldPos.xyz", at + 1))
        ++carried;
    EXPECT_EQ(carried, 1u) << "one world position for both lights\n" << vertex;
    EXPECT_FALSE(has(vertex, "mivoTemporary")) << vertex;

    // With "affs" on, the specular term is a copy of the diffuse one instead of the zero seen
    // above.
    setInt(glow, "affs", 1);
    EXPECT_TRUE(has(contribution(glow), "mivoValue1=mivoValue0;"));
}

TEST_F(LightNode, SphericalAmbientSpaceIsTheInverseWorldMatrix)
{
    mivoTransformNode* place = add<mivoTransformNode>("place", m_world);
    set3(place, "t", 1.0f, 2.0f, 3.0f);
    set3(place, "s", 2.0f, 2.0f, 4.0f);
    auto* glow = add<mivoSphericalAmbientLightNode>("glow", place);
    mivoMatrix space;
    mivoStatus status;
    glow->findAttribute("sm").getMatrix(status, space);
    // By hand: (2,2,5) minus the translation (1,2,3) is (1,0,2), and dividing by the scale (2,2,4)
    // gives (0.5,0,0.5).
    const mivoVector4 local = space.transformVector(mivoVector4(2.0f, 2.0f, 5.0f, 1.0f));
    EXPECT_NEAR(local.x, 0.5f, 1e-6f);
    EXPECT_NEAR(local.y, 0.0f, 1e-6f);
    EXPECT_NEAR(local.z, 0.5f, 1e-6f);
}

// The uber light's projection, its jitter texture and its shadow block.
class UberLight : public LightNode
{
protected:
    // The base constructor has already made the world node, so the beam's transform can be
    // parented to it. The shadow map node joins the scene unconnected; tests that want shadows
    // call connectShadowMap().
    UberLight()
    {
        m_place = add<mivoTransformNode>("beamPlace", m_world);
        m_beam = add<mivoUberLightNode>("beam", m_place);
        m_map = new mivo2DRenderableTextureNode("shadowMap", &m_scene);
        m_map->setId(++m_lastId);
        m_scene.add(m_map);
    }

    // Links the beam's "olds" output to an input of the given node. The input name is a parameter
    // because a node that is not a shadow map offers a different one.
    void connectShadowMap(mivoDependencyNode* to, const std::string& input = "is")
    {
        mivoStatus status;
        m_beam->findAttribute("olds").connect(status, to->findAttribute(input));
        ASSERT_TRUE(status.ok());
    }

    mivoTransformNode* m_place = nullptr;
    mivoUberLightNode* m_beam = nullptr;
    mivo2DRenderableTextureNode* m_map = nullptr;
};

TEST_F(UberLight, ProjectionIsTheFrustumAfterTheInverseWorldMatrix)
{
    mivoTransformNode* place = m_place;
    set3(place, "t", 0.0f, 10.0f, 0.0f);
    // Turning by minus a quarter about x takes the viewing direction (0,0,-1) to (0,-1,0),
    // straight down.
    set3(place, "r", -kQuarterTurn, 0.0f, 0.0f);
    set(m_beam, "ncp", 0.5f);
    set(m_beam, "fcp", 50.0f);
    mivoMatrix projection;
    mivoStatus status;
    m_beam->findAttribute("tpm").getMatrix(status, projection);

    // The light looks down from y 10: the point below it at y 0 is 10 away,
    // in the middle of its image. A glFrustum of half extent n tan(0.785375).
    const float n = 0.5f, f = 50.0f, h = n * std::tan(0.785375f);
    const mivoVector4 below = projection.transformVector(mivoVector4(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_NEAR(below.x, 0.0f, 1e-4f);
    EXPECT_NEAR(below.y, 0.0f, 1e-4f);
    EXPECT_NEAR(below.w, 10.0f, 1e-4f);
    // With n 0.5 and f 50 this is 50.5/49.5*10 - 50/49.5, about 9.19, before the division by w.
    EXPECT_NEAR(below.z, (f + n) / (f - n) * 10.0f - 2.0f * f * n / (f - n), 1e-4f);
    // A point 2 to the side at the same depth lands at n/h * 2 / 10 in x.
    const mivoVector4 side = projection.transformVector(mivoVector4(2.0f, 0.0f, 0.0f, 1.0f));
    // The half angle is almost 45 degrees, so n/h is about 1 and the expected x is close to 0.2.
    EXPECT_NEAR(side.x / side.w, n / h * 0.2f, 1e-4f);
    EXPECT_NEAR(side.w, 10.0f, 1e-4f);

    // The far distance reshapes it.
    set(m_beam, "fcp", 20.0f);
    // Read again after the change, so a projection kept from the first read would fail: the
    // expected z is now about 9.49.
    m_beam->findAttribute("tpm").getMatrix(status, projection);
    EXPECT_NEAR(projection.transformVector(mivoVector4(0.0f, 0.0f, 0.0f, 1.0f)).z,
                (20.0f + n) / (20.0f - n) * 10.0f - 2.0f * 20.0f * n / (20.0f - n), 1e-4f);
}

TEST_F(UberLight, JitterTexelsAreTheGeneratorsSequence)
{
    const std::vector<uint8_t> texels = mivoUberLightNode::jitterTexels();
    // Three bytes for each of 64*64*64 texels, 786432 in all.
    ASSERT_EQ(texels.size(), 64u * 64u * 64u * 3u);
    // The engine's generator from seed 0, red then green per texel.
    uint32_t state = 0;
    auto next = [&state]
    {
        // The largest state is 1770874, and 2416 times that plus 374441 is 4278806025, which still
        // fits 32 unsigned bits. The product therefore does not wrap before the remainder is
        // taken.
        state = (2416u * state + 374441u) % 1770875u;
        // The mix of float and double is deliberate to the bit: the reciprocal is rounded to
        // float, multiplied in double and rounded to float again. Since floor follows, another
        // rounding could shift a byte by one. The first two states, 374441 and 106772, give 53 and
        // 15.
        return static_cast<uint8_t>(std::floor(255.0f * float(double(state) * double(1.0f / 1770874.0f))));
    };
    for (size_t texel = 0; texel < 64 * 64 * 64; ++texel)
    {
        const uint8_t red = next();
        const uint8_t green = next();
        // The third byte is 0 and takes no number from the generator, so two draws are used per
        // texel.
        if (texels[3 * texel] != red || texels[3 * texel + 1] != green || texels[3 * texel + 2] != 0)
        {
            ADD_FAILURE() << "texel " << texel;
            // Stops at the first mismatch, since one wrong step would otherwise report up to
            // 262144 failures.
            break;
        }
    }
    // A second call must start again from the seed instead of continuing the sequence.
    EXPECT_EQ(texels, mivoUberLightNode::jitterTexels());
    // One 3D texture for every uber light, answered for "rtex".
    mivoTextureHolder* jitter = m_beam->textureForAttribute("rtex");
    ASSERT_NE(jitter, nullptr);
    EXPECT_EQ(jitter->textureKind(), eMivoTexture3D);
    EXPECT_EQ(jitter->samplerState0(), 0);
    EXPECT_EQ(jitter->samplerState3(), 3);
    EXPECT_EQ(add<mivoUberLightNode>("second", m_world)->textureForAttribute("rtex"), jitter);
    EXPECT_EQ(m_beam->textureForAttribute("cs"), nullptr);
}

TEST_F(UberLight, RendersItsViewAndItsShadowMapPasses)
{
    // Passes 0 and 2 are accepted while 1 between them is refused, so the answer is not a simple
    // range check.
    EXPECT_TRUE(m_beam->rendersPass(0));
    EXPECT_FALSE(m_beam->rendersPass(1));
    EXPECT_TRUE(m_beam->rendersPass(2));
    EXPECT_NE(m_beam->renderTarget(), nullptr);
}

TEST_F(UberLight, ShadowStatementsOnlyWithAShadowMapNodeOnTheOutput)
{
    struct Case
    {
        const char* what;
        int32_t useShadowMap;
        bool connectMap;
        bool shadowed;
    };
    // Order matters: a connection made in one case stays for the next, so the case with nothing
    // connected has to come first.
    const Case cases[] = {
        {"nothing on the output", 1, false, false},
        {"no shadow map in use", 0, true, false},
        {"a shadow map node on the output", 1, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        setInt(m_beam, "usm", c.useShadowMap);
        // Connects once; the third case finds the link made by the second.
        if (c.connectMap && m_beam->findAttribute("olds").numDestinations() == 0)
            connectShadowMap(m_map);
        const std::string code = contribution(m_beam);
        EXPECT_EQ(has(code, "poissonDisc[i]"), c.shadowed) << code;
        EXPECT_TRUE(has(code, "*=saturate(max(0.5-length(")) << "the cone stays";
    }

    // A node of another kind holds no shadow map.
    mivoStatus status;
    // "usm" is still 1 from the last case, so the kind of the connected node is what decides the
    // result here.
    m_beam->findAttribute("olds").disconnect(status, m_map->findAttribute("is"));
    auto* other = new mivoTestMaterialNode("notAMap", &m_scene);
    other->setId(++m_lastId);
    m_scene.add(other);
    connectShadowMap(other, "dsc");
    EXPECT_FALSE(has(contribution(m_beam), "poissonDisc[i]"));
}

TEST_F(UberLight, SampleCountsStayWithinThePoissonDisc)
{
    setInt(m_beam, "usm", 1);
    connectShadowMap(m_map);
    // A count beyond the disc takes the whole disc, with one warning per
    // value; one below 0 takes no sample, as 0 does.
    struct Case
    {
        int32_t blockers, filters;
        const char* search;
        const char* filter;
        std::vector<std::string> warnings;
    };
    // The lowest int is written as -2147483647 - 1 because 2147483648 does not fit an int literal.
    // It becomes 0 samples without a warning, just as -4 does.
    const Case cases[] = {
        {16, 16, "for(int i=0;i<16;++i)", "for(int i=0;i<16;i++)", {}},
        {0, 32, "for(int i=0;i<0;++i)", "for(int i=0;i<32;i++)", {}},
        {33,
         1000,
         "for(int i=0;i<32;++i)",
         "for(int i=0;i<32;i++)",
         {"\"bs\" 33 is above its limit 32; clamped", "\"fs\" 1000 is above its limit 32; clamped"}},
        {-4, 8, "for(int i=0;i<0;++i)", "for(int i=0;i<8;i++)", {}},
        {2147483647,
         -2147483647 - 1,
         "for(int i=0;i<32;++i)",
         "for(int i=0;i<0;i++)",
         {"\"bs\" 2147483647 is above its limit 32; clamped"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.search);
        // Cleared before the plugs are set, so the counts below cover this case alone.
        clearLog();
        setInt(m_beam, "bs", c.blockers);
        setInt(m_beam, "fs", c.filters);
        const std::string code = contribution(m_beam);
        // The two loops are told apart by their increment: ++i in the blocker search and i++ in
        // the filter.
        EXPECT_TRUE(has(code, c.search)) << code;
        EXPECT_TRUE(has(code, c.filter)) << code;
        // Generates the same code a second time: the counts below must not grow, which proves one
        // warning per value and not one per generation.
        contribution(m_beam);
        EXPECT_EQ(logCount("WARNING"), static_cast<int>(c.warnings.size())) << logText();
        for (const std::string& warning : c.warnings)
            EXPECT_EQ(logCount(warning), 1) << warning;
    }
}

TEST_F(UberLight, OutsideTheMapIsShadowedOnlyWhenAskedTo)
{
    setInt(m_beam, "usm", 1);
    connectShadowMap(m_map);
    // Value 1 alone makes points beyond the map dark (0.0); 0 and 2 both leave them lit (1.0).
    for (int32_t outside : {0, 1, 2})
    {
        setInt(m_beam, "smc", outside);
        const std::string code = contribution(m_beam);
        const std::string expected = outside == 1 ? "=0.0;" : "=1.0;";
        // The newline in the match ties the assignment to the comparison directly above it.
        EXPECT_TRUE(has(code, ">1.0)\nmivoValue9" + expected)) << code;
    }
    // Without jitter the offset is the constant float2(1.0); with it, the code samples a 3D
    // texture.
    setInt(m_beam, "uj", 0);
    EXPECT_TRUE(has(contribution(m_beam), "=float2(1.0);"));
    setInt(m_beam, "uj", 1);
    EXPECT_TRUE(has(contribution(m_beam), "=tex3D("));
}

TEST_F(UberLight, PlainProjectionDropsTheOrientationAndTheCone)
{
    // With "csi" on, neither the factor ending in the surface normal nor the cone's edge falloff
    // may appear in the text.
    setInt(m_beam, "csi", 1);
    const std::string code = contribution(m_beam);
    EXPECT_FALSE(has(code, "normal));")) << code;
    EXPECT_FALSE(has(code, "0.5-length(")) << code;
}
} // namespace
