// The post-processing chain drawn with OpenGL and Cg: passes alternate
// between the swap textures, the last stage writes into the default colour
// texture, and copy passes hand every pixel on unchanged.

#include "app/mivoPreviewPipeline.h"
#include "app/mivoWindow.h"
#include "core/mivoEngineServices.h"
#include "graph/mivoNodeContainer.h"
#include "graph/mivoView.h"
#include "nodes/post/mivoPPEffect.h"
#include "nodes/post/mivoPostProcessingNode.h"
#include "nodes/textures/mivo2DRenderableTextureNode.h"
#include "render/mivoPassLog.h"
#include "render/mivoShader.h"
#include "render/mivoShaderParameter.h"
#include "render/mivoShadingProgramContainer.h"
#include "render/mivoTexture.h"
#include "render/mivoTextureHolder.h"
#include "tests/support/mivoAuthoredShaders.h"
#include "tests/support/mivoGLTestFixture.h"
#include "tests/support/mivoGoldenFrame.h"

#include <GL/gl.h>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The red and green ramps of pattern() step by 8, so the last column reaches 31 * 8 = 248. A
// larger size would wrap in uint8_t and make columns and rows repeat.
constexpr int32_t kSize = 32;
// The shader files SetUp() writes spell this id out as 100 in front of the attribute names, so the
// constant and those texts have to change together.
constexpr int32_t kPostId = 100;

// The last stage samples the chain's output at texture coordinate set 0 and
// applies the colour matrix bound to "cmpm".
const char* const kLastStageVertex = "void main(float4 position : POSITION, float4 texCoord0 : TEXCOORD0,\n"
                                     "          uniform float4x4 mivoModelViewProjection,\n"
                                     "          out float4 oPosition : POSITION, out float4 oTexCoord0 : TEXCOORD0)\n"
                                     "{\n"
                                     "    oPosition = mul(mivoModelViewProjection, position);\n"
                                     "    oTexCoord0 = texCoord0;\n"
                                     "}\n";
// The colour enters the matrix with w = 1, which lets the matrix's fourth column add a constant to
// it. The sampled alpha goes round the matrix, so a colour operation leaves it as the chain
// delivered it.
const char* const kLastStageFragment =
    "float4 main(float4 texCoord0 : TEXCOORD0, uniform sampler2D lastPassSampler, uniform float4x4 p0) : COLOR\n"
    "{\n"
    "    float4 c = tex2D(lastPassSampler, texCoord0.xy);\n"
    "    return float4(mul(p0, float4(c.xyz, 1.0)).xyz, c.w);\n"
    "}\n";
// A copy pass: each pixel reads its own texel of "cst", whatever the
// viewport's extra pixel does to the texture coordinates; "efp[0]" holds
// the texel size.
const char* const kCopyVertex = "void main(float4 position : POSITION, out float4 oPosition : POSITION)\n"
                                "{\n"
                                "    oPosition = float4(position.xy * 2.0 - 1.0, 0.0, 1.0);\n"
                                "}\n";
// WPOS gives pixel centres, so the leftmost pixel reads at 0.5 * 1/32, the centre of texel 0.
// Sampling at centres means that neighbouring texels are not mixed in, which the exact comparison
// in the tests depends on.
const char* const kCopyFragment = "float4 main(float4 wpos : WPOS, uniform sampler2D p0, uniform float3 p1) : COLOR\n"
                                  "{\n"
                                  "    return tex2D(p0, wpos.xy * p1.xy);\n"
                                  "}\n";

using Pixels = std::vector<uint8_t>;

// Red encodes the column and green the row, so no two pixels are alike and a shifted, flipped or
// transposed copy shows up as differing pixels. The pixel at x = 3, y = 2 is (24, 16, 57): its
// blue is 3 * 37 + 2 * 101 = 313, cut to 313 - 256.
Pixels pattern()
{
    Pixels pixels(kSize * kSize * 4);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            uint8_t* p = &pixels[(y * kSize + x) * 4];
            p[0] = static_cast<uint8_t>(x * 8);
            p[1] = static_cast<uint8_t>(y * 8);
            p[2] = static_cast<uint8_t>((x * 37 + y * 101) & 0xff);
            p[3] = 255;
        }
    return pixels;
}

