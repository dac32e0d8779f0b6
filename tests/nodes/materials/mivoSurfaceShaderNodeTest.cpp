/*
 * Tests a surface material node: the bytes of its Fresnel ramp and the texture that holds them,
 * which inputs make its shader outputs compute again, and the shader text made for it. A fixture
 * puts one node into a scene; the tests set or connect its attributes and read the result.
 * Settings reach the programs as defines, while attributes such as "col" become bindings in the
 * authored description. Attributes are set before defines are collected or a template is authored,
 * since both describe the node as it stands then.
 */
#include "nodes/materials/mivoSurfaceShaderNode.h"

#include "graph/mivoAttribute.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoAttributeFactory.h"
#include "graph/mivoDirtyPropagation.h"
#include "graph/mivoNodeContainer.h"
#include "graph/mivoShaderAuthor.h"
#include "render/mivoAuthoringProgramContainer.h"
#include "render/mivoCgShader.h"
#include "tests/support/mivoTestApp.h"
#include "tests/support/mivoTestDirectory.h"
#include "tests/support/mivoTestMaterialNode.h"

#include <map>
#include <string>

namespace
{
class SurfaceShaderNode : public mivoTestFixture
{
protected:
    SurfaceShaderNode()
    {
        m_node = new mivoTestMaterialNode("stone", &m_scene);
        // Authored bindings name the node by this id: the tests expect "7 col" and "7 ftex" in its
        // descriptions.
        m_node->setId(7);
        m_scene.add(m_node);
    }

    void setInt(const char* name, int32_t value)
    {
        mivoStatus status;
        const mivoAttributeHandle plug = m_node->findAttribute(name);
        plug.setInt(status, value);
        plug.propagateDirty();
    }

    // A dynamic int input of the node, as a scene's "AA" line makes it.
    mivoAttributeHandle addInput(const std::string& name)
    {
        mivoAttributeBlueprint* blueprint = createIntBlueprint(name, 0);
        mivoStatus status;
        blueprint->setDynamic(status, true);
        return createAttributeInstance(m_node, blueprint);
    }

    // The defines of the node's programs of that kind for its shader "sp" (or "dsp").
    std::string defines(int32_t kind, const std::string& shaderName = "sp")
    {
        // A temporary shader with one pass is enough to ask the node for its defines. Kind 0 is
        // the vertex program and kind 1 the fragment program. The returned text is a copy and
        // outlives the shader.
        mivoCgShader shader(m_node, shaderName);
        mivoShaderPass* pass = shader.addPass();
        auto* program = new mivoAuthoringProgramContainer(pass, kind, "ATI");
        pass->add(program);
        std::string text;
        m_node->appendProgramDefines(program, text);
        return text;
    }

