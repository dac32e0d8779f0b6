/*
 * Draws into textures through the renderer's render target sets and checks what arrives in them. A
 * test creates holders, binds them as a set, clears and draws, then leaves the set by binding an
 * empty one or the default frame buffer. Only after that does it read the textures, because a
 * multisampled set is drawn into separate render buffers and reaches its textures on leaving.
 * Other tests cover the status check, reading pixels back in several formats, and a second colour
 * target that is attached only while a program writes it.
 */
#include "media/mivoImage.h"
#include "render/mivoPassLog.h"
#include "render/mivoShader.h"
#include "render/mivoTextureHolder.h"
#include "render/opengl/mivoOpenGLEntryPoints.h"
#include "render/opengl/mivoOpenGLRenderer.h"
#include "render/opengl/mivoOpenGLTexture.h"
#include "tests/support/mivoGLDrawing.h"
#include "tests/support/mivoGLTestFixture.h"

#include <GL/glext.h>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Side of the square targets in pixels; the probe positions below are chosen for it.
constexpr int kTargetSide = 32;
const std::array<float, 4> kRed = {1, 0, 0, 1};

class mivoOpenGLRenderTargetTest : public mivoGLAppTestFixture
{
protected:
    static GLint integer(GLenum name)
    {
        GLint value = 0;
        glGetIntegerv(name, &value);
        return value;
    }

    // Level 0 of a holder's 2D texture (or cube face) as RGBA bytes.
    static std::vector<uint8_t> texels(const mivoTextureHolder& holder, GLenum target = GL_TEXTURE_2D)
    {
        // glGetTexImage reads whatever texture is bound, so the holder's texture is bound first,
        // and it stays bound afterwards. This reads the texture as it stands, without telling the
        // renderer that it is about to be sampled.
        static_cast<mivoOpenGLTexture*>(holder.texture())->bind();
        // The filler 0xCD makes texels that were never written stand out from black ones.
        std::vector<uint8_t> rgba(static_cast<size_t>(holder.width()) * holder.height() * 4, 0xCD);
        glGetTexImage(target, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }

    static std::array<uint8_t, 4> at(const std::vector<uint8_t>& rgba, int x, int y, int width = kTargetSide)
    {
        // Rows are packed without gaps, four bytes a texel: (3, 20) at width 32 starts at 4 * (20
        // * 32 + 3) = 2572. The width has to match the texture's, so smaller targets pass their
        // own. Positions are not checked against the size.
        const size_t i = 4 * (static_cast<size_t>(y) * width + x);
        return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
    }

    // Level 0 of a holder's depth texture, row by row.
    static std::vector<float> depths(const mivoTextureHolder& holder)
    {
        static_cast<mivoOpenGLTexture*>(holder.texture())->bind();
        // Depths lie between 0 and 1, so a -1 left over marks a value that was not read.
        std::vector<float> values(static_cast<size_t>(holder.width()) * holder.height(), -1.0f);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, values.data());
        return values;
    }

    // A colour target that asks for multisampling and a depth target.
    static void multisampledTargets(mivoTextureHolder& color, mivoTextureHolder& depth)
    {
        mivoStatus status;
        color.createRenderTarget(status, kTargetSide, kTargetSide, UNCOMPRESSED_BYTES, 4, "colour", false);
        depth.createRenderTarget(status, kTargetSide, kTargetSide, UNCOMPRESSED_DEPTH24, 1, "depth", false);
        // Only the colour target asks for multisampling; that is enough to make a set holding both
        // of them multisampled.
        color.setMultisample(true);
    }

    // Width, height and samples of the render buffer at an attachment of
    // the bound frame buffer; zeros without one.
    static std::array<GLint, 3> renderBufferAt(GLenum attachment)
    {
        GLint buffer = 0;
        mivoGL::glGetFramebufferAttachmentParameterivEXT(GL_FRAMEBUFFER_EXT, attachment,
                                                         GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME_EXT, &buffer);
        std::array<GLint, 3> size = {};
        if (!buffer)
            return size;
        // The parameter queries act on the bound render buffer, so the one found is bound first.
        // It stays bound on return.
        mivoGL::glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, buffer);
        mivoGL::glGetRenderbufferParameterivEXT(GL_RENDERBUFFER_EXT, GL_RENDERBUFFER_WIDTH_EXT, &size[0]);
        mivoGL::glGetRenderbufferParameterivEXT(GL_RENDERBUFFER_EXT, GL_RENDERBUFFER_HEIGHT_EXT, &size[1]);
        mivoGL::glGetRenderbufferParameterivEXT(GL_RENDERBUFFER_EXT, GL_RENDERBUFFER_SAMPLES_EXT, &size[2]);
        return size;
    }
};