// A test wires a texture into the post-processing node, fills the input through upload(), draws
// the node and compares what readBack() finds in the default colour texture. Input and frame have
// the same size, so an unchanged picture can be compared pixel by pixel.
class PostProcessingDraw : public mivoGLAppTestFixture
{
protected:
    void SetUp() override
    {
        // The base fixture comes first because the lines below already use m_app.
        mivoGLAppTestFixture::SetUp();
        m_app.pipeline()->registerEngineNodeTypes();
        m_app.pipeline()->setCurrentScene(&m_scene);
        // The numbers 1 to 4 in these two texts are the names of the compiled programs written
        // below them. The number just before the "100 ..." lines equals how many such lines
        // follow, and their order is that of p0 and p1 in the Cg sources: "cst" is p0 and "efp[0]"
        // is p1 of the copy program.
        writeFile("mivo/shaders/pp_lastPass.shd", "1\n0\n1\n1\n100 cmpm\n2\n");
        writeFile("mivo/shaders/pp_blit.cg.shd", "1\n0\n3\n2\n100 cst\n100 efp[0]\n4\n");
        writeFile("mivo/compiledShaders/1.vs", kLastStageVertex);
        writeFile("mivo/compiledShaders/2.fs", kLastStageFragment);
        writeFile("mivo/compiledShaders/3.vs", kCopyVertex);
        writeFile("mivo/compiledShaders/4.fs", kCopyFragment);

        m_color = m_app.window()->findOrCreateRenderTexture("mivoDefaultColorTexture");
        // A fatal failure in SetUp() makes GoogleTest skip the test body, so no test runs with a
        // null m_color. TearDown() still runs and must cope with nodes that were not created yet.
        ASSERT_NE(m_color, nullptr);
        setSize(m_color);
        m_input = new mivo2DRenderableTextureNode("input", &m_scene);
        m_scene.add(m_input);
        setSize(m_input);
        m_post = new mivoPostProcessingNode("pp", &m_scene);
        m_post->setId(kPostId);
        m_scene.add(m_post);
        // This is the texel size the hand-written copy program multiplies by; 1/32 is exact in a
        // float. Tests that author the production's shaders overwrite it with the parameters of
        // their effect.
        setFloat3("efp", 0, 1.0f / kSize, 1.0f / kSize, 0.0f);
    }

    void TearDown() override
    {
        // The pipeline lets go of the scene before the scene is emptied, so its current scene is
        // not one that is being taken apart. The base fixture goes last, while nothing of this
        // class needs it any more.
        m_app.pipeline()->setCurrentScene(nullptr);
        m_scene.clear();
        mivoGLAppTestFixture::TearDown();
    }

    void setSize(mivoDependencyNode* texture)
    {
        for (const char* name : {"texw", "texh"})
        {
            mivoStatus status;
            texture->findAttribute(name).setInt(status, kSize);
            texture->findAttribute(name).propagateDirty();
        }
    }

    // Writes the three children of one array element separately and marks the whole array dirty
    // once, after the last of them, so that a reader of the array does not see a half-written
    // element.
    void setFloat3(const std::string& array, int32_t index, float x, float y, float z)
    {
        const mivoAttributeHandle element = m_post->findAttribute(array).elementByIndex(index);
        const float values[3] = {x, y, z};
        for (int i = 0; i < 3; ++i)
        {
            mivoStatus status;
            element.child(i).setFloat(status, values[i]);
        }
        m_post->findAttribute(array).propagateDirty();
    }

    // Only the first names.size() elements are written; elements left by an earlier, longer list
    // stay in place. Repeated calls on one node therefore need lists that don't get shorter, and
    // "none" serves to switch an element off.
    void setEffects(const std::vector<std::string>& names)
    {
        const mivoAttributeHandle plug = m_post->findAttribute("eft");
        for (size_t i = 0; i < names.size(); ++i)
        {
            mivoStatus status;
            plug.elementByIndex(static_cast<int>(i)).setString(status, names[i]);
        }
        plug.propagateDirty();
    }

    void connect(mivoDependencyNode* texture)
    {
        mivoStatus status;
        texture->findAttribute("os").connect(status, m_post->findAttribute("st"));
        ASSERT_TRUE(status.ok());
    }

    mivoTextureHolder* colorTexture() { return m_app.renderTexture("mivoDefaultColorTexture"); }

