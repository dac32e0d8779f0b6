/*
 * Compiles small Cg programs through the shading containers and the renderer's pool, draws a
 * window-filling quad with them and compares pixels read back. A pass is made by writing its
 * sources under numeric ids, reading the fragment bindings and compiling both programs; drawing
 * then updates the parameters, binds both programs and unbinds the pass. Programs are shared
 * through the pool by profile mode and id, while parameter values belong to the container, and
 * several tests depend on that split. The later tests look at compile counts and at the log
 * instead of colour alone.
 */
#include "render/opengl/mivoOpenGLCgShadingProgram.h"

#include "core/mivoLog.h"
#include "core/mivoMatrix.h"
#include "render/mivoShader.h"
#include "render/mivoShadingProgramContainer.h"
#include "render/mivoShadingProgramPool.h"
#include "tests/support/mivoFakeShadingLinks.h"
#include "tests/support/mivoGLTestFixture.h"
#include "tests/support/mivoTestApp.h"
#include "tests/support/mivoTestShader.h"

#include <Cg/cg.h>
#include <GL/gl.h>
#include <algorithm>
#include <array>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using Links = mivoFakeShadingLinks;
using Rgba = std::array<int, 4>;

// Maps clip positions from -1..1 to coordinates 0..1, so x = -1 gives 0 and x = 1 gives 1, and a
// texture spans the window exactly once.
const char* const kPlainVertex = "void main(float4 position : POSITION,\n"
                                 "          out float4 oPosition : POSITION, out float4 oCoord : TEXCOORD0)\n"
                                 "{\n"
                                 "    oPosition = position;\n"
                                 "    oCoord = position * 0.5 + 0.5;\n"
                                 "}\n";
// The matrix stands on the left of a column vector, so a transposed upload would move the quad
// elsewhere. The coordinate comes from the untransformed position.
const char* const kTransformingVertex = "void main(float4 position : POSITION, uniform float4x4 transform,\n"
                                        "          out float4 oPosition : POSITION, out float4 oCoord : TEXCOORD0)\n"
                                        "{\n"
                                        "    oPosition = mul(transform, position);\n"
                                        "    oCoord = position * 0.5 + 0.5;\n"
                                        "}\n";
const char* const kColorFragment = "float4 main(float4 coord : TEXCOORD0, uniform float4 color) : COLOR\n"
                                   "{\n"
                                   "    return color;\n"
                                   "}\n";
// Takes its colour from p0, the uniform that the first entry of the binding text feeds, instead of
// one the test sets by name.
const char* const kBoundFragment = "float4 main(float4 coord : TEXCOORD0, uniform float4 p0) : COLOR\n"
                                   "{\n"
                                   "    return p0;\n"
                                   "}\n";
// The colour is added to the texel, so a zero colour leaves the sampled texture alone.
const char* const kTextureFragment =
    "float4 main(float4 coord : TEXCOORD0, uniform float4 color, uniform sampler2D image) : COLOR\n"
    "{\n"
    "    return tex2D(image, coord.xy) + color;\n"
    "}\n";

// The profile modes and the profiles this machine's chip class "ATI" gives
// them: where vertex programs are GLSL, fragment programs are GLSL too.
struct ProfileCase
{
    int32_t mode;
    int32_t vertexProfile;
    int32_t fragmentProfile;
};
// Modes 1 and 3 end in the same GLSL pair but are each drawn, since a pass is requested by mode
// and not by profile.
const ProfileCase kProfileCases[] = {
    {0, mivoCgRuntime::kProfileARBVP1, mivoCgRuntime::kProfileARBFP1},
    {1, mivoCgRuntime::kProfileGLSLV, mivoCgRuntime::kProfileGLSLF},
    {3, mivoCgRuntime::kProfileGLSLV, mivoCgRuntime::kProfileGLSLF},
};

class mivoOpenGLCgShadingProgramTest : public mivoGLTestFixture
{
protected:
    // The pointers are borrowed. They stay valid only as long as the shader does, which is owned
    // by the fixture's list or by the test itself.
    struct Pass
    {
        mivoTestShader* shader;
        mivoShadingProgramContainer* vertex;
        mivoShadingProgramContainer* fragment;
    };