    // Constructed before the scene and destroyed after it, so the scene lives entirely within the
    // app's lifetime; keep this order of members.
    mivoTestApp m_app;
    mivoNodeContainer m_scene;
    mivoTestMaterialNode* m_node;
};

// For selector 1 the ramp starts at 5, jumps to 251 at texel 1, then falls through 77 at texel 100
// and 15 at texel 255 to 5 at texel 511. Texel 0 thus carries the byte of the far end, not that of
// its neighbour.
TEST_F(SurfaceShaderNode, FresnelRampBytesByRefractionSelector)
{
    struct Case
    {
        int32_t frcf;
        std::map<int, int> texels;
    };
    const Case cases[] = {
        {1, {{0, 5}, {1, 251}, {2, 248}, {100, 77}, {255, 15}, {511, 5}}},
        {19, {{0, 78}, {1, 251}}},
        // No refraction index: full reflection at the normal, none elsewhere.
        {0, {{0, 255}, {1, 0}, {255, 0}, {511, 0}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.frcf);
        const mivoSurfaceShaderNode::FresnelRamp ramp = mivoSurfaceShaderNode::fresnelRamp(c.frcf);
        for (const auto& [texel, value] : c.texels)
            EXPECT_EQ(ramp[texel], value) << "texel " << texel;
    }
    // The last six texels all use the limited cosine 0.99.
    const mivoSurfaceShaderNode::FresnelRamp water = mivoSurfaceShaderNode::fresnelRamp(1);
    for (int texel = 506; texel < 511; ++texel)
        EXPECT_EQ(water[texel], water[511]) << texel;
    // Unknown selectors use water's index.
    for (int32_t unknown : {25, -1, 20})
        EXPECT_EQ(mivoSurfaceShaderNode::fresnelRamp(unknown), water) << unknown;
    // Every index of the table gives bytes, the largest ones included.
    for (int32_t frcf = 1; frcf < 20; ++frcf)
        EXPECT_GT(mivoSurfaceShaderNode::fresnelRamp(frcf)[1], 200) << frcf;
}

// The lookup itself computes nothing: it returns null until "ftex" has been evaluated once. Later
// computes refill the same holder, so a pointer taken earlier still names the current ramp after
// "frcf" changes.
TEST_F(SurfaceShaderNode, FresnelTextureOnlyAfterItsFirstCompute)
{
    EXPECT_EQ(m_node->textureForAttribute("ftex"), nullptr);
    mivoStatus status;
    m_node->findAttribute("ftex").evaluate(status);
    mivoTextureHolder* holder = m_node->textureForAttribute("ftex");
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(m_node->fresnelTexture(), holder);
    setInt("frcf", 3);
    m_node->findAttribute("ftex").evaluate(status);
    EXPECT_EQ(m_node->textureForAttribute("ftex"), holder) << "rebuilt in the same holder";
    for (const char* other : {"sp", "oc", "os", ""})
        EXPECT_EQ(m_node->textureForAttribute(other), nullptr) << other;
}

// The map "computes" counts how often each output was computed. Every case starts with clean
// outputs, because the pull() before it has evaluated them, so a count of 1 comes from that case's
// input.
TEST_F(SurfaceShaderNode, ProgramInputsReloadTheShadersOnlyOnAStructuralChange)
{
    mivoStatus status;
    const auto pull = [&]
    {
        for (const char* output : {"sp", "dsp", "vac"})
            m_node->findAttribute(output).evaluate(status);
    };
    pull();
    EXPECT_EQ(m_node->computes, (std::map<std::string, int>{{"dsp", 1}, {"sp", 1}, {"vac", 1}}));
    struct Case
    {
        const char* input;
        bool colour;
        bool depth;
    };
    const Case cases[] = {
        {"brdf", true, false}, {"col", true, false},   {"acol", true, false},  {"inc", true, false},
        {"diff", true, false}, {"shin", true, false},  {"frcf", true, false},  {"tnm", true, false},
        {"wd", true, false},   {"wdof", true, false},  {"dsd", true, false},   {"spec", true, false},
        {"refl", true, false}, {"refv", true, false},  {"dsc", true, true},    {"dispsh", false, true},
        {"td", false, false},  {"mdlg", false, false}, {"maxw", false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.input);
        m_node->computes.clear();
        // What a connection made to the input propagates.
        propagateDirty(m_node->findAttribute(c.input).attribute(), kMivoStructuralPropagation);
        propagateDirty(m_node->findAttribute(c.input).attribute(), kMivoPlainPropagation);
        pull();
        // Reading with [] adds a zero entry for an output that was not computed, which is why the
        // map is cleared again before the empty() check below.
        EXPECT_EQ(m_node->computes["sp"], c.colour ? 1 : 0);
        EXPECT_EQ(m_node->computes["vac"], c.colour ? 1 : 0) << "\"sp\" affects \"vac\"";
        EXPECT_EQ(m_node->computes["dsp"], c.depth ? 1 : 0);
    }

    // A plain value change reloads nothing.
    m_node->computes.clear();
    setInt("brdf", 2);
    pull();
    EXPECT_TRUE(m_node->computes.empty());
}

// The define is one less than the number of lights: 0 gives -1 and 3 gives 2. The inputs are
// dynamic, so createDynamicAffections() has to run after they are added and before their effect on
// "sp" is tested.
TEST_F(SurfaceShaderNode, LightsAreCountedByTheirConnectedDiffuseInputs)
{
    EXPECT_EQ(m_node->numberOfLights(), 0);
    EXPECT_NE(defines(1).find("NUMBER_OF_LIGHTS = -1;"), std::string::npos) << defines(1);

    mivoTestMaterialNode light("light", &m_scene);
    const mivoAttributeHandle source = light.findAttribute("brdf");
    const mivoAttributeHandle lcd0 = addInput("lcd0");
    const mivoAttributeHandle lcs0 = addInput("lcs0");
    addInput("lcd1");
    const mivoAttributeHandle lcd2 = addInput("lcd2");
    mivoStatus status;
    for (const mivoAttributeHandle& input : {lcd0, lcs0, lcd2})
    {
        source.connect(status, input);
        ASSERT_TRUE(status.ok());
    }
    EXPECT_EQ(m_node->numberOfLights(), 3);
    EXPECT_NE(defines(1).find("NUMBER_OF_LIGHTS = 2;"), std::string::npos) << defines(1);

    // Only the "lcd" inputs make the colour shader dirty.
    m_node->createDynamicAffections(status);
    const mivoAttributeHandle colorShader = m_node->findAttribute("sp");
    for (const char* input : {"lcs0", "lcd1"})
    {
        // Evaluated first so that the colour shader is clean before the input is made dirty.
        // "lcd1" makes it compute again though nothing is connected to it, while the connected
        // "lcs0" does not.
        colorShader.evaluate(status);
        m_node->computes.clear();
        propagateDirty(m_node->findAttribute(input).attribute(), kMivoStructuralPropagation);
        propagateDirty(m_node->findAttribute(input).attribute(), kMivoPlainPropagation);
        colorShader.evaluate(status);
        EXPECT_EQ(m_node->computes["sp"], std::string(input) == "lcd1" ? 1 : 0) << input;
    }
    // The connections go before "light", a local, is destroyed, since m_node lives on in the
    // fixture.
    source.disconnect(status, lcd0);
    source.disconnect(status, lcs0);
    source.disconnect(status, lcd2);
}

// Each define must appear in the program kind it belongs to and be absent from the other. The
// attribute goes back to 0 after its case, so settings do not add up.
TEST_F(SurfaceShaderNode, DefinesByProgramKindAndSetting)
{
    struct Case
    {
        const char* attribute;
        int32_t value;
        int32_t kind;
        const char* define;
    };
    const Case cases[] = {
        {"frcf", 4, 1, "USE_FRESNEL = 1;"},         {"brdf", 0, 1, "BRDF = \"lambert\";"},
        {"brdf", 1, 1, "BRDF = \"phong\";"},        {"brdf", 2, 1, "BRDF = \"blinn\";"},
        {"brdf", 3, 1, "BRDF = \"kajiya_kay\";"},   {"tnm", 1, 1, "USE_TONE_MAPPING = 1;"},
        {"wdof", 1, 1, "WRITE_RENDERER_DATA = 1;"}, {"dispsh", 1, 0, "DISPLACE_SHADOWS = 1;"},
    };
    // The exact texts fix the order of the defines and show that settings left at 0 add nothing,
    // apart from "brdf", whose 0 still names "lambert".
    EXPECT_EQ(defines(0), "VERTEX_PROFILE = 1;VENDOR_NAME = ATI;");
    EXPECT_EQ(defines(1), "FRAGMENT_PROFILE = 1;VENDOR_NAME = ATI;NUMBER_OF_LIGHTS = -1;BRDF = \"lambert\";");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.attribute) + " " + std::to_string(c.value));
        setInt(c.attribute, c.value);
        EXPECT_NE(defines(c.kind).find(c.define), std::string::npos) << defines(c.kind);
        EXPECT_EQ(defines(1 - c.kind).find(c.define), std::string::npos);
        setInt(c.attribute, 0);
    }
    setInt("brdf", 4);
    EXPECT_EQ(defines(1).find("BRDF"), std::string::npos);
    setInt("dispsh", 2);
    EXPECT_EQ(defines(0).find("DISPLACE_SHADOWS"), std::string::npos) << "only 1 displaces shadows";
}