    // Writes straight into the GL texture, past the renderer. glTexSubImage2D only fills storage
    // that exists already, so the holder must have a texture of at least kSize by kSize. Row 0 of
    // the data is the lowest row of the texture, the same order glReadPixels uses in readBack(),
    // so no flip is needed between the two.
    static void upload(mivoTextureHolder* holder, const Pixels& pixels)
    {
        ASSERT_NE(holder->texture(), nullptr);
        glBindTexture(GL_TEXTURE_2D, holder->texture()->apiName());
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
    }

    // Reads the texture by making it the render target, then goes back to the default framebuffer
    // so that later GL calls do not hit the texture. A row is 32 * 4 = 128 bytes, a multiple of
    // GL's default pack alignment of 4, so the rows arrive without padding.
    Pixels readBack(mivoTextureHolder* holder)
    {
        mivoStatus status;
        renderer().setRenderTargets(status, mivoRenderTargetSet(holder, nullptr, nullptr, nullptr));
        Pixels pixels(kSize * kSize * 4);
        glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        renderer().bindDefaultFramebuffer();
        return pixels;
    }

    // A pixel counts once however many of its channels differ, alpha included, and there is no
    // tolerance. The loop runs over the size of a, so b must be at least as long.
    static int differingPixels(const Pixels& a, const Pixels& b)
    {
        int count = 0;
        for (size_t i = 0; i < a.size(); i += 4)
            if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2] || a[i + 3] != b[i + 3])
                ++count;
        return count;
    }

    // The nodes made in SetUp() are handed to this container and are not deleted through the
    // pointers below. m_color comes from the window instead and is not added here.
    mivoNodeContainer m_scene;
    mivoDependencyNode* m_color = nullptr;
    mivo2DRenderableTextureNode* m_input = nullptr;
    mivoPostProcessingNode* m_post = nullptr;
};

TEST_F(PostProcessingDraw, ACopyChainReproducesItsInputPixelForPixel)
{
    // The first pass writes swap texture 0 and each further pass the other one, so the last one
    // written is (copies - 1) % 2: one copy ends in 0, two in 1, three in 0 again. The lists grow
    // from case to case, as setEffects() needs.
    const struct
    {
        int copies;
        int lastSwap; // the swap texture "cst" gives afterwards
    } cases[] = {{1, 0}, {2, 1}, {3, 0}};
    connect(m_input);
    const Pixels input = pattern();
    for (const auto& item : cases)
    {
        SCOPED_TRACE(std::to_string(item.copies) + " copies");
        setEffects(std::vector<std::string>(item.copies, "blit"));
        upload(m_input->findAttribute("os").texture(), input);
        // The frame is cleared for each case; otherwise the picture of the case before, which is
        // the same pattern, would pass for this one's result.
        upload(colorTexture(), Pixels(input.size(), 0));

        m_post->drawLocator(nullptr);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        ASSERT_EQ(m_post->effects().size(), static_cast<size_t>(item.copies));
        for (const auto& effect : m_post->effects())
            EXPECT_TRUE(effect->shader()->isPassValid(0)) << "the copy program was bound";
        EXPECT_EQ(m_post->textureForAttribute("cst"), mivoPostProcessingNode::swapTexture(item.lastSwap));
        EXPECT_EQ(differingPixels(readBack(colorTexture()), input), 0);
        // The swap textures' targets went back to the pool.
        EXPECT_FALSE(mivoPostProcessingNode::swapTexture(0)->texture()->inUse());
    }
}

// The traversal of a light rendering its shadow map reaches the chain too;
// a depth-only view holds no picture, so the chain leaves the frame alone.
TEST_F(PostProcessingDraw, ALightsShadowMapRenderRunsNoChain)
{
    connect(m_input);
    setEffects({"blit"});
    const Pixels input = pattern();
    upload(m_input->findAttribute("os").texture(), input);
    // Alpha is 0 here but 255 throughout the input, so every pixel the chain copied would differ,
    // even where the pattern is nearly black.
    const Pixels black(input.size(), 0);
    upload(colorTexture(), black);
    mivoView shadowView(nullptr);
    shadowView.setDepthOnly(true);
    mivoEngineServices::instance()->setCurrentView(&shadowView);
    // The view matters to draw(), so this test enters there and not through drawLocator() as the
    // others do.
    m_post->draw(nullptr);
    EXPECT_EQ(differingPixels(readBack(colorTexture()), black), 0);

    // The same view without the flag gets the full picture, which shows that the flag alone held
    // the chain back and not a missing connection or shader.
    shadowView.setDepthOnly(false);
    m_post->draw(nullptr);
    EXPECT_EQ(differingPixels(readBack(colorTexture()), input), 0);
    // shadowView is a local variable, so the engine services must drop their pointer to it before
    // the test returns.
    mivoEngineServices::instance()->setCurrentView(nullptr);
}