    void SetUp() override
    {
        mivoGLTestFixture::SetUp();
        renderer = createRenderer();
        // The profile table holds for this chip class only; on another one the profile checks
        // would fail for no fault of the programs.
        ASSERT_EQ(renderer->graphicsChipClass(), "ATI");
        app.setRenderer(renderer);
        glViewport(0, 0, kWidth, kHeight);
    }

    void TearDown() override
    {
        // The shaders go first, while the renderer is still installed in the app and the GL
        // context still exists; the base class tears down last.
        shaders.clear();
        app.setRenderer(nullptr);
        mivoGLTestFixture::TearDown();
    }

    // A compiled pass of the two sources under fresh program ids; the
    // fragment program's bindings are given as description text.
    Pass makePass(const char* vertexSource, const char* fragmentSource, int32_t mode,
                  mivoDependencyNode* owner = nullptr, const std::string& fragmentBindings = "0\n")
    {
        // A fresh id keeps the pool from handing back a program compiled earlier from other text,
        // since it looks programs up by mode and id.
        const int32_t vertexId = ++m_lastId;
        const int32_t fragmentId = ++m_lastId;
        writeFile("mivo/compiledShaders/" + std::to_string(vertexId) + ".vs", vertexSource);
        writeFile("mivo/compiledShaders/" + std::to_string(fragmentId) + ".fs", fragmentSource);
        return makePass(vertexId, fragmentId, mode, owner, fragmentBindings);
    }

    // Writes no source files, so passing the ids of an existing pass makes a second pass on the
    // same pooled programs.
    Pass makePass(int32_t vertexId, int32_t fragmentId, int32_t mode, mivoDependencyNode* owner,
                  const std::string& fragmentBindings)
    {
        shaders.push_back(std::make_unique<mivoTestShader>(owner, "test"));
        mivoShaderPass* pass = shaders.back()->addProgramPass(vertexId, fragmentId, mode);
        // Slot 0 of a pass is its vertex program and slot 1 its fragment program.
        Pass made{shaders.back().get(), pass->program(0), pass->program(1)};
        std::istringstream bindings(fragmentBindings);
        made.fragment->readParameterBindings(bindings);
        // A failed compile is recorded but does not stop the test, and the pass is returned all
        // the same. Tests that expect a failure therefore compile their containers themselves.
        EXPECT_TRUE(made.vertex->compile(nullptr).ok());
        EXPECT_TRUE(made.fragment->compile(nullptr).ok());
        return made;
    }

    // Clears to black, draws a quad over the whole window with the pass and
    // returns the pixel read back at (x, y).
    Rgba draw(const Pass& pass, int x = kWidth / 2, int y = kHeight / 2)
    {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // Parameters are brought up to date before binding, and both programs are bound before
        // glBegin, because GL permits hardly any call other than vertex data between glBegin and
        // glEnd.
        EXPECT_TRUE(pass.vertex->updateParameters().ok());
        EXPECT_TRUE(pass.fragment->updateParameters().ok());
        EXPECT_TRUE(pass.vertex->bind().ok());
        EXPECT_TRUE(pass.fragment->bind().ok());
        glBegin(GL_QUADS);
        glVertex4f(-1, -1, 0, 1);
        glVertex4f(1, -1, 0, 1);
        glVertex4f(1, 1, 0, 1);
        glVertex4f(-1, 1, 0, 1);
        glEnd();
        // Unbinding is part of each draw, so no program stays active for the next pass or for the
        // clear that precedes it.
        EXPECT_TRUE(pass.shader->unbindPass(0).ok());
        // Collects errors from the whole draw; it has to wait until after glEnd, as glGetError is
        // itself not allowed inside the pair.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        return pixel(x, y);
    }

    static Rgba pixel(int x, int y)
    {
        uint8_t rgba[4] = {};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return {rgba[0], rgba[1], rgba[2], rgba[3]};
    }

    // A 2D texture of RGBA texels, sampled at the nearest; the test deletes it.
    static GLuint nearestTexture(int32_t width, int32_t height, const uint8_t* texels)
    {
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        // A texel is four bytes, so rows of any width meet GL's default unpack alignment of 4.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
        // The default minifying filter wants mipmaps. With level 0 alone the texture would be
        // incomplete and would not sample as given.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glBindTexture(GL_TEXTURE_2D, 0);
        return texture;
    }

    static int32_t profileOf(const mivoShadingProgramContainer* container)
    {
        // Valid only after a compile that succeeded, when the container has a program, and only
        // for Cg programs, since the cast is unchecked.
        return static_cast<const mivoCgShadingProgram*>(container->program())->profile();
    }