TEST_F(SurfaceShaderNode, AuthoredDepthShaderFollowsTheShadowDisplacement)
{
    const std::string depthTemplate = mivoTestMaterialNode::engineTemplate("depthShader.cg");
    for (int32_t displace : {0, 1})
    {
        SCOPED_TRACE(displace);
        setInt("dispsh", displace);
        // A new author each round starts numbering at 1 again, so the programs are 1.vs and 2.fs
        // both times.
        mivoShaderAuthor author(1);
        std::string error;
        ASSERT_TRUE(author.author(m_node, "harbour", "dsp", depthTemplate, error).ok()) << error;
        const std::map<std::string, std::string>& files = author.files();
        ASSERT_EQ(files.count("harbour/shaders/stone_dsp.shd"), 1u);
        // The third line is the vertex program's number and the last the fragment program's; the 0
        // between them says that no attribute is bound.
        EXPECT_EQ(files.at("harbour/shaders/stone_dsp.shd"), "1\n0\n1\n0\n2\n");
        const std::string& vertex = files.at("compiledShaders/1.vs");
        EXPECT_NE(vertex.find("linearDepthForShadowMapping = outPosition.z;"), std::string::npos) << vertex;
        // With displacement the position goes through vertexWorldPos and needs only the
        // projection; otherwise the input position takes the combined matrix in one step.
        if (displace)
            EXPECT_NE(vertex.find("outPosition = mul( mivoProjection, vertexWorldPos );"), std::string::npos) << vertex;
        else
        {
            EXPECT_NE(vertex.find("outPosition = mul( mivoModelViewProjection, position );"), std::string::npos);
            EXPECT_NE(vertex.find("float4 position : POSITION"), std::string::npos) << "the first input";
        }
        EXPECT_NE(files.at("compiledShaders/2.fs").find("#define FRAGMENT_PROFILE 1"), std::string::npos);
    }
}