TEST_F(PostProcessingDraw, EachPassGetsItsNumberAndSampleCountAsDefines)
{
    connect(m_input);
    setEffects({"blit", "none", "blit"});
    m_post->drawLocator(nullptr);
    // "none" makes no effect, and the passes are numbered by their place among the effects that
    // were made: the second "blit" stands at index 2 of "eft" but gets PASS_NUMBER = 1.
    ASSERT_EQ(m_post->effects().size(), 2u);
    for (size_t i = 0; i < 2; ++i)
    {
        std::string defines;
        m_post->appendProgramDefines(m_post->effects()[i]->program(1), defines);
        EXPECT_NE(defines.find("PASS_NUMBER = " + std::to_string(i) + ";\nNUM_SAMPLES = -1;\n"), std::string::npos)
            << defines;
        EXPECT_EQ(defines.find("LAST_PASS"), std::string::npos);
    }
    std::string defines;
    m_post->appendProgramDefines(m_post->lastPassShader()->program(1, 0), defines);
    EXPECT_NE(defines.find("LAST_PASS = 1;\nCOMBINE_OUTPUT = \" \";\n"), std::string::npos) << defines;
    // No colour operation is set in this test, and DOES_COMPOSITING appears only with one;
    // TheLastStageAppliesTheColourMatrix checks the other side.
    EXPECT_EQ(defines.find("DOES_COMPOSITING"), std::string::npos);
}

TEST_F(PostProcessingDraw, AnEmptyChainOverTheFrameReadsACopyOfIt)
{
    // The input is the very texture the last stage draws into.
    connect(m_color);
    const Pixels frame = pattern();
    upload(colorTexture(), frame);

    m_post->drawLocator(nullptr);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_TRUE(m_post->effects().empty());
    mivoTextureHolder* sampled = m_post->textureForAttribute("cst");
    ASSERT_NE(sampled, nullptr);
    // Both holder and texture are checked: another holder could still refer to the same GL
    // texture, and sampling a texture while drawing into it is undefined in OpenGL.
    EXPECT_NE(sampled->texture(), colorTexture()->texture()) << "the last stage sampled its own target";
    EXPECT_EQ(sampled, mivoPostProcessingNode::swapTexture(0));
    EXPECT_EQ(differingPixels(readBack(colorTexture()), frame), 0);
}

TEST_F(PostProcessingDraw, TheLastStageAppliesTheColourMatrix)
{
    connect(m_input);
    const mivoAttributeHandle names = m_post->findAttribute("cpt");
    mivoStatus status;
    names.elementByIndex(0).setString(status, "balance");
    names.propagateDirty();
    // The balance factors keep green and remove red and blue, so a pixel (24, 16, 57) has to come
    // out as (0, 16, 0). Factors of 0 and 1 need no rounding, which allows the exact comparison
    // below.
    setFloat3("cpp", 0, 0.0f, 1.0f, 0.0f);
    const Pixels input = pattern();
    upload(m_input->findAttribute("os").texture(), input);

    m_post->drawLocator(nullptr);
    Pixels expected = input;
    for (size_t i = 0; i < expected.size(); i += 4)
        expected[i] = expected[i + 2] = 0;
    EXPECT_EQ(differingPixels(readBack(colorTexture()), expected), 0);

    std::string defines;
    m_post->appendProgramDefines(m_post->lastPassShader()->program(1, 0), defines);
    EXPECT_NE(defines.find("DOES_COMPOSITING = 1;\n"), std::string::npos) << defines;
}

TEST_F(PostProcessingDraw, WithoutAnInputNothingIsDrawnOrChanged)
{
    const Pixels frame = pattern();
    upload(colorTexture(), frame);
    renderer().setViewport(1, 2, 3, 4);
    // The width is read back from the renderer's state, not taken to be the 3 passed in. An
    // unchanged value after the draw shows that the chain gave up before it set a viewport of its
    // own.
    const size_t applied = renderer().renderState().viewportWidth;
    m_post->drawLocator(nullptr);
    EXPECT_EQ(renderer().renderState().viewportWidth, static_cast<int32_t>(applied));
    EXPECT_TRUE(m_post->effects().empty());
    EXPECT_EQ(differingPixels(readBack(colorTexture()), frame), 0);
}

