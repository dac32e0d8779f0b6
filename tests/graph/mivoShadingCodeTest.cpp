/*
 * Asks a shading node for named values and compares the shader text, parameter lists, defines and
 * parameter values that result with exact expectations. Every test builds a pass whose program 0
 * is the vertex program and program 1 the fragment program. A request made to either one may write
 * code into both, since a value the fragment program reads can need a varying that the vertex
 * program fills. Requests build up state in the pass, such as code, bindings and numbered
 * temporaries, so their order shows in the expected strings.
 */
#include "graph/mivoDependencyNode.h"
#include "render/mivoShaderParameter.h"
#include "render/mivoShadingProgramContainer.h"
#include "tests/support/mivoFakeCgRenderer.h"
#include "tests/support/mivoTestApp.h"
#include "tests/support/mivoTestDirectory.h"
#include "tests/support/mivoTestNodes.h"
#include "tests/support/mivoTestShader.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace
{
// Members are destroyed in reverse order, so the renderer goes before the app. TearDown therefore
// detaches it first, so that the app is not left with a pointer to a dead renderer.
class mivoShadingCodeTest : public mivoTestFixture
{
protected:
    void SetUp() override { app.setRenderer(&renderer); }
    void TearDown() override { app.setRenderer(nullptr); }

    mivoTestApp app;
    mivoFakeCgRenderer renderer;
    mivoTestBaseNode node{"surface"};
};

// The snippets are named because several values build on them. Their text is compared byte for
// byte, tabs and missing blanks included, so a change of spacing in the generator fails these
// tests.
const char* const kWorldPos = "float4 vertexWorldPos = mul(mivoModelView,position);\n";
const char* const kProjected = "float4 projectedVertex = mul(mivoProjection,vertexWorldPos);\n";
const char* const kNormalV = "outNormal\t\t= mul(mivoModelViewIT,normal).xyz;\n";
const char* const kNormalF = "float3 normal=normalize(inNormal);\n";
// This reads vertexWorldPos, so in each expected vertex program it comes after kWorldPos.
const char* const kViewVectorV = "float3 viewVector = normalize(vertexWorldPos.xyz-eyeVector);\n"
                                 "outViewVector = viewVector;\n";

// What a request for each value name emits into the pass's two programs.
struct Golden
{
    const char* name;
    // Index of the program that gets the request: 0 for vertex, 1 for fragment. The two texts
    // below are expected in programs 0 and 1 whichever of them was asked.
    int32_t askedBy;
    std::string vertex;
    std::string fragment;
};

// A value brings its prerequisites along, ahead of its own line. For "linearDepth" the vertex
// program gets kWorldPos, then kProjected, which reads vertexWorldPos, then the line that copies
// projectedVertex.z. Names with two empty texts need no code in the body. The order within a text
// matters too: "reflectedView" puts the normal before the world position.
const Golden kGolden[] = {
    {"vertexWorldPos", 0, kWorldPos, ""},
    {"position", 0, "", ""},
    {"normal", 0, kNormalV, kNormalF},
    {"tangentSpace", 1,
     std::string(kNormalV) + "float3 binormal\t= cross(tangent.xyz,-normal.xyz);\n"
                             "outTangent\t\t= normalize(mul(mivoModelViewIT, tangent).xyz);\n"
                             "outBinormal\t\t= cross(outTangent,-outNormal);\n",
     std::string(kNormalF) + "float3 tangent = normalize(inTangent);\nfloat3 binormal = normalize(inBinormal);\n"},
    {"worldPos", 0, std::string(kWorldPos) + "outWorldPos\t\t= vertexWorldPos.xyz;\n", ""},
    {"objectPos", 1, "outObjectPos\t\t= position.xyz;\n", ""},
    {"eyeVector", 0, "", ""},
    {"poissonDisc", 0, "", ""},
    {"viewDirection", 1, "", ""},
    {"viewVector", 1, std::string(kWorldPos) + kViewVectorV, "float3 viewVector=normalize(inViewVector);\n"},
    {"projectedVertex", 0, std::string(kWorldPos) + kProjected, ""},
    {"linearDepth", 0, std::string(kWorldPos) + kProjected + "linearDepth = projectedVertex.z;\n", ""},
    {"depthOfField", 1, std::string(kWorldPos) + kProjected + "linearDepth = projectedVertex.z;\n",
     "float2 depthOfField;\ndepthOfField.x = linearDepth;\n"
     "depthOfField.y = smoothstep( 0.0, 1.0, abs( focusDistance - linearDepth ) / ( fStop * focusRegionScale ) "
     ");\n"},
    {"pixelVelocityVector", 0,
     std::string(kWorldPos) + "float4 vertexWorldPosLast = position;\n"
                              "float4 vPosProjSpaceCurrent = mul(mivoProjection,vertexWorldPos);\n"
                              "float4 vPosProjSpaceLast = mul(mivoProjection,vertexWorldPosLast);\n"
                              "vPosProjSpaceCurrent /= vPosProjSpaceCurrent.w;\n"
                              "vPosProjSpaceLast /= vPosProjSpaceLast.w;\n"
                              "outPVV = (vPosProjSpaceCurrent.xy - vPosProjSpaceLast.xy).xy * 0.5;\n",
     ""},
    {"screenSpace", 0, std::string(kWorldPos) + kProjected + "screenSpace = projectedVertex;\n",
     "screenSpace.xyz = screenSpace.xyz/screenSpace.w * 0.5 + 0.5;\n"},
    {"reflectedView", 1, std::string(kNormalV) + kWorldPos + kViewVectorV,
     std::string(kNormalF) + "float3 viewVector=normalize(inViewVector);\n"
                             "float3 reflectedView=reflect(viewVector,normal);\n"},
    {"texCoord0", 1, "mivoTemporary0 = texCoord0.xy;\n", "float2 texCoord0 = mivoTemporary0;\n"},
    {"texCoord1", 0, "mivoTemporary0 = texCoord1.xy;\n", "float2 texCoord1 = mivoTemporary0;\n"},
    {"SHcoeff0", 0, "", ""},
    {"SHcoeff3", 0, "", ""},
    {"shininess", 1, "", "float shininess=0.0f;\n"},
    {"SHcoeff4", 0, "", ""},
};

TEST_F(mivoShadingCodeTest, EveryValueNameEmitsItsCode)
{
    // Each row gets its own shader, so no code from an earlier row is present and temporaries
    // count from 0 again. That is why texCoord0 and texCoord1 both expect mivoTemporary0.
    for (const Golden& golden : kGolden)
    {
        SCOPED_TRACE(golden.name);
        mivoTestShader shader(&node, "sp");
        mivoShaderPass* pass = shader.addProgramPass(1, 2, 1);
        pass->program(golden.askedBy)->generateVertexCode(golden.name);
        EXPECT_EQ(pass->program(0)->code(), golden.vertex);
        EXPECT_EQ(pass->program(1)->code(), golden.fragment);
    }
    // An unknown name leaves both programs empty, just as SHcoeff0 and SHcoeff3 do, so only the
    // log tells the cases apart.
    EXPECT_EQ(logCount("unknown shading attribute!: SHcoeff4"), 1);
}

// Checks that several requests to one pass add up to complete programs, with matching varyings on
// both sides.
TEST_F(mivoShadingCodeTest, DeclarationsMakeWholePrograms)
{
    mivoTestShader shader(&node, "sp");
    mivoShaderPass* pass = shader.addProgramPass(1, 2, 1);
    mivoShadingProgramContainer* vertex = pass->program(0);
    mivoShadingProgramContainer* fragment = pass->program(1);
    // The order of these requests fixes the numbering. depthOfField comes first and its
    // linearDepth takes TEXCOORD0, so the temporary for texCoord0 becomes mivoTemporary1 at
    // TEXCOORD1. With the first two calls swapped, the expected text would no longer fit.
    fragment->generateVertexCode("depthOfField");
    vertex->generateVertexCode("texCoord0");
    fragment->generateVertexCode("poissonDisc");
    fragment->generateVertexCode("eyeVector");
    // Vertex inputs come first, then uniforms, then outputs. The eyeVector uniform stands in both
    // programs although the fragment program asked for it, while poissonDisc is declared in the
    // fragment program alone.
    EXPECT_EQ(vertex->programSource(), "void main(float4 position : POSITION,\n"
                                       "          float4 texCoord0 : TEXCOORD0,\n"
                                       "          uniform float4x4 mivoModelView,\n"
                                       "          uniform float4x4 mivoProjection,\n"
                                       "          uniform float3 eyeVector,\n"
                                       "          out float linearDepth : TEXCOORD0,\n"
                                       "          out float2 mivoTemporary1 : TEXCOORD1)\n"
                                       "{\n" +
                                           std::string(kWorldPos) + kProjected +
                                           "linearDepth = projectedVertex.z;\n"
                                           "mivoTemporary1 = texCoord0.xy;\n"
                                           "}\n");
    // The varyings at the end must repeat the names, types and semantics of the vertex outputs, as
    // the semantic is what links the two stages.
    EXPECT_EQ(fragment->programSource(), "void main(uniform float focusDistance,\n"
                                         "          uniform float focalLength,\n"
                                         "          uniform float fStop,\n"
                                         "          uniform float focusRegionScale,\n"
                                         "          uniform float2 poissonDisc[32],\n"
                                         "          uniform float3 eyeVector,\n"
                                         "          float linearDepth : TEXCOORD0,\n"
                                         "          float2 mivoTemporary1 : TEXCOORD1)\n"
                                         "{\n"
                                         "float2 depthOfField;\ndepthOfField.x = linearDepth;\n"
                                         "depthOfField.y = smoothstep( 0.0, 1.0, abs( focusDistance - linearDepth ) "
                                         "/ ( fStop * focusRegionScale ) );\n"
                                         "float2 texCoord0 = mivoTemporary1;\n"
                                         "}\n");

    // Both calls append to the same string, so the second keeps what the first wrote. The profile
    // define differs by program, while the vendor define is repeated.
    std::string defines;
    node.appendProgramDefines(vertex, defines);
    node.appendProgramDefines(fragment, defines);
    EXPECT_EQ(defines, "VERTEX_PROFILE = 1;VENDOR_NAME = ATI;FRAGMENT_PROFILE = 1;VENDOR_NAME = ATI;");

    // A fresh pass starts with empty code, which shows what declareVaryings adds by itself:
    // nothing in the vertex program when given the fragment program, and the world position line
    // when given the vertex program.
    mivoTestShader other(&node, "dsp");
    mivoShaderPass* second = other.addProgramPass(1, 2, 1);
    node.declareVaryings(second->program(1));
    EXPECT_EQ(second->program(0)->code(), "");
    node.declareVaryings(second->program(0));
    EXPECT_EQ(second->program(0)->code(), kWorldPos);
}

// Runs each parameter of a compiled program through the node while no view is current, then reads
// back the raw floats that were stored.
TEST_F(mivoShadingCodeTest, ParametersWithoutACurrentViewTakeTheirDefaults)
{
    // The numbers in the file names match the first two arguments given to addProgramPass below.
    writeFile("mivo/compiledShaders/1.vs", "vertex");
    writeFile("mivo/compiledShaders/2.fs", "fragment");
    using Fake = mivoFakeCgRuntime;
    // The position in this list is the index that floats() uses further down: eyeVector is 0,
    // poissonDisc 3 and "other" 5. Adding an entry in the middle shifts the later checks.
    renderer.cg.parameters = {Fake::uniform("eyeVector", Fake::kTypeFloat3),
                              Fake::uniform("viewDirection", Fake::kTypeFloat3),
                              Fake::uniform("fStop", Fake::kTypeFloat),
                              Fake::array("poissonDisc", Fake::kTypeFloat2, {32}),
                              Fake::uniform("mivoModelViewIT", Fake::kTypeFloat4x4),
                              Fake::uniform("other", Fake::kTypeFloat)};
    mivoTestShader shader(&node, "sp");
    mivoShadingProgramContainer* container = shader.addProgramPass(1, 2, 1)->program(0);
    ASSERT_TRUE(container->compile(nullptr).ok());
    // A scale and a translation together make the inverse, the transpose and the inverse transpose
    // all differ. Starting from the identity, the inverse has 0.5 at m[0] and -2.5 at m[12], and
    // transposing moves the -2.5 to m[3].
    mivoMatrix modelView;
    modelView.m[12] = 5.0f;
    modelView.m[0] = 2.0f;
    renderer.setMatrix(mivoRenderer::kModelView, modelView);
    for (const auto& parameter : container->parameters())
    {
        // Starting from a failure means that ok() holds only if the call itself reports success.
        mivoStatus status(mivoStatus::kFailure);
        node.setProgramParameters(status, parameter.get());
        EXPECT_TRUE(status.ok());
    }
    // Copies n floats of four bytes each from the storage of parameter i. The caller must not ask
    // for more than that parameter holds, as the copy checks no size.
    auto floats = [&](int32_t i, int32_t n)
    {
        std::vector<float> values(static_cast<size_t>(n));
        std::memcpy(values.data(), container->values().value(i), values.size() * 4);
        return values;
    };
    EXPECT_EQ(floats(0, 3), (std::vector<float>{0, 0, 0}));
    // The default view direction is the unit z axis, not zero like the eye position and fStop.
    EXPECT_EQ(floats(1, 3), (std::vector<float>{0, 0, 1}));
    EXPECT_EQ(floats(2, 1), (std::vector<float>{0}));
    // The 32 offsets of the shadow filters' disc, as single-precision values.
    const std::vector<float> kDisc = {
        -0.37956142f,  -0.23165199f, -0.4307021f,  0.34222716f,    -0.42053196f, 0.4663353f,   0.051733032f,
        0.73460597f,   0.91649574f,  0.8175876f,   0.7630918f,     0.9479615f,   -0.731792f,   0.5489974f,
        0.30210322f,   0.9236462f,   0.2501377f,   0.8843476f,     -0.00708646f, -0.12103591f, -0.87380415f,
        -0.6294379f,   -0.8932436f,  -0.6782336f,  -0.05460539f,   0.926667f,    -0.16737552f, -0.46946985f,
        0.95642513f,   -0.15601619f, -0.5792129f,  0.00041557683f, -0.15602022f, -0.4446591f,  0.96219f,
        0.2644637f,    0.7779196f,   -0.40730438f, 0.08733693f,    0.76482296f,  -0.929833f,   0.30750203f,
        -0.059105992f, -0.62168884f, -0.18162063f, -0.16628496f,   -0.38507715f, -0.49337134f, -0.014892125f,
        -0.71699536f,  -0.16244917f, 0.94327235f,  -0.5974038f,    -0.71467364f, 0.17946807f,  -0.9479464f,
        0.97420424f,   -0.6085256f,  0.95361364f,  -0.9322654f,    -0.58751965f, -0.6401018f,  -0.029274425f,
        0.89556104f};
    // The array has 32 elements of two floats, hence 64 values, and they are compared exactly,
    // without a tolerance.
    EXPECT_EQ(floats(3, 64), kDisc);
    const mivoMatrix expected = modelView.inverse().transposed();
    EXPECT_EQ(floats(4, 16), std::vector<float>(expected.m, expected.m + 16));
    EXPECT_EQ(floats(5, 1), (std::vector<float>{0})) << "other names are left alone";
}

// Follows the bindings of one fragment program through repeated, child and compound requests. The
// steps share that program, so each count includes the bindings made before it.
TEST_F(mivoShadingCodeTest, AttributesBecomeUniformsOrExpressionsBuiltInTheProgram)
{
    mivoTestShader shader(&node, "sp");
    mivoShadingProgramContainer* fragment = shader.addProgramPass(1, 2, 1)->program(1);
    mivoStatus status(mivoStatus::kFailure);
    const mivoAttributeHandle a = node.findAttribute("a");
    a.generateCode(status, fragment, 0);
    EXPECT_TRUE(status.ok());
    a.generateCode(status, fragment, 0);
    ASSERT_EQ(fragment->bindings().size(), 1u) << "an attribute is bound once";
    EXPECT_EQ(fragment->bindings()[0].plugName, "a");

    // A child takes its parent's expression: no uniform of its own.
    const mivoAttributeHandle t = node.findAttribute("t");
    ASSERT_TRUE(t.isCompound());
    // The binding count stays at 1 here, and the parent must not be left marked as generating code
    // once the child's request has returned.
    t.child(1).generateCode(status, fragment, 0);
    EXPECT_EQ(fragment->bindings().size(), 1u);
    EXPECT_FALSE(t.isGeneratingCode());
    t.generateCode(status, fragment, 0);
    ASSERT_EQ(fragment->bindings().size(), 2u);
    // Uniforms are named by the order of binding: "a" became p0, and the compound "t", bound
    // second, became p1 with the type float3.
    EXPECT_EQ(fragment->programSource(), "void main(uniform float p0,\n"
                                         "          uniform float3 p1)\n"
                                         "{\n"
                                         "}\n");

    // Once a child is driven by another node, the value is built in the program.
    mivoAdderNode adder("adder");
    // Connecting one child is enough to change how the whole compound is generated, even though
    // "t" already has its uniform p1.
    adder.findAttribute("sum").connect(status, t.child(2));
    ASSERT_TRUE(status.ok());
    t.generateCode(status, fragment, 0);
    // The value now goes into a temporary made by a float3 constructor. The binding count stays at
    // 2, since p0 and p1 remain and nothing new is bound.
    EXPECT_EQ(fragment->code(), "mivoTemporary0=float3(,,);\n");
    EXPECT_EQ(fragment->bindings().size(), 2u);
}
} // namespace