    mivoTestApp app;
    // Supplies the nodes and texture holders that passes refer to. Declared before the shaders, so
    // it is destroyed after them.
    Links links;
    mivoOpenGLRenderer* renderer = nullptr;
    std::vector<std::unique_ptr<mivoTestShader>> shaders;

private:
    // Counts up before use, so the first pass of a test gets ids 1 and 2. Tests that choose ids by
    // hand use much higher ones.
    int32_t m_lastId = 0;
};

TEST_F(mivoOpenGLCgShadingProgramTest, ProgramsCompileOnThisMachinesProfilesAndColourByUniform)
{
    for (const ProfileCase& profiles : kProfileCases)
    {
        SCOPED_TRACE("profile mode " + std::to_string(profiles.mode));
        const Pass pass = makePass(kPlainVertex, kColorFragment, profiles.mode);
        EXPECT_EQ(profileOf(pass.vertex), profiles.vertexProfile);
        EXPECT_EQ(profileOf(pass.fragment), profiles.fragmentProfile);

        // Red first and blue second on the same pass: the second draw shows that a changed value
        // reaches a program that has already been used.
        pass.fragment->setFloat4Parameter("color", 1, 0, 0, 1);
        EXPECT_EQ(draw(pass), (Rgba{255, 0, 0, 255}));
        pass.fragment->setFloat4Parameter("color", 0, 0, 1, 1);
        EXPECT_EQ(draw(pass), (Rgba{0, 0, 255, 255}));
        // Writes straight to the program, past the container's block, which still holds blue.
        // Index 2 below is the blue channel.
        pass.fragment->setProgramFloat("color", 0.0f);
        EXPECT_EQ(draw(pass)[2], 255) << "the block's value goes up again at the next bind";
    }
}

TEST_F(mivoOpenGLCgShadingProgramTest, ArrayUniformsOfAnyLengthTakeTheirElements)
{
    // A one-element array is still an array: set as a plain value it reached
    // nothing and wrote past the runtime's storage.
    const struct
    {
        const char* source;
        // Floats in one array element, which also selects the setter: 3 for float3 arrays, 4 for
        // float4 arrays.
        int32_t width;
        std::vector<float> values;
        // In the three-element case k[0] + k[2] is (1, 0, 0, 0) + (0, 0, 1, 1), so magenta. The
        // unused k[1] is green and would show up if elements were misplaced.
        Rgba color;
    } cases[] = {
        {"float4 main(float4 coord : TEXCOORD0, uniform float4 k[1]) : COLOR { return k[0]; }\n",
         4,
         {0, 1, 0, 1},
         {0, 255, 0, 255}},
        {"float4 main(float4 coord : TEXCOORD0, uniform float4 k[3]) : COLOR { return k[0] + k[2]; }\n",
         4,
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1},
         {255, 0, 255, 255}},
        {"float4 main(float4 coord : TEXCOORD0, uniform float3 k[1]) : COLOR { return float4(k[0], 1); }\n",
         3,
         {0, 0, 1},
         {0, 0, 255, 255}},
    };
    for (const ProfileCase& profiles : kProfileCases)
        for (const auto& item : cases)
        {
            SCOPED_TRACE("profile mode " + std::to_string(profiles.mode) + ": " + item.source);
            const Pass pass = makePass(kPlainVertex, item.source, profiles.mode);
            // The setters take a count of elements, not of floats: 12 floats of width 4 make 3
            // elements, and 3 floats of width 3 make 1.
            const int32_t n = static_cast<int32_t>(item.values.size()) / item.width;
            if (item.width == 3)
                pass.fragment->setFloat3ArrayParameter("k", item.values.data(), n);
            else
                pass.fragment->setFloat4ArrayParameter("k", item.values.data(), n);
            EXPECT_EQ(draw(pass), item.color);
        }
}