TEST_F(PostProcessingDraw, EveryEffectOfTheProductionCompilesAndDraws)
{
    // x, y and z go into "efp[0]" and mean something different for each effect. For "bright pass"
    // they are the threshold and the gain, and the pattern has pixels on both sides of 0.5.
    const struct
    {
        const char* name;
        float x, y, z;
    } rows[] = {
        {"blit", 0, 0, 0},
        {"bright pass", 0.5f, 4, 0},
        {"tone mapping", 1.5f, 0, 0},
        {"radial blur", 1, 0.05f, 0},
        {"horizontal gaussian", 2, 1, 0},
        {"vertical gaussian", 2, 1, 0},
        {"3x3 square gaussian", 0.01f, 0.3f, 0.111f},
        {"waves", 0.01f, 20, 0},
        {"twirl", 1, 0.5f, 0},
        {"ripples", 0.01f, 40, 0},
        {"grayscale", 0, 0, 0},
        {"3x3 sobel", kSize, kSize, 1},
        {"5x5 sobel", kSize, kSize, 1},
    };
    connect(m_input);
    // Each row authors its programs from a number of its own, ten apart, so a row does not reuse
    // the numbers of the one before.
    int32_t firstNumber = 9500;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        setEffects({row.name});
        setFloat3("efp", 0, row.x, row.y, row.z);
        ASSERT_TRUE(mivoAuthoredShaders::authorPostProcessing(m_post, "", firstNumber));
        firstNumber += 10;
        upload(m_input->findAttribute("os").texture(), pattern());
        upload(colorTexture(), Pixels(kSize * kSize * 4, 0));

        m_post->drawLocator(nullptr);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        ASSERT_EQ(m_post->effects().size(), 1u);
        EXPECT_TRUE(m_post->effects()[0]->shader()->isPassValid(0));
        EXPECT_TRUE(m_post->lastPassShader()->isPassValid(0));
        const Pixels out = readBack(colorTexture());
        // This asks only that some pixel left the cleared state; the pictures of single effects
        // are not compared here.
        EXPECT_GT(differingPixels(out, Pixels(out.size(), 0)), 0) << "something was drawn";

        // The kernel of the bind reached the fragment program as "texelKernel".
        const mivoPPEffect& effect = *m_post->effects()[0];
        const mivoShadingProgramContainer* program = effect.program(1);
        // A negative slot means that the program has no such parameter. That is required of
        // effects without a kernel, while effects with one must go on to have their values
        // compared.
        const int32_t slot = shaderParameterIndex(program->parameters(), "texelKernel");
        if (effect.kernelCount() == 0)
        {
            EXPECT_LT(slot, 0);
            continue;
        }
        ASSERT_GE(slot, 0);
        const std::vector<float>& kernel = effect.kernel();
        // The stored values are raw bytes, so the size is compared in bytes: nine floats need at
        // least 36. The check must come before the memcpy, which would otherwise read past the end
        // of the value. The floats are copied and not recalculated, so they can be compared
        // exactly.
        ASSERT_GE(program->values().size(slot), static_cast<int32_t>(kernel.size() * sizeof(float)));
        std::vector<float> delivered(kernel.size());
        std::memcpy(delivered.data(), program->values().value(slot), kernel.size() * sizeof(float));
        EXPECT_EQ(delivered, kernel);
    }
}

// With a single colour it does not matter which texel a pass samples, so only the arithmetic of
// the stage shows in the result. Alpha is 255; tests that blend by alpha overwrite it.
Pixels uniformPixels(uint8_t r, uint8_t g, uint8_t b)
{
    Pixels pixels(kSize * kSize * 4);
    for (size_t i = 0; i < pixels.size(); i += 4)
    {
        pixels[i] = r;
        pixels[i + 1] = g;
        pixels[i + 2] = b;
        pixels[i + 3] = 255;
    }
    return pixels;
}

