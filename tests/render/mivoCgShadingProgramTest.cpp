/*
 * Runs Cg shading programs through a fake runtime that notes its calls as strings, so that tests
 * can compare exact call sequences. A program is built in one step: its profile list is chosen,
 * the profiles are tried in order, and the parameters of the winner are split into uniforms and
 * varyings. Values then travel from a parameter block, indexed like the program's uniforms,
 * through uploadParameters to the runtime. For two GLSL programs the vertex program has to be
 * bound before the fragment program, whose bind then joins the pair.
 */
#include "render/mivoCgShadingProgram.h"

#include "render/mivoShaderParameter.h"
#include "render/opengl/mivoOpenGLCgShadingProgram.h"
#include "tests/support/mivoCapturedOutput.h"
#include "tests/support/mivoFakeCgRuntime.h"
#include "tests/support/mivoFakeShadingLinks.h"
#include "tests/support/mivoTestDirectory.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace
{
using Cg = mivoCgRuntime;
using Fake = mivoFakeCgRuntime;

constexpr int32_t kVertex = mivoShadingProgram::kVertexProgram;
constexpr int32_t kFragment = mivoShadingProgram::kFragmentProgram;

TEST(mivoCgShadingProgramNames, NameHashIsTheElfHashOverSignedCharacters)
{
    EXPECT_EQ(nameHash(""), 0);
    EXPECT_EQ(nameHash("a"), 97);
    EXPECT_EQ(nameHash("printf"), 0x077905a6);
    EXPECT_EQ(nameHash("position"), 111192366);
    EXPECT_EQ(nameHash("texCoord0_and_a_long_name"), 138016549);
    // Bytes above 127 have to be added as negative numbers. 0xe9 counts as -23, which fills the
    // high bits at once and gives 268382169 for the three characters; taken as 233 it would give
    // 61737.
    EXPECT_EQ(nameHash("\xe9t\xe9"), 268382169);
    EXPECT_EQ(mivoShaderVaryingParameter("position").nameHash(), nameHash("position"));
}

class mivoCgShadingProgramBuild : public mivoTestFixture
{
protected:
    // Each program gets the number 7, which the expected log lines repeat. The chip class defaults
    // to "ATI", so in modes 1 and 3 the vertex programs made here are GLSL ones.
    std::unique_ptr<mivoOpenGLCgShadingProgram> make(int32_t kind, int32_t profileMode,
                                                     const std::string& sourceFileName = "",
                                                     const std::string& chipClass = "ATI")
    {
        return std::make_unique<mivoOpenGLCgShadingProgram>(cg, chipClass, kind, "float4 main() : COLOR;", 7,
                                                            sourceFileName, profileMode, "");
    }

    mivoFakeCgRuntime cg;
};

TEST_F(mivoCgShadingProgramBuild, ProfileListsByKindModeAndChip)
{
    // The latest profiles come last and have defaults, so a row that leaves them out stands for a
    // driver offering vp40 and fp40.
    struct Case
    {
        int32_t kind;
        int32_t mode;
        const char* chip;
        std::vector<int32_t> profiles;
        // The driver's latest profiles.
        int32_t latestVertex = Cg::kProfileVP40;
        int32_t latestFragment = Cg::kProfileFP40;
    };
    // Mode 0 gives a fixed list to try, modes 1 and 3 a single profile. For vertex programs the
    // chip decides: ATI gets GLSL, NVIDIA the driver's latest. A fragment program on ATI may keep
    // the driver's fp40 in mode 1, but is GLSL in mode 3.
    const Case cases[] = {
        {kVertex,
         0,
         "ATI",
         {Cg::kProfileVP20, Cg::kProfileVP30, Cg::kProfileVP40, Cg::kProfileGP4VP, Cg::kProfileARBVP1,
          Cg::kProfileGLSLV}},
        {kFragment,
         0,
         "NVIDIA",
         {Cg::kProfileFP30, Cg::kProfileFP40, Cg::kProfileGP4FP, Cg::kProfileARBFP1, Cg::kProfileGLSLF}},
        {kVertex, 1, "ATI", {Cg::kProfileGLSLV}},
        {kVertex, 1, "NVIDIA8", {Cg::kProfileVP40}},
        {kFragment, 1, "ATI", {Cg::kProfileFP40}},
        {kFragment, 1, "NVIDIA", {Cg::kProfileFP40}},
        {kVertex, 3, "ATI", {Cg::kProfileGLSLV}},
        {kFragment, 3, "ATI", {Cg::kProfileGLSLF}},
        {kVertex, 3, "NVIDIA", {Cg::kProfileVP40}},
        {kFragment, 3, "NVIDIA", {Cg::kProfileFP40}},
        // Mesa's software driver: latest arbvp1 and arbfp1, chip class "ATI".
        // Its vertex programs are GLSL in modes 1 and 3, and so are its
        // fragment programs; the fixed list stays as it is.
        {kVertex, 1, "ATI", {Cg::kProfileGLSLV}, Cg::kProfileARBVP1, Cg::kProfileARBFP1},
        {kFragment, 1, "ATI", {Cg::kProfileGLSLF}, Cg::kProfileARBVP1, Cg::kProfileARBFP1},
        {kFragment, 3, "ATI", {Cg::kProfileGLSLF}, Cg::kProfileARBVP1, Cg::kProfileARBFP1},
        {kFragment,
         0,
         "ATI",
         {Cg::kProfileFP30, Cg::kProfileFP40, Cg::kProfileGP4FP, Cg::kProfileARBFP1, Cg::kProfileGLSLF},
         Cg::kProfileARBVP1,
         Cg::kProfileARBFP1},
        // Assembly vertex programs keep the assembly fragment profile.
        {kFragment, 1, "NVIDIA", {Cg::kProfileARBFP1}, Cg::kProfileARBVP1, Cg::kProfileARBFP1},
        {kFragment, 3, "NVIDIA", {Cg::kProfileARBFP1}, Cg::kProfileARBVP1, Cg::kProfileARBFP1},
        // A driver whose latest vertex profile is GLSL, on any chip.
        {kFragment, 1, "NVIDIA", {Cg::kProfileGLSLF}, Cg::kProfileGLSLV, Cg::kProfileARBFP1},
        {kFragment, 3, "NVIDIA", {Cg::kProfileGLSLF}, Cg::kProfileGLSLV, Cg::kProfileARBFP1},
    };
    for (const Case& c : cases)
    {
        cg.latestVertexProfile = c.latestVertex;
        cg.latestFragmentProfile = c.latestFragment;
        EXPECT_EQ(mivoCgShadingProgram::profileList(cg, c.kind, c.mode, c.chip), c.profiles)
            << "kind " << c.kind << " mode " << c.mode << " chip " << c.chip << " latest " << c.latestVertex << ", "
            << c.latestFragment;
    }

    // Whatever the driver's latest profiles: where vertex programs are GLSL,
    // no fragment program is assembly arbfp1.
    for (const int32_t mode : {1, 3})
        for (const char* chip : {"ATI", "NVIDIA"})
            for (const int32_t latestVertex : {Cg::kProfileARBVP1, Cg::kProfileVP40, Cg::kProfileGLSLV})
                for (const int32_t latestFragment : {Cg::kProfileARBFP1, Cg::kProfileFP40, Cg::kProfileGLSLF})
                {
                    cg.latestVertexProfile = latestVertex;
                    cg.latestFragmentProfile = latestFragment;
                    // The sweep runs 36 combinations and checks just those whose vertex list is
                    // exactly GLSL. The rule does not ask for GLSL on both sides: ATI in mode 1
                    // with a latest fp40 pairs glslv with fp40 and passes.
                    if (mivoCgShadingProgram::profileList(cg, kVertex, mode, chip) !=
                        std::vector<int32_t>{Cg::kProfileGLSLV})
                        continue;
                    EXPECT_NE(mivoCgShadingProgram::profileList(cg, kFragment, mode, chip),
                              std::vector<int32_t>{Cg::kProfileARBFP1})
                        << "mode " << mode << " chip " << chip << " latest " << latestVertex << ", " << latestFragment;
                }

    // The count of 0 shows that no call above ended in the error branch. Mode 2 has no list, so it
    // returns an empty one and logs once.
    EXPECT_EQ(logCount("wrong profile for a shader"), 0);
    EXPECT_TRUE(mivoCgShadingProgram::profileList(cg, kVertex, 2, "ATI").empty());
    EXPECT_EQ(logCount("wrong profile for a shader"), 1);
    // With mode 4 the object still exists but is invalid, and the runtime was not asked to create
    // a program.
    EXPECT_FALSE(make(kFragment, 4)->isValid());
    EXPECT_TRUE(cg.programs().empty());
}

TEST_F(mivoCgShadingProgramBuild, TheFirstSupportedProfileThatCompilesWins)
{
    // The mode 0 list begins with vp20, vp30 and vp40. The first two are not supported and are
    // skipped, vp40 is tried and fails, arbvp1 compiles, and glslv is left untried although it is
    // supported.
    cg.supportedProfiles = {Cg::kProfileVP40, Cg::kProfileARBVP1, Cg::kProfileGLSLV};
    cg.failingProfiles = {Cg::kProfileVP40};
    const auto vertex = make(kVertex, 0);
    ASSERT_TRUE(vertex->isValid());
    EXPECT_EQ(vertex->profile(), Cg::kProfileARBVP1);
    // Optimal options are set for each profile that is tried, failed ones included, so this list
    // records the attempts in order.
    EXPECT_EQ(cg.optimalOptions, (std::vector<int32_t>{Cg::kProfileVP40, Cg::kProfileARBVP1}));
    ASSERT_EQ(cg.programs().size(), 2u);
    EXPECT_TRUE(cg.programs()[0].destroyed) << "a program that did not compile is destroyed";
    EXPECT_FALSE(cg.programs()[1].destroyed);
    EXPECT_TRUE(cg.programs()[1].arguments.empty());
    EXPECT_EQ(cg.programs()[1].source, "float4 main() : COLOR;");
    EXPECT_TRUE(cg.errorCallbackEnabled);
    // Two switches for two attempts: the callback goes off once before the first and on once after
    // the last. Switching around each attempt would count 4.
    EXPECT_EQ(cg.errorCallbackSwitches, 2) << "the error callback is off while the program is made";

    // A refused profile must not end the search either: fp30 is supported but refused, fp40 and
    // gp4fp are not supported, so arbfp1 is taken.
    cg.refusedProfiles = {Cg::kProfileFP30};
    cg.supportedProfiles = {Cg::kProfileFP30, Cg::kProfileARBFP1};
    const auto fragment = make(kFragment, 0);
    EXPECT_EQ(fragment->profile(), Cg::kProfileARBFP1);
    EXPECT_EQ(cg.programs().back().arguments,
              (std::vector<std::string>{"-po", "ATI_draw_buffers", "-fastmath", "-O3", "-unroll", "all"}));
}

TEST_F(mivoCgShadingProgramBuild, AProgramNoProfileCompilesIsInvalidWithItsListing)
{
    // Mode 1 leaves a single profile, so once it fails there is nothing to fall back on.
    cg.failingProfiles = {Cg::kProfileARBFP1, Cg::kProfileGLSLF};
    cg.listing = "(3) : error C0000: syntax error";
    std::unique_ptr<mivoOpenGLCgShadingProgram> program;
    // The source goes to standard output and the listing to the log, so the two are checked apart.
    // The pointer is declared outside because the lambda assigns it.
    const std::string printed = mivoCapturedStdout([&] { program = make(kFragment, 1); });
    EXPECT_FALSE(program->isValid());
    EXPECT_EQ(program->cgProgram(), nullptr);
    EXPECT_EQ(printed, "float4 main() : COLOR;\n");
    // The listing once, naming the program's line, then its text.
    EXPECT_EQ(logLines(), (std::vector<std::string>{
                              "ERROR: (3) : error C0000: syntax error in shading program 7 line 3",
                              "ERROR: the text that did not compile in shading program 7:",
                              "    1: float4 main() : COLOR;",
                          }));
    EXPECT_TRUE(cg.errorCallbackEnabled);

    // Nothing compiled: the listing left by an earlier program is not this one's.
    clearLog();
    // cg.listing still holds the syntax error. With no supported profile no attempt is made, so
    // the log has to give that reason and neither the old listing nor the source text.
    cg.supportedProfiles.clear();
    EXPECT_FALSE(make(kFragment, 1)->isValid());
    EXPECT_EQ(logLines(), (std::vector<std::string>{
                              "ERROR: the driver supports none of the program's profiles in shading program 7",
                          }));
}

TEST_F(mivoCgShadingProgramBuild, ANamedSourceFileReplacesTheText)
{
    writeFile("mivo/compiledShaders/7.fs", "float4 main() : COLOR { return 1; }");
    // The file's text wins over the text that make passes in. The two differ in the function body,
    // which tells them apart below.
    const auto program = make(kFragment, 0, "./mivo/compiledShaders/7.fs");
    ASSERT_TRUE(program->isValid());
    EXPECT_EQ(cg.programs().back().source, "float4 main() : COLOR { return 1; }");

    const size_t before = cg.programs().size();
    // A missing file does not fall back to the text passed in: the program is invalid.
    EXPECT_FALSE(make(kFragment, 0, "./mivo/compiledShaders/8.fs")->isValid());
    EXPECT_EQ(cg.programs().size(), before) << "without a source nothing is compiled";
}

TEST_F(mivoCgShadingProgramBuild, ParametersAreEnumeratedIntoUniformsAndVaryings)
{
    cg.parameters = {
        Fake::varying("position"),
        Fake::uniform("p0", Cg::kTypeFloat3),
        Fake::structure("light", {Fake::uniform("color"), Fake::uniform("strength", Cg::kTypeFloat)}),
        Fake::array("bones", Cg::kTypeFloat4x4, {3}),
        Fake::array("grid", Cg::kTypeFloat2, {2, 3}),
        Fake::uniform("ramp", Cg::kTypeSampler1D),
        Fake::uniform("volume", Cg::kTypeSampler3D),
        Fake::uniform("sky", Cg::kTypeSamplerCube),
        Fake::uniform("count", 1051 /* int */),
        Fake::varying("outColor", 4098 /* out */),
    };
    const auto vertex = make(kVertex, 1);
    struct Expected
    {
        const char* name;
        int32_t type;
        int32_t count;
    };
    // Float vectors have their component count as type, so float3 gives 3; a 4x4 matrix gives 5,
    // the samplers here 6 to 8, and the int 0. The structure has no entry of its own: its members
    // take its place in order. An array of several dimensions is flattened, so grid counts 2 * 3 =
    // 6.
    const Expected expected[] = {{"p0", 3, 1},   {"color", 4, 1},  {"strength", 1, 1}, {"bones", 5, 3}, {"grid", 2, 6},
                                 {"ramp", 6, 1}, {"volume", 7, 1}, {"sky", 8, 1},      {"count", 0, 1}};
    ASSERT_EQ(vertex->uniforms().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        EXPECT_EQ(vertex->uniforms()[i].name, expected[i].name);
        EXPECT_EQ(vertex->uniforms()[i].type, expected[i].type) << expected[i].name;
        EXPECT_EQ(vertex->uniforms()[i].count, expected[i].count) << expected[i].name;
    }
    // Of the two varyings only the input is kept; outColor is dropped for its out direction.
    ASSERT_EQ(vertex->varyings().size(), 1u);
    EXPECT_EQ(vertex->varyings()[0]->name(), "position");
    EXPECT_EQ(vertex->varyings()[0]->nameHash(), nameHash("position"));
    EXPECT_EQ(vertex->varyings()[0]->byteOffset(), 0);

    EXPECT_TRUE(make(kFragment, 1)->varyings().empty()) << "fragment programs have no varyings";
}

// A fragment program writes as many colour outputs as the highest colour
// semantic of its outputs tells; a vertex program's colours are no outputs
// of the target.
TEST_F(mivoCgShadingProgramBuild, ColourOutputsFollowTheOutputSemantics)
{
    struct Case
    {
        int32_t kind;
        std::vector<std::string> outputs;
        int32_t colorOutputs;
    };
    // The count is the highest colour index plus one, so COLOR3 gives 4 although outputs 0 to 2
    // are not written. COLOR without a number counts as index 0. The result does not fall below 1,
    // and COLOR9 does not raise it.
    const Case cases[] = {
        {kFragment, {"COLOR"}, 1},
        {kFragment, {"COLOR0"}, 1},
        {kFragment, {"COLOR0", "COLOR1"}, 2},
        {kFragment, {"COLOR3", "DEPTH"}, 4},
        {kFragment, {}, 1},
        {kFragment, {"COLOR9", "TEXCOORD1"}, 1},
        {kVertex, {"POSITION", "COLOR1"}, 1},
    };
    for (const Case& test : cases)
    {
        // Each case starts from one input, which must not be counted as an output.
        cg.parameters = {Fake::varying("input")};
        for (const std::string& semantic : test.outputs)
        {
            Fake::Parameter output = Fake::varying("out" + semantic, Cg::kDirectionOut);
            output.semantic = semantic;
            cg.parameters.push_back(output);
        }
        EXPECT_EQ(make(test.kind, 1)->colorOutputs(), test.colorOutputs)
            << test.kind << " " << ::testing::PrintToString(test.outputs);
    }
}

// Adds a parameter block and fake texture holders. Block index i stands for uniforms()[i] of the
// program last laid out, so layOut has to run before setFloats or an upload.
class mivoCgShadingProgramUpload : public mivoCgShadingProgramBuild
{
protected:
    // A block laid out like a container linked to the program.
    void layOut(const mivoCgShadingProgram& program)
    {
        // Without this a second layOut would append to the first one's parameters and shift the
        // indexes.
        parameters.clear();
        for (const mivoCgProgramUniform& uniform : program.uniforms())
            parameters.push_back(
                std::make_unique<mivoShaderParameter>(nullptr, uniform.name, nullptr, uniform.type, uniform.count));
        block.rebuild(parameters);
    }

    void setFloats(int32_t i, std::vector<float> values)
    {
        // The bytes are copied from the start of the slot, so there must be no more values than
        // the uniform has floats.
        std::memcpy(block.value(i), values.data(), values.size() * sizeof(float));
    }

    mivoFakeShadingLinks links;
    mivoShaderParameterList parameters;
    mivoShaderParameterBlock block;
};

TEST_F(mivoCgShadingProgramUpload, OnlyChangedValuesAreSentWithTheCallOfTheirShape)
{
    cg.parameters = {Fake::uniform("tint", Cg::kTypeFloat3),        Fake::uniform("world", Cg::kTypeFloat4x4),
                     Fake::array("weights", Cg::kTypeFloat2, {2}),  Fake::array("bones", Cg::kTypeFloat4x4, {2}),
                     Fake::uniform("diffuse", Cg::kTypeSampler2D),  Fake::uniform("unset", Cg::kTypeSampler2D),
                     Fake::array("layers", Cg::kTypeSampler2D, {2})};
    const auto program = make(kFragment, 1);
    layOut(*program);
    // Two 4x4 matrices take 2 * 16 * 4 = 128 bytes. A sampler's slot holds a pointer to its
    // texture holder, which is why the bytes of the handle itself are copied in below.
    EXPECT_EQ(block.size(3), 128);
    EXPECT_EQ(block.size(4), static_cast<int32_t>(sizeof(void*)));
    setFloats(0, {1, 2, 3});
    setFloats(2, {1, 2, 3, 4});
    mivoFakeShadingLinks::Holder& holder = links.addHolder(1, 42);
    mivoTextureHolder* holderHandle = mivoFakeShadingLinks::handle(holder);
    std::memcpy(block.value(4), &holderHandle, sizeof holderHandle);

    cg.calls.clear();
    // Seven uniforms make six calls. world and bones are sent though nothing was written to them,
    // because a freshly laid out block counts as changed; diffuse takes two calls, one to set and
    // one to enable.
    program->uploadParameters(block);
    // Nothing for a sampler without a holder nor for a sampler array.
    ASSERT_EQ(cg.calls.size(), 6u);
    EXPECT_EQ(cg.calls[0], "set3fv tint 1 2 3");
    EXPECT_EQ(cg.calls[1].rfind("setMatrixfc world", 0), 0u);
    EXPECT_EQ(cg.calls[2], "setArray2f@0 weights 1 2 3 4");
    EXPECT_EQ(cg.calls[3].rfind("setMatrixArrayfc@0 bones", 0), 0u);
    EXPECT_EQ(cg.value(program->uniforms()[3].parameter).size(), 32u);
    EXPECT_EQ(cg.calls[4], "setTexture diffuse 42");
    EXPECT_EQ(cg.calls[5], "enableTexture diffuse");

    for (int32_t i = 0; i < block.count(); ++i)
        block.setChanged(i, false);
    // With tint alone marked, diffuse is neither set nor enabled again.
    block.setChanged(0, true);
    cg.calls.clear();
    program->uploadParameters(block);
    EXPECT_EQ(cg.calls, (std::vector<std::string>{"set3fv tint 1 2 3"}));

    cg.calls.clear();
    program->disableTextureParameters();
    // Disabling goes by the uniform's type and not by what was uploaded: unset and layers are
    // included although no texture was set for them.
    EXPECT_EQ(cg.calls,
              (std::vector<std::string>{"disableTexture diffuse", "disableTexture unset", "disableTexture layers"}));
}

TEST_F(mivoCgShadingProgramUpload, BindLoadsOnceAndUnbindResetsTheArbTarget)
{
    const auto program = make(kVertex, 0);
    cg.calls.clear();
    EXPECT_TRUE(program->bind().ok());
    EXPECT_TRUE(program->bind().ok());
    EXPECT_TRUE(program->unbind().ok());
    // The first bind loads and the second does not, yet both enable the profile and bind.
    // Unbinding also disables the profile before it resets the target.
    EXPECT_EQ(cg.calls,
              (std::vector<std::string>{"enableProfile arbvp1", "load", "bind arbvp1", "enableProfile arbvp1",
                                        "bind arbvp1", "unbind arbvp1", "disableProfile arbvp1", "reset vertex"}));

    const auto failing = make(kFragment, 0);
    // Loading waits until bind, so a program that compiled can still fail there. The error comes
    // back as the result of bind, and the listing is logged.
    cg.loadFails = true;
    cg.listing = "cannot load";
    EXPECT_TRUE(failing->bind().failed());
    EXPECT_EQ(logCount("cannot load"), 1);
}

TEST_F(mivoCgShadingProgramUpload, SetByNameReachesEveryUniformOfThatName)
{
    cg.parameters = {Fake::uniform("scale", Cg::kTypeFloat), Fake::uniform("other", Cg::kTypeFloat)};
    const auto program = make(kFragment, 1);
    cg.calls.clear();
    program->setFloatByName("scale", 0.5f);
    // A name the program does not have is passed over without a runtime call.
    program->setFloatByName("missing", 1.0f);
    EXPECT_EQ(cg.calls, (std::vector<std::string>{"set1f scale 0.5"}));

    // A new program starts with no references, so two addRef calls give the 2 in the dump. The
    // unique_ptr still owns and deletes the program.
    program->addRef();
    program->addRef();
    EXPECT_EQ(mivoCapturedStdout([&] { program->dump(); }), "fragmentProgram: glslf used by 2 shaders\n");
}

TEST_F(mivoCgShadingProgramUpload, AGlslPairBindsAsOneCombinedProgramCarryingTheValues)
{
    cg.parameters = {Fake::uniform("tint"), Fake::uniform("diffuse", Cg::kTypeSampler2D)};
    const auto vertex = make(kVertex, 3);
    const auto fragment = make(kFragment, 3);
    ASSERT_EQ(vertex->profile(), Cg::kProfileGLSLV);
    ASSERT_EQ(fragment->profile(), Cg::kProfileGLSLF);
    layOut(*fragment);
    setFloats(0, {1, 0, 0, 1});
    mivoFakeShadingLinks::Holder& holder = links.addHolder(1, 9);
    mivoTextureHolder* holderHandle = mivoFakeShadingLinks::handle(holder);
    std::memcpy(block.value(1), &holderHandle, sizeof holderHandle);
    // This upload comes before the bind, when there is no combined program yet, so its values have
    // to be carried over once the pair is combined.
    fragment->uploadParameters(block);

    cg.calls.clear();
    ASSERT_TRUE(vertex->bind().ok());
    ASSERT_TRUE(fragment->bind().ok());
    EXPECT_EQ(cg.calls.back(), "enableTexture diffuse") << "samplers are enabled after the bind";
    EXPECT_NE(std::find(cg.calls.begin(), cg.calls.end(), "bind combined"), cg.calls.end());
    // Combining appends three programs, the combined one first, hence size() - 3. Entry 1 of
    // domains is the fragment side, whose parameters are separate from those of the fragment
    // program itself.
    const mivoFakeCgRuntime::Program& combined = cg.programs()[cg.programs().size() - 3];
    ASSERT_NE(combined.domains[1], nullptr);
    const auto fragmentDomain = reinterpret_cast<mivoCgProgramHandle>(combined.domains[1]);
    EXPECT_EQ(cg.value(cg.findParameter(fragmentDomain, "tint")), (std::vector<float>{1, 0, 0, 1}));
    EXPECT_EQ(cg.texture(cg.findParameter(fragmentDomain, "diffuse")), 9u);

    // Later uploads reach the combined program; the pair is combined once.
    setFloats(0, {0, 1, 0, 1});
    fragment->uploadParameters(block);
    EXPECT_EQ(cg.value(cg.findParameter(fragmentDomain, "tint")), (std::vector<float>{0, 1, 0, 1}));
    fragment->unbind();
    vertex->unbind();
    cg.calls.clear();
    vertex->bind();
    fragment->bind();
    EXPECT_EQ(std::count(cg.calls.begin(), cg.calls.end(), "combine"), 0);

    // A pair that does not link fails its bind, listing or not, and is
    // not bound: the draw would run the vertex program alone.
    const auto otherFragment = make(kFragment, 3);
    vertex->unbind();
    // The vertex program is bound before loads are made to fail, so the failure below comes from
    // the fragment program's bind.
    ASSERT_TRUE(vertex->bind().ok());
    cg.loadFails = true;
    cg.calls.clear();
    EXPECT_TRUE(otherFragment->bind().failed());
    EXPECT_EQ(std::count(cg.calls.begin(), cg.calls.end(), "bind combined"), 0);
    EXPECT_EQ(logCount("the combined program of the vertex and fragment programs 7 and 7 cannot be loaded"), 1);
    cg.loadFails = false;

    // Without a bound glslv program the fragment program binds alone.
    vertex->unbind();
    cg.calls.clear();
    fragment->bind();
    // The load appears here because the fragment program had not been loaded itself: within the
    // pair the combined program was loaded in its place.
    EXPECT_EQ(cg.calls, (std::vector<std::string>{"enableProfile glslf", "load", "bind glslf"}));
}
} // namespace