using Pixel = std::array<uint8_t, 4>;

TEST_F(mivoOpenGLRenderTargetTest, QuadDrawnIntoAnRgba8Target)
{
    mivoTextureHolder target;
    mivoStatus status;
    target.createRenderTarget(status, kTargetSide, kTargetSide, UNCOMPRESSED_BYTES, 4, "colour", false);
    // The set takes up to three colour targets. The last argument is a depth target when it is a
    // pointer and a cube face when it is a number, with 0 for no face.
    renderer().setRenderTargets(status, mivoRenderTargetSet(&target, nullptr, nullptr, 0));
    ASSERT_TRUE(status.ok());
    EXPECT_TRUE(renderer().checkFramebufferStatus().ok());
    EXPECT_NE(integer(GL_FRAMEBUFFER_BINDING_EXT), 0);
    EXPECT_EQ(integer(GL_DRAW_BUFFER0_ARB), GL_COLOR_ATTACHMENT0_EXT);

    mivoGLDrawing::plainState(renderer(), kTargetSide, kTargetSide);
    renderer().setClearColor(0, 0, 1, 1);
    renderer().clear(1);
    // The quad spans x from -1 to 0, the left half of the target, which leaves the right half in
    // the clear colour.
    mivoGLDrawing::quad(renderer(), -1, -1, 0, 1, kRed);

    std::vector<uint8_t> read(kTargetSide * kTargetSide * 4);
    // Read while the target is still bound; the same bytes are compared below with the texture
    // itself.
    renderer().readPixels(status, 0, 0, kTargetSide, kTargetSide, read.data(), read.size(), false);
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(at(read, 3, 20), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(at(read, 28, 20), (Pixel{0, 0, 255, 255}));

    renderer().setRenderTargets(status, mivoRenderTargetSet());
    EXPECT_TRUE(status.ok());
    EXPECT_EQ(integer(GL_FRAMEBUFFER_BINDING_EXT), 0);
    EXPECT_EQ(texels(target), read);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(mivoOpenGLRenderTargetTest, MultisampledTargetResolvesIntoItsTextures)
{
    renderer().setMultisampleMode("MSAA 4x");
    mivoTextureHolder color, depth;
    multisampledTargets(color, depth);
    const mivoRenderTargetSet set(&color, nullptr, nullptr, &depth);
    // The set works out for itself that it is multisampled, from the targets it is given.
    ASSERT_TRUE(set.multisample);
    mivoStatus status;
    renderer().setRenderTargets(status, set);
    ASSERT_TRUE(status.ok());
    EXPECT_TRUE(renderer().checkFramebufferStatus().ok());

    // The render buffers follow the quality setting (0: 800 x 450), not the texture.
    EXPECT_EQ(renderBufferAt(GL_COLOR_ATTACHMENT0_EXT), (std::array<GLint, 3>{800, 450, 4}));
    EXPECT_EQ(renderer().colorSamplesInUse(), 4);

    mivoGLDrawing::plainState(renderer(), kTargetSide, kTargetSide);
    // 513 is GL_LESS. The depth test has to be on for the draw to write depth, which the end of
    // the test reads.
    renderer().setDepthFunction(513);
    renderer().setClearColor(0, 0, 1, 1);
    renderer().clear(3);
    // Three red colours, then three positions: the lower left half of the target, at z = 0.
    const float block[24] = {1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, -1, -1, 0, 1, 1, -1, 0, 1, -1, 1, 0, 1};
    renderer().drawTriangle(block, eMivoVertexPosition | eMivoVertexColor);

    // Leaving the set blits it into the textures.
    renderer().setRenderTargets(status, mivoRenderTargetSet());
    EXPECT_EQ(integer(GL_FRAMEBUFFER_BINDING_EXT), 0);
    const std::vector<uint8_t> rgba = texels(color);
    EXPECT_EQ(at(rgba, 4, 4), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(at(rgba, 28, 28), (Pixel{0, 0, 255, 255}));
    // Samples on the diagonal edge mix both colours.
    int mixed = 0;
    // Walks the diagonal from the upper left to the lower right, where the triangle's edge cuts
    // through each pixel. Samples on both sides are averaged there, giving red and blue values in
    // between; with one sample a pixel they would be pure red or pure blue.
    for (int x = 0; x < kTargetSide; ++x)
    {
        const Pixel edge = at(rgba, x, kTargetSide - 1 - x);
        if (edge[0] > 20 && edge[0] < 235 && edge[2] > 20 && edge[2] < 235)
            ++mixed;
    }
    EXPECT_GT(mixed, kTargetSide / 2);

    const std::vector<float> resolved = depths(depth);
    // z = 0 becomes a window depth of (0 + 1) / 2 = 0.5. The other probe lies outside the triangle
    // and keeps the cleared depth of 1.
    EXPECT_NEAR(resolved[4 * kTargetSide + 4], 0.5f, 0.01f);
    EXPECT_NEAR(resolved[28 * kTargetSide + 28], 1.0f, 0.01f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A second colour target that no program writes stays unattached; leaving
// the set still resolves the depth target after it.
TEST_F(mivoOpenGLRenderTargetTest, ADepthTargetAfterAnUnwrittenColourTargetIsResolved)
{
    renderer().setMultisampleMode("MSAA 4x");
    mivoTextureHolder color, unwritten, depth;
    multisampledTargets(color, depth);
    mivoStatus status;
    unwritten.createRenderTarget(status, kTargetSide, kTargetSide, UNCOMPRESSED_BYTES, 4, "unwritten", false);
    // The unwritten target sits between the written colour and the depth, so skipping it must not
    // end the walk over the set.
    renderer().setRenderTargets(status, mivoRenderTargetSet(&color, &unwritten, nullptr, &depth));
    ASSERT_TRUE(status.ok());
    mivoGLDrawing::plainState(renderer(), kTargetSide, kTargetSide);
    renderer().setDepthFunction(513);
    renderer().setClearColor(0, 0, 1, 1);
    renderer().clear(3);
    // Drawn at z = 0.5, which becomes a window depth of (0.5 + 1) / 2 = 0.75.
    mivoGLDrawing::quad(renderer(), -1, -1, 0, 1, kRed, 0.5f);
    renderer().setRenderTargets(status, mivoRenderTargetSet());

    EXPECT_EQ(at(texels(color), 4, 20), (Pixel{255, 0, 0, 255}));
    const std::vector<float> resolved = depths(depth);
    EXPECT_NEAR(resolved[20 * kTargetSide + 4], 0.75f, 0.01f) << "drawn";
    EXPECT_NEAR(resolved[20 * kTargetSide + 28], 1.0f, 0.01f) << "cleared";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The multisample render buffers take the production's size for the
// quality setting, whatever the size of the textures they resolve into.
TEST_F(mivoOpenGLRenderTargetTest, MultisampleBuffersFollowTheQualitySetting)
{
    const struct
    {
        int quality;
        GLint width, height;
    } kCases[] = {{1, 1280, 720}, {2, 1920, 1080}};
    renderer().setMultisampleMode("MSAA 4x");
    mivoTextureHolder color, depth;
    multisampledTargets(color, depth);
    for (const auto& c : kCases)
    {
        SCOPED_TRACE("quality " + std::to_string(c.quality));
        // Changed while no set is bound. The next bind must bring buffers of the new size although
        // the holders, still 32 x 32, are the same as in the case before.
        m_app.pipeline()->settings().quality = c.quality;
        mivoStatus status;
        renderer().setRenderTargets(status, mivoRenderTargetSet(&color, nullptr, nullptr, &depth));
        ASSERT_TRUE(status.ok());
        EXPECT_TRUE(renderer().checkFramebufferStatus().ok());
        const std::array<GLint, 3> size = {c.width, c.height, 4};
        EXPECT_EQ(renderBufferAt(GL_COLOR_ATTACHMENT0_EXT), size);
        // The depth buffer has to agree with the colour buffer in samples, or the frame buffer
        // would be incomplete.
        EXPECT_EQ(renderBufferAt(GL_DEPTH_ATTACHMENT_EXT), size);
        renderer().setRenderTargets(status, mivoRenderTargetSet());
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

GLenum s_reportedStatus = GL_FRAMEBUFFER_COMPLETE_EXT;

// Takes the place of the OpenGL entry point, so it needs the same signature and the APIENTRY
// calling convention.
GLenum APIENTRY reportedStatus(GLenum)
{
    return s_reportedStatus;
}

// Every incomplete status is logged by its name, and fails the check.
TEST_F(mivoOpenGLRenderTargetTest, FramebufferStatusesAreNamed)
{
    // A frame buffer object with nothing attached, as OpenGL reports it.
    mivoTextureHolder empty;
    mivoStatus status;
    renderer().setRenderTargets(status, mivoRenderTargetSet(&empty, nullptr, nullptr, nullptr));
    // Emptied so that the check's own message is the only line left to compare.
    clearLog();
    EXPECT_TRUE(renderer().checkFramebufferStatus().failed());
    EXPECT_EQ(logLines(), (std::vector<std::string>{"ERROR: GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT"}));
    renderer().setRenderTargets(status, mivoRenderTargetSet());

    // The last two entries are values without a name, including the 0 that OpenGL returns when the
    // check itself fails. They share one general message.
    const struct
    {
        GLenum status;
        const char* text;
    } kCases[] = {
        {GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT, "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT"},
        {GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT, "GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT"},
        // Reported by early drivers; today's headers no longer name it.
        {0x8CD8, "GL_FRAMEBUFFER_INCOMPLETE_DUPLICATE_ATTACHMENT_EXT"},
        {GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT, "GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT"},
        {GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT, "GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT"},
        {GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER_EXT, "GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER_EXT"},
        {GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER_EXT, "GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER_EXT"},
        {GL_FRAMEBUFFER_UNSUPPORTED_EXT, "GL_FRAMEBUFFER_UNSUPPORTED_EXT"},
        {GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE_EXT, "GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE_EXT"},
        {0, "Unknown FBO error"},
        {0x8CDE, "Unknown FBO error"},
    };
    const PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC check = mivoGL::glCheckFramebufferStatusEXT;
    // The entry point is shared by the whole process and must be put back at the end. The checks
    // in between are EXPECTs, which carry on after a failure; an ASSERT would return early and
    // leave the replacement in place.
    mivoGL::glCheckFramebufferStatusEXT = &reportedStatus;
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.text);
        s_reportedStatus = c.status;
        clearLog();
        EXPECT_TRUE(renderer().checkFramebufferStatus().failed());
        EXPECT_EQ(logLines(), (std::vector<std::string>{std::string("ERROR: ") + c.text}));
    }
    // The good status, for contrast: the check passes and writes nothing to the log.
    s_reportedStatus = GL_FRAMEBUFFER_COMPLETE_EXT;
    clearLog();
    EXPECT_TRUE(renderer().checkFramebufferStatus().ok());
    EXPECT_TRUE(logLines().empty());
    mivoGL::glCheckFramebufferStatusEXT = check;
}

TEST_F(mivoOpenGLRenderTargetTest, DepthOnlySetDrawsNoColour)
{
    mivoTextureHolder depth;
    mivoStatus status;
    depth.createRenderTarget(status, kTargetSide, kTargetSide, UNCOMPRESSED_DEPTH24, 1, "shadow", false);
    // A depth texture may also stand in the first place of a set, where a colour target usually
    // does.
    renderer().setRenderTargets(status, mivoRenderTargetSet(&depth, nullptr, nullptr, 0));
    ASSERT_TRUE(status.ok());
    // With no colour attached, both buffers must be set to none: a draw or read buffer naming an
    // empty attachment makes the frame buffer incomplete.
    EXPECT_EQ(integer(GL_DRAW_BUFFER), GL_NONE);
    EXPECT_EQ(integer(GL_READ_BUFFER), GL_NONE);
    EXPECT_TRUE(renderer().checkFramebufferStatus().ok());

    mivoGLDrawing::plainState(renderer(), kTargetSide, kTargetSide);
    renderer().setDepthFunction(513);
    renderer().clear(2);
    mivoGLDrawing::quad(renderer(), -1, -1, 0, 1, kRed, 0.5f);
    // The other way out of a set, besides binding an empty one.
    renderer().bindDefaultFramebuffer();
    EXPECT_EQ(integer(GL_FRAMEBUFFER_BINDING_EXT), 0);

    const std::vector<float> drawn = depths(depth);
    // Left of the middle the quad at z = 0.5 left a depth of 0.75; to the right the cleared 1
    // remains.
    EXPECT_NEAR(drawn[10 * kTargetSide + 4], 0.75f, 0.01f);
    EXPECT_NEAR(drawn[10 * kTargetSide + 28], 1.0f, 0.01f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(mivoOpenGLRenderTargetTest, CubeTargetsNeedAFace)
{
    mivoTextureHolder cube;
    mivoStatus status;
    cube.createCubeRenderTarget(status, 16, UNCOMPRESSED_BYTES, 4, "cube");
    // A cube target with face 0 names no face to draw into, so the bind fails and logs why.
    renderer().setRenderTargets(status, mivoRenderTargetSet(&cube, nullptr, nullptr, 0));
    EXPECT_TRUE(status.failed());
    EXPECT_NE(logText().find("ERROR: Invalid cubemap face"), std::string::npos);

    // Faces count from 1 in OpenGL's order (+X, -X, +Y and so on), so 3 is +Y.
    renderer().setRenderTargets(status, mivoRenderTargetSet(&cube, nullptr, nullptr, 3));
    ASSERT_TRUE(status.ok());
    mivoGLDrawing::plainState(renderer(), 16, 16);
    renderer().setClearColor(0, 1, 0, 1);
    renderer().clear(1);
    renderer().bindDefaultFramebuffer();
    EXPECT_EQ(at(texels(cube, GL_TEXTURE_CUBE_MAP_POSITIVE_Y), 5, 5, 16), (Pixel{0, 255, 0, 255}));
    // The clear must reach the chosen face only.
    EXPECT_NE(at(texels(cube, GL_TEXTURE_CUBE_MAP_POSITIVE_X), 5, 5, 16), (Pixel{0, 255, 0, 255}));
}

TEST_F(mivoOpenGLRenderTargetTest, ReadPixelsFollowsTheTargetAndNeverOverruns)
{
    mivoTextureHolder target;
    mivoStatus status;
    target.createRenderTarget(status, 8, 8, UNCOMPRESSED_FLOAT16, 4, "hdr", false);
    renderer().setRenderTargets(status, mivoRenderTargetSet(&target, nullptr, nullptr, 0));
    mivoGLDrawing::plainState(renderer(), 8, 8);
    // The blue of 2 lies above the range of a byte, so the reads below show which formats keep it
    // and which clamp it.
    renderer().setClearColor(0.25f, 0.5f, 2.0f, 1.0f);
    renderer().clear(1);

    // A half-float target reads floats: 16 bytes a texel.
    std::vector<float> floats(2 * 2 * 4 + 1, -7.0f);
    // Four texels of 16 bytes need 64. The vector has one float more, and that one must still hold
    // -7 afterwards.
    renderer().readPixels(status, 0, 0, 2, 2, floats.data(), 2 * 2 * 16, false);
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(floats[0], 0.25f);
    EXPECT_EQ(floats[2], 2.0f);
    EXPECT_EQ(floats[15], 1.0f);
    EXPECT_EQ(floats[16], -7.0f);

    // A destination sized for bytes is refused and left alone.
    std::vector<uint8_t> bytes(2 * 2 * 4, 0xAB);
    // 16 bytes would do for four RGBA8 texels, but the format follows the half-float target, so 64
    // are needed and nothing is written.
    renderer().readPixels(status, 0, 0, 2, 2, bytes.data(), bytes.size(), false);
    EXPECT_TRUE(status.failed());
    EXPECT_EQ(bytes, std::vector<uint8_t>(16, 0xAB));
    EXPECT_NE(logText().find("ERROR: readPixels(): the destination holds 16 bytes, 64 are needed"), std::string::npos);

    // BGR reads three bytes a texel whatever the target.
    std::vector<uint8_t> bgr(3 * 4, 0);
    // Twelve bytes are enough only with rows packed tightly: a row takes 6 bytes, and at OpenGL's
    // default alignment of 4 the second would start at byte 8 and end at 14.
    renderer().readPixels(status, 0, 0, 2, 2, bgr.data(), bgr.size(), true);
    ASSERT_TRUE(status.ok());
    // Blue comes first and 2.0 is clamped to 255; red comes third, 0.25 * 255 = 63.75, rounded to
    // 64.
    EXPECT_EQ(bgr[0], 255);
    EXPECT_EQ(bgr[2], 64);

    // BGRA8 reads four bytes a texel from the half-float target, clamped.
    std::vector<uint8_t> bgra(4 * 4 + 1, 0xCD);
    // The size passed leaves out the vector's last byte, which guards against writing too far.
    renderer().readPixels(status, 0, 0, 2, 2, bgra.data(), 4 * 4, mivoRenderer::kPixelsAsBGRA8);
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(bgra[0], 255);
    EXPECT_EQ(bgra[2], 64);
    EXPECT_EQ(bgra[3], 255);
    EXPECT_EQ(bgra[15], 255);
    EXPECT_EQ(bgra[16], 0xCD);
    // One byte short of the 16 needed is refused as well.
    renderer().readPixels(status, 0, 0, 2, 2, bgra.data(), 4 * 4 - 1, mivoRenderer::kPixelsAsBGRA8);
    EXPECT_TRUE(status.failed());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A static shader of the cache whose pass passes "texCoord0" on as the
// colour: the one-output program writes it to COLOR, the two-output one
// also writes green to COLOR1.
const char* const kPassOnVertexProgram = "void main(float4 position : POSITION, float4 texCoord0 : TEXCOORD0,\n"
                                         "          out float4 oPosition : POSITION, out float4 oColor : TEXCOORD0)\n"
                                         "{\n"
                                         "    oPosition = position;\n"
                                         "    oColor = texCoord0;\n"
                                         "}\n";
const char* const kOneOutputProgram = "float4 main(float4 color : TEXCOORD0) : COLOR\n"
                                      "{\n"
                                      "    return color;\n"
                                      "}\n";
const char* const kTwoOutputProgram = "void main(float4 color : TEXCOORD0, out float4 first : COLOR0,\n"
                                      "          out float4 second : COLOR1)\n"
                                      "{\n"
                                      "    first = color;\n"
                                      "    second = float4(0.0, 1.0, 0.0, 1.0);\n"
                                      "}\n";

// One run of the test: the fragment program to draw with, whether the first target is
// multisampled, and what must follow for the second target.
struct FurtherTargetCase
{
    const char* name;
    const char* fragmentProgram;
    bool multisample;
    // What the second target holds, left of the quad and under it, before
    // anything samples it, and the targets the pass log saw drawn into.
    Pixel beside;
    Pixel under;
    size_t passTargets;
};

// The camera binds a second colour target that no program of the production
// writes: it is attached, cleared and drawn into only while a program
// writing it is bound. Left out, it keeps what it had and owes the clear of
// its pass, made once a program samples it.
TEST_F(mivoOpenGLRenderTargetTest, AFurtherColourTargetIsBoundOnlyWhileAProgramWritesIt)
{
    // Each colour tells where a texel came from: magenta is the second target's content from
    // before the pass, blue the pass's clear, and green the program's second output.
    const Pixel stale = {255, 0, 255, 255};
    const Pixel blue = {0, 0, 255, 255};
    const Pixel green = {0, 255, 0, 255};
    const FurtherTargetCase kCases[] = {
        {"one output", kOneOutputProgram, false, stale, stale, 1},
        {"two outputs", kTwoOutputProgram, false, blue, green, 2},
        {"one output, multisampled", kOneOutputProgram, true, stale, stale, 1},
        {"two outputs, multisampled", kTwoOutputProgram, true, blue, green, 2},
    };
    // The vertex program is the same in each case, so it is written once, under number 40.
    writeFile("mivo/compiledShaders/40.vs", kPassOnVertexProgram);
    renderer().setMultisampleMode("MSAA 4x");
    // The renderer keeps a compiled program by its number: each case has its own.
    int32_t fragmentNumber = 41;
    for (const FurtherTargetCase& test : kCases)
    {
        SCOPED_TRACE(test.name);
        const std::string number = std::to_string(fragmentNumber++);
        // The static shader names its programs by number: 40 for the vertex program and this
        // case's own for the fragment program.
        writeFile("mivo/staticShaders/passOn.shd", "1\n0\n40\n0\n" + number + "\n");
        writeFile("mivo/compiledShaders/" + number + ".fs", test.fragmentProgram);
        std::unique_ptr<mivoShader> shader(renderer().createShader(nullptr, "passOn"));
        ASSERT_TRUE(shader->load("shaders/passOn.cg", 1).ok());
        ASSERT_TRUE(shader->compile().ok()) << logText();

        mivoTextureHolder first, second;
        mivoStatus status;
        first.createRenderTarget(status, kTargetSide, kTargetSide, UNCOMPRESSED_BYTES, 4, "first", false);
        second.createRenderTarget(status, kTargetSide, kTargetSide, UNCOMPRESSED_BYTES, 4, "second", false);
        // The second target is first bound alone and cleared to magenta, so that content left
        // untouched can be told from content cleared later.
        renderer().setRenderTargets(status, mivoRenderTargetSet(&second, nullptr, nullptr, 0));
        mivoGLDrawing::plainState(renderer(), kTargetSide, kTargetSide);
        renderer().setClearColor(1, 0, 1, 1);
        renderer().clear(1);
        first.setMultisample(test.multisample);

        mivoPassLog recorder;
        // Started after that preparing pass, so the first pass recorded is the one under test.
        recorder.start();
        renderer().setRenderTargets(status, mivoRenderTargetSet(&first, &second, nullptr, 0));
        ASSERT_TRUE(status.ok());
        renderer().setClearColor(0, 0, 1, 1);
        // No program writing the second target is bound yet, so it doesn't take part in this
        // clear. Its clear is made when such a program is bound, or stays owed.
        renderer().clear(1);
        ASSERT_TRUE(shader->bindPass(0).ok());
        // The texture coordinates carry red, which the programs pass on as the colour. The
        // positions cover the right half, x from 0 to 1.
        const float quad[32] = {1, 0,  0, 1, 1, 0,  0, 1, 1, 0, 0, 1, 1, 0, 0, 1,
                                0, -1, 0, 1, 1, -1, 0, 1, 1, 1, 0, 1, 0, 1, 0, 1};
        renderer().drawQuad(quad, eMivoVertexPosition | eMivoVertexTexCoord0);
        shader->unbindPass(0);
        // Leaving the set resolves a multisampled first target into its texture, so it must come
        // before the texels are read.
        renderer().setRenderTargets(status, mivoRenderTargetSet());
        recorder.endFrame("frame");
        recorder.stop();

        const std::vector<uint8_t> drawn = texels(first);
        EXPECT_EQ(at(drawn, 24, 16), (Pixel{255, 0, 0, 255}));
        EXPECT_EQ(at(drawn, 8, 16), blue);
        // Read directly from OpenGL, which doesn't settle an owed clear: a target left out still
        // shows magenta on both sides.
        const std::vector<uint8_t> further = texels(second);
        EXPECT_EQ(at(further, 8, 16), test.beside);
        EXPECT_EQ(at(further, 24, 16), test.under);
        ASSERT_FALSE(recorder.lastFramePasses().empty());
        EXPECT_EQ(recorder.lastFramePasses().front().targets.size(), test.passTargets);

        // Sampled, it holds what its pass cleared it to.
        renderer().prepareToSample(&second);
        // Preparing to sample makes the owed clear, so the left side is blue in all the cases.
        EXPECT_EQ(at(texels(second), 8, 16), blue);
        // Where one output was written, the late clear turns this side blue too. Where both were,
        // the target was already cleared in the pass; a second clear would wipe out the green.
        EXPECT_EQ(at(texels(second), 24, 16), test.under == stale ? blue : green);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}
} // namespace