// Every pixel within `tolerance` of the colour in red, green and blue.
::testing::AssertionResult allNear(const Pixels& pixels, const std::array<int, 3>& colour, int tolerance = 2)
{
    // Alpha is not compared. The channels are widened to int before the subtraction, so a value
    // below the expected one gives a negative difference and does not wrap. The reported pixel n
    // lies at x = n % kSize, y = n / kSize.
    for (size_t i = 0; i < pixels.size(); i += 4)
        for (int c = 0; c < 3; ++c)
            if (std::abs(pixels[i + c] - colour[c]) > tolerance)
                return ::testing::AssertionFailure() << "pixel " << i / 4 << " channel " << c << " is "
                                                     << int(pixels[i + c]) << ", not " << colour[c];
    return ::testing::AssertionSuccess();
}

// The frame's passes end with the last stage drawing into a copy of the
// frame, reading the frame as its combine's input, and that copy then
// replacing the frame.
::testing::AssertionResult stageDrewIntoACopyOf(const std::vector<mivoRecordedPass>& passes, const mivoTexture* frame)
{
    // Without this check, size() - 2 would wrap around for fewer than two passes and index far
    // outside the vector.
    if (passes.size() < 2)
        return ::testing::AssertionFailure() << passes.size() << " passes";
    const mivoRecordedPass& stage = passes[passes.size() - 2];
    const mivoRecordedPass& back = passes.back();
    const auto readsFrame = [frame](const auto& read) { return read.first == frame; };
    if (stage.copy || std::none_of(stage.reads.begin(), stage.reads.end(), readsFrame))
        return ::testing::AssertionFailure()
               << "the stage drawing into '" << stage.targetNames << "' does not read the frame";
    // The copy back must write the frame and nothing else, and its single source must be the
    // single target of the stage before it; that ties the two passes together.
    if (!back.copy || back.targets != std::vector<const mivoTexture*>{frame} || back.reads.size() != 1 ||
        stage.targets != std::vector<const mivoTexture*>{back.reads[0].first})
        return ::testing::AssertionFailure()
               << "the frame is not replaced by the stage's target, the last pass draws into '" << back.targetNames
               << "'";
    return ::testing::AssertionSuccess();
}

// The production's last stage applies the colour operations to row-vector
// colours in list order and combines the result as "cbt" says; "st" is the
// input (0.2, 0.4, 0.6), "sst" is left at its default (1, 1, 1, 1).
TEST_F(PostProcessingDraw, TheAuthoredLastStageGradesAndCombinesAsTheNodeSays)
{
    // With the input at (0.2, 0.4, 0.6), brightness gives 0.3 * 255 = 76.5, stored as 77, and
    // color shift by 120 moves each channel on to the next: red takes blue's 153. Type 1 adds the
    // input, so blue is 306 and clamps to 255; type 2 multiplies by it, so red is 0.04 * 255,
    // about 10. Type 3 blends by an alpha of 1 and types 4 and 5 use the white "sst", so 4
    // saturates and 5 changes nothing.
    const struct
    {
        const char* operation;
        float x, y, z;
        int32_t combineType;
        std::array<int, 3> expected;
    } rows[] = {
        {"none", 0, 0, 0, 0, {51, 102, 153}},
        {"brightness", 0.1f, 0.2f, 0.3f, 0, {77, 153, 230}},
        {"balance", 2.0f, 0.5f, 1.0f, 0, {102, 51, 153}},
        {"contrast", 0.0f, 0, 0, 0, {128, 128, 128}},
        {"color shift", 120.0f, 0, 0, 0, {153, 51, 102}},
        {"none", 0, 0, 0, 1, {102, 204, 255}},
        {"none", 0, 0, 0, 2, {10, 41, 92}},
        {"none", 0, 0, 0, 3, {51, 102, 153}},
        {"none", 0, 0, 0, 4, {255, 255, 255}},
        {"none", 0, 0, 0, 5, {51, 102, 153}},
        {"none", 0, 0, 0, 7, {51, 102, 153}},
    };
    connect(m_input);
    int32_t firstNumber = 9700;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(std::string(row.operation) + ", cbt " + std::to_string(row.combineType));
        mivoStatus status;
        m_post->findAttribute("cpt").elementByIndex(0).setString(status, row.operation);
        m_post->findAttribute("cpt").propagateDirty();
        m_post->findAttribute("cbt").setInt(status, row.combineType);
        m_post->findAttribute("cbt").propagateDirty();
        setFloat3("cpp", 0, row.x, row.y, row.z);
        setEffects({"blit"});
        ASSERT_TRUE(mivoAuthoredShaders::authorPostProcessing(m_post, "", firstNumber));
        firstNumber += 10;
        upload(m_input->findAttribute("os").texture(), uniformPixels(51, 102, 153));

        m_post->drawLocator(nullptr);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        ASSERT_TRUE(m_post->lastPassShader()->isPassValid(0)) << logText();
        EXPECT_TRUE(allNear(readBack(colorTexture()), row.expected));
    }
}