TEST_F(SurfaceShaderNode, AuthoredColourShaderBindsItsParametersToTheNode)
{
    // Numbering starts at 40, so the programs become 40 and 41. In the description the 1 before "7
    // col" counts the bindings, and the binding itself is node id and attribute name.
    mivoShaderAuthor author(40);
    std::string error;
    ASSERT_TRUE(
        author.author(m_node, "harbour", "sp", mivoTestMaterialNode::testTemplate("testSurface.cg"), error).ok())
        << error;
    // One binding in the fragment program: uniform p0 reads the node's "col".
    EXPECT_EQ(author.files().at("harbour/shaders/stone_sp.shd"), "1\n0\n40\n1\n7 col\n41\n");
    const std::string& fragment = author.files().at("compiledShaders/41.fs");
    EXPECT_NE(fragment.find("uniform float3 p0"), std::string::npos) << fragment;
    EXPECT_NE(fragment.find("outColor = float4(p0 * "), std::string::npos) << fragment;
    EXPECT_NE(fragment.find("#define NUMBER_OF_LIGHTS -1"), std::string::npos) << fragment;

    // The same programs again share their numbers; the description is the node's own.
    mivoTestMaterialNode twin("twin", &m_scene);
    // The twin needs an id of its own, for that is what tells the two descriptions apart: "8 col"
    // against "7 col". The same author is used again, and equal program text reuses 40 and 41, so
    // no 42.vs appears.
    twin.setId(8);
    ASSERT_TRUE(
        author.author(&twin, "harbour", "sp", mivoTestMaterialNode::testTemplate("testSurface.cg"), error).ok());
    EXPECT_EQ(author.files().at("harbour/shaders/twin_sp.shd"), "1\n0\n40\n1\n8 col\n41\n");
    EXPECT_EQ(author.files().count("compiledShaders/42.vs"), 0u);
}

// The ramp's horizontal coordinate is dot(normal, -viewVector), the cosine of the view angle for
// unit vectors, and the red channel holds the value. Both vectors have to reach the fragment
// program, hence the checks on the vertex program.
TEST_F(SurfaceShaderNode, TheFresnelRampIsSampledByTheViewAngle)
{
    setInt("frcf", 1);
    mivoShaderAuthor author(1);
    std::string error;
    ASSERT_TRUE(author.author(m_node, "s", "sp", mivoTestMaterialNode::testTemplate("testFresnel.cg"), error).ok())
        << error;
    EXPECT_EQ(author.files().at("s/shaders/stone_sp.shd"), "1\n0\n1\n1\n7 ftex\n2\n");
    const std::string& fragment = author.files().at("compiledShaders/2.fs");
    EXPECT_NE(fragment.find("uniform sampler2D p0"), std::string::npos) << fragment;
    EXPECT_NE(fragment.find("=tex2D(p0,float2(dot(normal,-viewVector),0.0f)).r;"), std::string::npos) << fragment;
    EXPECT_NE(fragment.find("#define USE_FRESNEL 1"), std::string::npos);
    const std::string& vertex = author.files().at("compiledShaders/1.vs");
    EXPECT_NE(vertex.find("float4 normal : COLOR"), std::string::npos) << vertex;
    EXPECT_NE(vertex.find("outViewVector = viewVector;"), std::string::npos) << vertex;
}

// Authoring fails as a whole: the status fails, the message contains the reason and no file is
// left behind. Line numbers count from 1. A trailing "@vertex" without its "@fragment" is refused
// even after a complete pair.
TEST_F(SurfaceShaderNode, BrokenTemplatesAreRefusedWithTheirReason)
{
    struct Case
    {
        const char* text;
        const char* reason;
    };
    const Case cases[] = {
        {"@vertex\n", "needs an \"@vertex\" and an \"@fragment\""},
        {"float x;\n@vertex\n@fragment\n", "line 1: code before"},
        {"@vertex\n@input position\n@fragment\n", "line 2: bad directive"},
        {"@vertex\n@blend one\n@fragment\n", "bad directive \"@blend one\""},
        {"@vertex\n@fragment\nfloat x = @{nothing};\n", "no attribute \"nothing\""},
        {"@vertex\n@fragment\n@fragment\n", "line 3: \"@fragment\" without its \"@vertex\""},
        {"@vertex\n@fragment\n@vertex\n", "needs an \"@vertex\" and an \"@fragment\""},
        {"@vertex\n@fragment\nfloat x = tex2D(@sampler{nothing}, 0);\n", "no attribute \"nothing\""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        mivoShaderAuthor author;
        std::string error;
        EXPECT_TRUE(author.author(m_node, "s", "sp", c.text, error).failed());
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_TRUE(author.files().empty());
    }
}

} // namespace