TEST_F(mivoOpenGLCgShadingProgramTest, ATextureParameterSamplesTheBoundTexture)
{
    // 2 x 2 texels: red, green in the bottom row; blue, white in the top row.
    const uint8_t texels[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    // GL takes the first row of texel data as the bottom one, in line with window coordinates, so
    // each probe below hits the texel of its own quarter.
    const GLuint texture = nearestTexture(2, 2, texels);
    Links::Holder& holder = links.addHolder(1, texture);

    for (const ProfileCase& profiles : kProfileCases)
    {
        SCOPED_TRACE("profile mode " + std::to_string(profiles.mode));
        const Pass pass = makePass(kPlainVertex, kTextureFragment, profiles.mode);
        pass.fragment->setTextureParameter("image", Links::handle(holder));
        // Zero in all four channels, alpha included, so the sums below are the texels unchanged.
        pass.fragment->setFloat4Parameter("color", 0, 0, 0, 0);
        EXPECT_EQ(draw(pass, 16, 16), (Rgba{255, 0, 0, 255}));
        EXPECT_EQ(draw(pass, 48, 16), (Rgba{0, 255, 0, 255}));
        EXPECT_EQ(draw(pass, 16, 48), (Rgba{0, 0, 255, 255}));
        EXPECT_EQ(draw(pass, 48, 48), (Rgba{255, 255, 255, 255}));
    }
    // Each of the three profile cases draws four times, yet the holder is applied three times in
    // all: once per pass that sets it, not once per draw.
    EXPECT_EQ(holder.applied, 3);
    glDeleteTextures(1, &texture);
}

TEST_F(mivoOpenGLCgShadingProgramTest, ContainersSharingAProgramDrawWithTheirOwnValues)
{
    // The first number is the link id that the binding texts below refer to, together with the
    // attribute name.
    links.addVector(100, "color", {1, 0, 0, 1});
    links.addVector(200, "color", {0, 1, 0, 1});
    for (const ProfileCase& profiles : kProfileCases)
    {
        SCOPED_TRACE("profile mode " + std::to_string(profiles.mode));
        // The binding text starts with the number of entries, here one, followed by the link id
        // and the attribute that supply p0.
        const Pass a =
            makePass(kPlainVertex, kBoundFragment, profiles.mode, Links::handle(links.node(100)), "1\n100 color\n");
        // Reuses the ids of the first pass, so both draw with one program and differ only in owner
        // and binding.
        const Pass b = makePass(a.vertex->programId(), a.fragment->programId(), profiles.mode,
                                Links::handle(links.node(200)), "1\n200 color\n");
        // Without this the colour checks would prove nothing, as two separate programs could not
        // overwrite each other's values.
        ASSERT_EQ(a.fragment->program(), b.fragment->program());
        for (int frame = 0; frame < 2; ++frame)
        {
            // The order a, b, a matters: b leaves green in the shared program, so the second draw
            // of a is red only if its own value is sent again.
            EXPECT_EQ(draw(a), (Rgba{255, 0, 0, 255})) << "frame " << frame;
            EXPECT_EQ(draw(b), (Rgba{0, 255, 0, 255})) << "frame " << frame;
            EXPECT_EQ(draw(a), (Rgba{255, 0, 0, 255})) << "frame " << frame;
            // The second frame runs after this purge and shows that programs still held by the
            // passes survive it with their values intact.
            renderer->purgeUnusedResources();
        }
    }
}

TEST_F(mivoOpenGLCgShadingProgramTest, MatricesReachTheProgramAsTheEngineComposesThem)
{
    // Half size, then moved right by half the window: the quad covers the right half's middle.
    mivoMatrix transform;
    // Scaling comes first: x goes from -1..1 to -0.5..0.5 and then to 0..1, while y stays within
    // -0.5..0.5.
    transform.scale(0.5f, 0.5f, 1.0f);
    transform.translate(0.5f, 0.0f, 0.0f);
    // With an identity projection the combined matrix equals the transform, so the state matrix
    // must later draw the same picture as the matrix set by hand.
    renderer->setMatrix(mivoRenderer::kModelView, transform);
    renderer->setMatrix(mivoRenderer::kProjection, mivoMatrix());

    for (const ProfileCase& profiles : kProfileCases)
    {
        SCOPED_TRACE("profile mode " + std::to_string(profiles.mode));
        const Pass pass = makePass(kTransformingVertex, kColorFragment, profiles.mode);
        pass.fragment->setFloat4Parameter("color", 1, 1, 1, 1);
        pass.vertex->setMatrixParameter("transform", transform);
        // Pixel (48, 32) is inside the moved quad. (16, 32) is left of it and (48, 8) below it, so
        // both keep the clear colour.
        EXPECT_EQ(draw(pass, 48, 32), (Rgba{255, 255, 255, 255}));
        EXPECT_EQ(draw(pass, 16, 32), (Rgba{0, 0, 0, 255}));
        EXPECT_EQ(draw(pass, 48, 8), (Rgba{0, 0, 0, 255}));

        // The identity fills the window again, so the black pixel after the next call can only
        // come from the state matrix and not from the earlier transform.
        pass.vertex->setMatrixParameter("transform", mivoMatrix());
        EXPECT_EQ(draw(pass, 16, 32), (Rgba{255, 255, 255, 255}));
        pass.vertex->setStateMatrixParameter("transform", mivoRenderer::kModelViewProjection,
                                             mivoShadingProgramContainer::kMatrixUnchanged);
        EXPECT_EQ(draw(pass, 16, 32), (Rgba{0, 0, 0, 255}));
        EXPECT_EQ(draw(pass, 48, 32), (Rgba{255, 255, 255, 255}));
    }
}

// A GLSL pair is linked as one program whose samplers, of both domains, each
// read the texture set for them: any two sharing a unit read one texture
// twice and lose a colour.
TEST_F(mivoOpenGLCgShadingProgramTest, EverySamplerOfALinkedPairReadsItsOwnTexture)
{
    // Samples with an explicit level, since a vertex program has no screen-space derivatives to
    // choose one from, and hands the texel on to the fragment program for the sum.
    const char* const samplingVertex =
        "void main(float4 position : POSITION, uniform sampler2D lift,\n"
        "          out float4 oPosition : POSITION, out float4 oCoord : TEXCOORD0, out float4 oLift : TEXCOORD1)\n"
        "{\n"
        "    oPosition = position;\n"
        "    oCoord = position * 0.5 + 0.5;\n"
        "    oLift = tex2Dlod(lift, float4(0.5, 0.5, 0, 0));\n"
        "}\n";
    // Adds the three samples, one of which arrives from the vertex program. Blue, red and green
    // give white only if all three are present.
    const char* const twoSamplerFragment = "float4 main(float4 coord : TEXCOORD0, float4 lift : TEXCOORD1,\n"
                                           "            uniform sampler2D first, uniform sampler2D second) : COLOR\n"
                                           "{\n"
                                           "    return lift + tex2D(first, coord.xy) + tex2D(second, coord.xy);\n"
                                           "}\n";
    // A single texel has the same colour at every coordinate, so the result depends only on which
    // texture a sampler reads.
    const auto texel = [](uint8_t r, uint8_t g, uint8_t b)
    {
        const uint8_t rgba[] = {r, g, b, 255};
        return nearestTexture(1, 1, rgba);
    };
    const GLuint textures[] = {texel(0, 0, 255), texel(255, 0, 0), texel(0, 255, 0)};
    Links::Holder& blue = links.addHolder(1, textures[0]);
    Links::Holder& red = links.addHolder(1, textures[1]);
    Links::Holder& green = links.addHolder(1, textures[2]);

    // Vertex programs sample textures in the GLSL profiles only.
    for (const int32_t mode : {1, 3})
    {
        SCOPED_TRACE("profile mode " + std::to_string(mode));
        const Pass pass = makePass(samplingVertex, twoSamplerFragment, mode);
        // If first and second both read the red texture, the sum with blue would be magenta
        // instead of white.
        pass.vertex->setTextureParameter("lift", Links::handle(blue));
        pass.fragment->setTextureParameter("first", Links::handle(red));
        pass.fragment->setTextureParameter("second", Links::handle(green));
        EXPECT_EQ(draw(pass), (Rgba{255, 255, 255, 255}));
        // The textures change places.
        pass.vertex->setTextureParameter("lift", Links::handle(green));
        // All three have to follow the change. If only lift had taken its new texture, green, red
        // and green would add up to yellow.
        pass.fragment->setTextureParameter("first", Links::handle(blue));
        pass.fragment->setTextureParameter("second", Links::handle(red));
        EXPECT_EQ(draw(pass), (Rgba{255, 255, 255, 255}));
    }
    glDeleteTextures(3, textures);
}

// Cg asks the include callback for a file it holds no text of: with the
// text taken back after each step, the callback counts the compiles of a
// source that includes the file.
int& includedCompiles()
{
    // The callback receives no user data, so the count has to live outside the test. It outlasts a
    // test and must be set to zero before use.
    static int s_compiles = 0;
    return s_compiles;
}

void countInclude(CGcontext context, const char* name)
{
    ++includedCompiles();
    // Answers the request, without which the including source could not compile. Cg then keeps the
    // text and does not ask again until it is taken back. The scale of 1.0 leaves position and
    // colour unchanged.
    cgSetCompilerIncludeString(context, name, "#define COUNTED_SCALE 1.0\n");
}

// A GLSL pair is linked from what compiling its two programs made: the
// sources are compiled once each, however often the pair is drawn.
TEST_F(mivoOpenGLCgShadingProgramTest, LinkingAPairCompilesNoSourceAgain)
{
    // Each source includes a file of its own name, so text supplied for one cannot hide a compile
    // of the other.
    const char* const countedVertex = "#include \"vertex.cgh\"\n"
                                      "void main(float4 position : POSITION,\n"
                                      "          out float4 oPosition : POSITION, out float4 oCoord : TEXCOORD0)\n"
                                      "{\n"
                                      "    oPosition = position * COUNTED_SCALE;\n"
                                      "    oCoord = position * 0.5 + 0.5;\n"
                                      "}\n";
    const char* const countedFragment = "#include \"fragment.cgh\"\n"
                                        "float4 main(float4 coord : TEXCOORD0, uniform float4 color) : COLOR\n"
                                        "{\n"
                                        "    return color * COUNTED_SCALE;\n"
                                        "}\n";
    CGcontext context = renderer->cgContext();
    // The callback belongs to the renderer's context, which has other users, so the earlier one is
    // kept and put back at the end.
    const CGIncludeCallbackFunc saved = cgGetCompilerIncludeCallback(context);
    cgSetCompilerIncludeCallback(context, countInclude);
    const auto forgetIncludes = [&]
    {
        // A null text removes the entry, so the next compile that includes this file has to call
        // back again.
        cgSetCompilerIncludeString(context, "vertex.cgh", nullptr);
        cgSetCompilerIncludeString(context, "fragment.cgh", nullptr);
    };
    for (const int32_t mode : {1, 3})
    {
        SCOPED_TRACE("profile mode " + std::to_string(mode));
        // The previous mode's draws may have left text behind; held text would let a compile go by
        // uncounted.
        forgetIncludes();
        includedCompiles() = 0;
        const Pass pass = makePass(countedVertex, countedFragment, mode);
        EXPECT_EQ(includedCompiles(), 2) << "one compile a source";
        // Forgotten again before the draws, because the pair is linked from here on and a
        // recompile would otherwise find the text and leave the count at 2.
        forgetIncludes();
        pass.fragment->setFloat4Parameter("color", 0, 1, 0, 1);
        EXPECT_EQ(draw(pass), (Rgba{0, 255, 0, 255}));
        EXPECT_EQ(draw(pass), (Rgba{0, 255, 0, 255}));
        EXPECT_EQ(includedCompiles(), 2) << "linked without compiling again";
    }
    forgetIncludes();
    cgSetCompilerIncludeCallback(context, saved);
}

TEST_F(mivoOpenGLCgShadingProgramTest, ThePoolSharesCompiledProgramsAndRefusesBrokenOnes)
{
    const Pass first = makePass(kPlainVertex, kColorFragment, 1);
    // Same mode and same ids, but a different shader and different containers: sharing comes from
    // the pool and not from the shader.
    const Pass second = makePass(first.vertex->programId(), first.fragment->programId(), 1, nullptr, "0\n");
    EXPECT_EQ(first.vertex->program(), second.vertex->program());
    // Two passes have four containers between them but need only one vertex and one fragment
    // program.
    EXPECT_EQ(renderer->shadingProgramPool()->programs().size(), 2u);
    EXPECT_TRUE(renderer->shadingProgramPool()->compileAll().ok());

    writeFile("mivo/compiledShaders/90.fs", "float4 main() : COLOR { return undeclared; }\n");
    mivoTestShader broken(nullptr, "broken");
    // The vertex program is one that already compiled, so the failure can only come from the
    // fragment program.
    mivoShadingProgramContainer* container = broken.addProgramPass(first.vertex->programId(), 90, 1)->program(1);
    EXPECT_TRUE(container->compile(nullptr).failed());
    EXPECT_FALSE(container->isLoaded());
    EXPECT_GE(logCount("undeclared"), 2) << "the listing and the source are logged";
    // Keys are mode and program id. A program that failed to compile must not stay in the pool,
    // where a later pass would be given it.
    EXPECT_EQ(renderer->shadingProgramPool()->programs().count({1, 90}), 0u);
    EXPECT_EQ(renderer->createShadingProgram(1, "", 0, "", 1, ""), nullptr) << "program id 0 makes no program";
}

// A program's text as the compiler gets it, written with one fault or line
// end style each. Lines end at LF, CR LF and CR alone as in every text of the
// engine, so that the compiler's line numbers are the file's; a text with a
// zero byte is refused; one that is not UTF-8 is named and compiled as it
// stands. What a program's text could not give is named once, with the
// program's file, the line and the shader, however often the pass is drawn,
// and the log quotes no byte as it stands. {} in a message is the file.
TEST_F(mivoOpenGLCgShadingProgramTest, AProgramTextIsReadAsEveryTextAndNamedOnceWhereItFails)
{
    struct Case
    {
        const char* name;
        // A string object and not a C string, since some texts contain zero bytes that have to
        // reach the file.
        std::string text;
        // The pass draws red.
        bool draws;
        // The complete list of error and warning lines in the order they are logged; an empty list
        // means that none may appear.
        std::vector<std::string> reports;
        // A line of the text as the log shows it, numbered as the compiler numbers it.
        std::string shownLine;
    };
    // A program's first lines are defines, as the production's are: the
    // rest of a line is the define's.
    const std::string red = "#define RED float4(1, 0, 0, 1)\nfloat4 main() : COLOR\n{\n    return RED;\n}\n";
    // The search resumes behind the inserted end. CR LF contains an LF itself, and starting at the
    // same place would find it again without end.
    const auto withEnds = [](std::string text, const std::string& end)
    {
        for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + end.size()))
            text.replace(at, 1, end);
        return text;
    };
    const std::string undefinedAt3 = "float4 main() : COLOR\n{\n    return undefinedThing;\n}\n";
    // The line number appears twice, once in the compiler's own message and once in the part that
    // names the file, and both must agree.
    const std::string undefined =
        "(3) : error C1008: undefined variable \"undefinedThing\" in shading program {} line 3"
        " (static shader test)";
    const std::string didNotCompile =
        "ERROR: the text that did not compile in shading program {} (static shader test):";
    std::string utf16 = "\xFF\xFE";
    for (const char c : red)
        utf16.append({c, '\0'});
    // The byte E9 opens a three-byte sequence in UTF-8, but a line feed follows it, so the text is
    // not valid. It sits in a comment and the program still compiles.
    const std::string latin1 = "// caf\xE9\n" + red;
    const Case cases[] = {
        {"LF", red, true, {}, ""},
        {"CR LF", withEnds(red, "\r\n"), true, {}, ""},
        {"CR alone", withEnds(red, "\r"), true, {}, ""},
        {"a byte-order mark", "\xEF\xBB\xBF" + red, true, {}, ""},
        {"Latin-1 at line 1",
         latin1,
         true,
         {"WARNING: the text is not UTF-8 in shading program {}"
          " line 1 (static shader test)"},
         ""},
        {"LF, undefined at line 3",
         undefinedAt3,
         false,
         {"ERROR: " + undefined, didNotCompile},
         "    3:     return undefinedThing;"},
        {"CR alone, undefined at line 3",
         withEnds(undefinedAt3, "\r"),
         false,
         {"ERROR: " + undefined, didNotCompile},
         "    3:     return undefinedThing;"},
        {"mixed ends, undefined at line 5",
         "float4 main() : COLOR\n\r\n{\n\r    return undefinedThing;\r\n}\r\n",
         false,
         {"ERROR: (5) : error C1008: undefined variable \"undefinedThing\" in shading program {} line 5"
          " (static shader test)",
          didNotCompile},
         "    5:     return undefinedThing;"},
        {"cut short",
         red.substr(0, red.find(";")),
         false,
         {"ERROR: (0) : error C0000: syntax error, unexpected $end, expecting ',' or ';' at token \"<EOF>\" in shading"
          " program {} (static shader test)",
          didNotCompile},
         "    4:     return RED"},
        {"empty", "", false, {"ERROR: shading program {} has no source text (static shader test)"}, ""},
        {"a zero byte at line 3",
         "float4 main() : COLOR\n{\n    return float4(1, 0, 0, 1);" + std::string(1, '\0') + " garbage\n}\n",
         false,
         {"ERROR: the program is refused: its text holds a zero byte, where the compiler would stop reading in"
          " shading program {} line 3 (static shader test)"},
         ""},
        {"UTF-16",
         utf16,
         false,
         {"WARNING: the text is not UTF-8 in shading program {}"
          " line 1 (static shader test)",
          "ERROR: the program is refused: its text holds a zero byte, where the compiler would stop reading in"
          " shading program {} line 1 (static shader test)"},
         ""},
        {"Latin-1 at line 1, undefined at line 4",
         "// caf\xE9\n" + undefinedAt3,
         false,
         {"WARNING: the text is not UTF-8 in shading program {}"
          " line 1 (static shader test)",
          "ERROR: (4) : error C1008: undefined variable \"undefinedThing\" in shading program {} line 4"
          " (static shader test)",
          didNotCompile},
         "    1: // caf\\xE9"},
        // What failed before leaves the passes drawn after it alone.
        {"LF, after the faults", red, true, {}, ""},
    };
    // Supplies a vertex program that is known to compile, shared by all cases, so each case stands
    // or falls by its fragment text.
    const Pass plain = makePass(kPlainVertex, kColorFragment, 1);
    int32_t id = 100;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Reports are compared as a whole list, so messages from an earlier case must be gone
        // first.
        clearLog();
        // Spelled exactly as the log spells it, leading dot included, because this string replaces
        // the {} in the expected messages.
        const std::string file = "./mivo/compiledShaders/" + std::to_string(++id) + ".fs";
        writeFile(file, c.text);
        // The name has to match the "static shader test" in the expected reports.
        mivoTestShader shader(nullptr, "test");
        // Braced initialisers are evaluated from left to right, so the pass has been added by the
        // time shader.program(1, 0) asks for the fragment program of pass 0.
        const Pass pass{&shader, shader.addProgramPass(plain.vertex->programId(), id, 1)->program(0),
                        shader.program(1, 0)};
        EXPECT_TRUE(pass.vertex->compile(nullptr).ok());
        EXPECT_EQ(pass.fragment->compile(nullptr).ok(), c.draws);
        // Repeated frames give a failing pass every chance to report again; the single count
        // checked further down covers all 20.
        for (int frame = 0; frame < 20; ++frame)
        {
            if (c.draws)
            {
                EXPECT_EQ(draw(pass), (Rgba{255, 0, 0, 255}));
                continue;
            }
            // The update may report success on a program that did not compile, but then the
            // container must not count as valid.
            EXPECT_FALSE(pass.fragment->updateParameters().ok() && pass.fragment->isValid());
            // The healthy vertex program still binds. Only the fragment bind and the unbinding of
            // the whole pass fail, which is why draw, with its checks for success, is not used
            // here.
            EXPECT_TRUE(pass.vertex->bind().ok());
            EXPECT_TRUE(pass.fragment->bind().failed());
            EXPECT_TRUE(shader.unbindPass(0).failed());
        }
        // Lines still waiting in the log have to be written out before they are read.
        mivoLogFlush();
        std::vector<std::string> reports;
        for (const std::string& line : logLinesWithoutLocalReads())
            if (line.starts_with("ERROR: ") || line.starts_with("WARNING: "))
                reports.push_back(line);
        std::vector<std::string> expected = c.reports;
        for (std::string& report : expected)
            if (const size_t at = report.find("{}"); at != std::string::npos)
                report.replace(at, 2, file);
        EXPECT_EQ(reports, expected);
        // The severity is stripped before counting, so a repeat of the message under another
        // severity would be caught as well.
        for (const std::string& report : expected)
            EXPECT_EQ(logCount(report.substr(report.find(": ") + 2)), 1) << "named once: " << report;
        const std::vector<std::string> lines = logLines();
        if (!c.shownLine.empty())
        {
            EXPECT_NE(std::find(lines.begin(), lines.end(), c.shownLine), lines.end()) << logText();
        }
        const std::string log = logText();
        // Only line feeds and printable ASCII may appear. A byte of 0x80 or above fails whether
        // char is signed, and so negative, or unsigned, and so too large; the E9 of the Latin-1
        // text must come out as an escape.
        EXPECT_TRUE(std::all_of(log.begin(), log.end(), [](char b) { return b == '\n' || (b >= 0x20 && b < 0x7f); }))
            << log;
    }
}
} // namespace