// A combine mode reading "st" (or "sst") where that input is the frame
// itself, as in the production's wiring: the frame comes out combined with
// the chain's output, and no pass samples the texture it draws into. The
// frame F is (40, 60, 80) at alpha 128, the other input X (100, 20, 120) at
// alpha 64; the chain copies "st" and the colour matrix brightens it by 51,
// so its output O is "st" + 51 at the alpha of "st".
TEST_F(PostProcessingDraw, ACombineThatReadsTheFrameDrawsTheCombinedPicture)
{
    // In the first row O is F + 51 = (91, 111, 131), and adding F gives (131, 171, 211). In the
    // last row O is X + 51 = (151, 71, 171), so red is 40 + 64/255 * 111, about 68.
    const struct
    {
        const char* what;
        int32_t combineType;
        bool frameIsSecond; // "sst" is the frame and "st" is X; else the other way round
        std::vector<std::string> effects;
        std::array<int, 3> expected;
    } rows[] = {
        {"added: O + F", 1, false, {"blit"}, {131, 171, 211}},
        {"multiplied: O * F", 2, false, {"blit"}, {14, 26, 41}},
        {"blended by alpha: F + 128/255 (O - F)", 3, false, {"blit"}, {66, 86, 106}},
        {"added, without effects", 1, false, {}, {131, 171, 211}},
        {"the second input added: O + F", 4, true, {"blit"}, {191, 131, 251}},
        {"multiplied by the second input: O * F", 5, true, {"blit"}, {24, 17, 54}},
        {"blended over the second input: F + 64/255 (O - F)", 6, true, {"blit"}, {68, 63, 103}},
    };
    Pixels other = uniformPixels(100, 20, 120);
    Pixels frame = uniformPixels(40, 60, 80);
    for (size_t i = 3; i < other.size(); i += 4)
    {
        // The two alphas differ so that a blend by the wrong one is noticed: in the last row the
        // frame's 128 would give a red of about 96 instead of 68.
        other[i] = 64;
        frame[i] = 128;
    }
    mivoStatus status;
    m_post->findAttribute("cpt").elementByIndex(0).setString(status, "brightness");
    m_post->findAttribute("cpt").propagateDirty();
    setFloat3("cpp", 0, 0.2f, 0.2f, 0.2f);
    const mivoAttributeHandle input = m_post->findAttribute("st");
    const mivoAttributeHandle second = m_post->findAttribute("sst");
    int32_t firstNumber = 9600;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        const mivoAttributeHandle frameOutput = m_color->findAttribute("os");
        const mivoAttributeHandle otherOutput = m_input->findAttribute("os");
        frameOutput.connect(status, row.frameIsSecond ? second : input);
        otherOutput.connect(status, row.frameIsSecond ? input : second);
        ASSERT_TRUE(status.ok());
        m_post->findAttribute("cbt").setInt(status, row.combineType);
        m_post->findAttribute("cbt").propagateDirty();
        // An empty list would write nothing and leave the "blit" of the row before in element 0,
        // so "none" replaces it.
        setEffects(row.effects.empty() ? std::vector<std::string>{"none"} : row.effects);
        ASSERT_TRUE(mivoAuthoredShaders::authorPostProcessing(m_post, "", firstNumber));
        firstNumber += 10;
        upload(colorTexture(), frame);
        upload(otherOutput.texture(), other);

        // The log runs only around the draw, so it holds the chain's passes and not those of
        // readBack(). endFrame() closes the frame, which is what lastFramePasses() then returns.
        mivoPassLog passes;
        passes.start();
        m_post->drawLocator(nullptr);
        passes.endFrame("chain");
        passes.stop();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        ASSERT_TRUE(m_post->lastPassShader()->isPassValid(0)) << logText();
        for (const mivoRecordedPass& pass : passes.lastFramePasses())
            for (const auto& [texture, version] : pass.reads)
                EXPECT_EQ(std::count(pass.targets.begin(), pass.targets.end(), texture), 0)
                    << pass.asker << " samples '" << pass.targetNames << "' while drawing into it";
        EXPECT_TRUE(stageDrewIntoACopyOf(passes.lastFramePasses(), colorTexture()->texture()));
        EXPECT_TRUE(allNear(readBack(colorTexture()), row.expected));
        EXPECT_NE(m_post->textureForAttribute("cst"), colorTexture());

        // Each row may swap the two inputs, so both connections are undone with the same choice
        // that made them; otherwise the next row would start with its plugs still connected.
        frameOutput.disconnect(status, row.frameIsSecond ? second : input);
        otherOutput.disconnect(status, row.frameIsSecond ? input : second);
    }
}

// The lighthouse's glow: what is bright in the picture, blurred both ways
// and added back over it.
TEST_F(PostProcessingDraw, TheGlowChainSpreadsTheBrightSpotOverThePicture)
{
    Pixels input = uniformPixels(40, 50, 70);
    for (int y = 14; y < 18; ++y)
        for (int x = 12; x < 16; ++x)
            for (int c = 0; c < 3; ++c)
                input[(y * kSize + x) * 4 + c] = 250;
    connect(m_input);
    setEffects({"bright pass", "horizontal gaussian", "vertical gaussian"});
    // The threshold of 0.55 lies between the background, whose largest channel is 70/255 or about
    // 0.27, and the spot at 250/255 or about 0.98, so only the spot enters the blur. Each "efp"
    // element belongs to the "eft" element of the same index.
    setFloat3("efp", 0, 0.55f, 3.0f, 0.0f);
    setFloat3("efp", 1, 2.0f, 1.0f, 1.0f);
    setFloat3("efp", 2, 2.0f, 1.0f, 1.0f);
    ASSERT_TRUE(mivoAuthoredShaders::authorPostProcessing(m_post, "", 9800));
    upload(m_input->findAttribute("os").texture(), input);

    m_post->drawLocator(nullptr);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const Pixels out = readBack(colorTexture());
    // Far from the spot the picture is as it was; next to it, brighter.
    EXPECT_TRUE(allNear(Pixels(out.begin(), out.begin() + 4 * kSize), {40, 50, 70}));
    // The spot covers columns 12 to 15, so column 18 lies three pixels outside it. Its red was 40
    // in the input, and a rise of more than 10 can only come from the blurred spot.
    EXPECT_GT(out[(15 * kSize + 18) * 4], 40 + 10);
    mivoGoldenFrame::Frame frame{kSize, kSize, out};
    EXPECT_TRUE(mivoGoldenFrame::matches(frame, "postGlow"));
}

// A scene sets only the children of an "efp" element that differ from their
// default: the element still binds as the float3 the program asks for.
TEST_F(PostProcessingDraw, AnElementWithChildrenLeftAtTheirDefaultStillBinds)
{
    connect(m_input);
    // The effect stands at index 1 of "eft" and reads "efp[1]", yet it is effects()[0], since
    // "none" makes no effect. Parameters follow the index in the attribute, not the place in the
    // chain.
    setEffects({"none", "bright pass"});
    for (const auto& [path, value] : {std::pair{"efp[1].efp0", 0.3f}, {"efp[1].efp1", 4.0f}})
    {
        mivoStatus status;
        const mivoAttributeHandle child = m_post->findAttribute(path);
        ASSERT_FALSE(child.isNull()) << path;
        child.setFloat(status, value);
    }
    // The test rests on this: only the two children set above exist, so the third component has to
    // come from its default.
    ASSERT_EQ(m_post->findAttribute("efp[1]").numChildren(), 2);
    ASSERT_TRUE(mivoAuthoredShaders::authorPostProcessing(m_post, "", 9900));
    upload(m_input->findAttribute("os").texture(), uniformPixels(51, 102, 153));

    m_post->drawLocator(nullptr);
    EXPECT_EQ(logText().find("shader requested"), std::string::npos) << logText();
    ASSERT_TRUE(m_post->effects()[0]->shader()->isPassValid(0));
    // Luminance 0.363 over the threshold 0.3, four times: the colour times 0.25.
    EXPECT_TRUE(allNear(readBack(colorTexture()), {13, 26, 39}));
}
} // namespace
