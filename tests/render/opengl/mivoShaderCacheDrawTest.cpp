/*
 * Runs cached shaders through the real renderer and judges them by the pixels they leave. The
 * fixture writes a shader description and two numbered Cg program files before each test, then a
 * test loads the shader by its static name, sets the tint, fills vertex and index streams and
 * draws one triangle over a black window. Two routes lead to the picture: the fixture's own draw
 * helper, which binds pass, streams and indices by hand, and a surface shader node, which does
 * this itself pass by pass. Another test covers a pass that has no programs.
 */
#include "graph/mivoSurfaceShaderData.h"
#include "render/mivoCgShader.h"
#include "render/mivoIndexStream.h"
#include "render/mivoShadingProgramContainer.h"
#include "render/mivoStorageKind.h"
#include "render/mivoTangentVertexAttribute.h"
#include "render/mivoVertexStream.h"
#include "tests/support/mivoGLDrawing.h"
#include "tests/support/mivoGLTestFixture.h"
#include "tests/support/mivoTestSurfaceShaderNode.h"

#include <GL/gl.h>
#include <array>
#include <memory>
#include <string>
#include <vector>

namespace
{
using CachePixel = std::array<int, 4>;

// A shader cache as the authoring side leaves it: one static shader whose
// only pass reads "position" and "texCoord0" and tints the colour.
const char* const kDescription = "1\n"
                                 "0\n"
                                 "7\n"
                                 "0\n"
                                 "8\n";
// Positions pass through untransformed, so the streams hold clip-space corners. The colour leaves
// in TEXCOORD0, the semantic from which the fragment program reads it.
const char* const kVertexProgram = "void main(float4 position : POSITION, float4 texCoord0 : TEXCOORD0,\n"
                                   "          out float4 oPosition : POSITION, out float4 oColor : TEXCOORD0)\n"
                                   "{\n"
                                   "    oPosition = position;\n"
                                   "    oColor = texCoord0;\n"
                                   "}\n";
// Only this program declares the tint, so the tests set it through program(1, 0), while the vertex
// inputs are listed by program(0, 0).
const char* const kFragmentProgram = "float4 main(float4 color : TEXCOORD0, uniform float4 tint) : COLOR\n"
                                     "{\n"
                                     "    return color * tint;\n"
                                     "}\n";

class mivoShaderCacheDrawTest : public mivoGLAppTestFixture
{
protected:
    void SetUp() override
    {
        mivoGLAppTestFixture::SetUp();
        // The 7 and 8 in the description are the numbers in the two program file names below;
        // change them together.
        writeFile("mivo/staticShaders/tinted.shd", kDescription);
        writeFile("mivo/compiledShaders/7.vs", kVertexProgram);
        writeFile("mivo/compiledShaders/8.fs", kFragmentProgram);
    }

    // glReadPixels counts from the bottom left corner, so small coordinates lie in the lower left
    // of the window.
    static CachePixel pixel(int x, int y)
    {
        uint8_t rgba[4] = {};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return {rgba[0], rgba[1], rgba[2], rgba[3]};
    }

    // Draws the index stream with pass 0 of the shader, each varying fed by
    // the stream of its name.
    void draw(mivoShader& shader, const mivoVertexStreams& streams, mivoIndexStream& indices)
    {
        // The state is set afresh on each call, so a second draw can't pass on pixels left by the
        // first.
        mivoGLDrawing::plainState(renderer(), kWidth, kHeight);
        renderer().setCullFace(false);
        renderer().setClearColor(0, 0, 0, 1);
        renderer().clear(1);
        // A failed ASSERT leaves this helper only; the calling test goes on to its pixel checks.
        ASSERT_TRUE(shader.bindPass(0).ok());
        ASSERT_TRUE(shader.isPassValid(0));
        const mivoShaderVaryingList& varyings = shader.program(0, 0)->varyingParameters();
        for (const auto& varying : varyings)
        {
            // The lookup goes by the hash of the name, so the order of the list doesn't matter,
            // but a stream must be named exactly like the Cg parameter it feeds. A program input
            // without a stream fails here instead of drawing from stale data.
            mivoVertexStream* stream = findVertexStreamByHash(streams, varying->nameHash());
            ASSERT_NE(stream, nullptr) << varying->name();
            ASSERT_TRUE(stream->bind(varying.get()).ok());
        }
        ASSERT_TRUE(indices.bind().ok());
        ASSERT_TRUE(indices.draw().ok());
        indices.unbind();
        // The lookup needs no null check this time, because the binding loop has already found a
        // stream for every varying.
        for (const auto& varying : varyings)
            findVertexStreamByHash(streams, varying->nameHash())->unbind(varying.get());
        ASSERT_TRUE(shader.unbindPass(0).ok());
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
};

TEST_F(mivoShaderCacheDrawTest, ACachedShaderDrawsATriangleFromAMemoryBufferStream)
{
    // The triangle's corners live in a ".mbo" file named by their digest; it
    // covers the lower left half of the window.
    const std::vector<float> corners{-1, -1, 0, 1, 1, -1, 0, 1, -1, 1, 0, 1};
    mivoDigest digest;
    // The digest covers the raw 48 bytes, 12 floats of 4 bytes, and the file holds these same
    // bytes with no header.
    md5Digest(corners.data(), static_cast<int>(corners.size() * 4), digest);
    writeFile("mivo/memoryBuffers/" + digest.toHexString() + ".mbo",
              std::string(reinterpret_cast<const char*>(corners.data()), corners.size() * 4));

    for (const int32_t mode : {0, 1, 3})
    {
        SCOPED_TRACE("profile mode " + std::to_string(mode));
        // Programs are shared by number: each mode compiles numbers of its own.
        const std::string vertexId = std::to_string(10 + 2 * mode);
        // Mode 0 uses programs 10 and 11, mode 1 uses 12 and 13, mode 3 uses 16 and 17, all clear
        // of the fixture's 7 and 8.
        const std::string fragmentId = std::to_string(11 + 2 * mode);
        // Replaces the description from SetUp, so it has to be written before the shader is
        // loaded.
        writeFile("mivo/staticShaders/tinted.shd", "1\n0\n" + vertexId + "\n0\n" + fragmentId + "\n");
        writeFile("mivo/compiledShaders/" + vertexId + ".vs", kVertexProgram);
        writeFile("mivo/compiledShaders/" + fragmentId + ".fs", kFragmentProgram);
        mivoShader* shader = renderer().createShader(nullptr, "tinted");
        ASSERT_NE(shader, nullptr);
        ASSERT_TRUE(shader->load("shaders/tinted.cg", mode).ok());
        EXPECT_EQ(shader->staticName(), "tinted");
        ASSERT_EQ(shader->passCount(), 1);
        ASSERT_TRUE(shader->compile().ok()) << logText();
        shader->program(1, 0)->setFloat4Parameter("tint", 1, 1, 0.5f, 1);

        mivoVertexStream position("position", eMivoStorageMemoryBuffer, 0);
        // The stream gets no corner data here, only the digest that names the file and the number
        // of vertices, three of four floats each.
        position.setDigest(digest);
        position.setCount(3);
        mivoVertexStream color("texCoord0", eMivoStorageOwned, 0);
        // Room for three vertices is twelve floats, filled before unlock.
        float* colors = color.lock(3, true);
        for (int i = 0; i < 3; ++i)
        {
            colors[4 * i + 0] = 1.0f;
            colors[4 * i + 1] = 0.0f;
            colors[4 * i + 2] = 1.0f;
            colors[4 * i + 3] = 1.0f;
        }
        color.unlock();
        mivoIndexStream triangles("triangles", eMivoStorageOwned, 0);
        uint32_t* indices = triangles.lock(3, true);
        indices[0] = 0;
        indices[1] = 1;
        indices[2] = 2;
        triangles.unlock();
        triangles.setDrawRange(0, 3, mivoIndexStream::primitiveMode("triangles"));

        draw(*shader, {&position, &color}, triangles);
        const CachePixel inside = pixel(8, 8);
        EXPECT_EQ(inside[0], 255);
        EXPECT_EQ(inside[1], 0);
        // Blue is 1 * 0.5, which is 127.5 of 255 and may round either way; red and green come out
        // exact.
        EXPECT_NEAR(inside[2], 128, 1);
        EXPECT_EQ(pixel(56, 56), (CachePixel{0, 0, 0, 255})) << "the upper right half stays clear";

        // Drawn again, nothing is uploaded again and the picture is the same.
        mivoVertexBuffer* uploaded = position.gpuBuffer();
        draw(*shader, {&position, &color}, triangles);
        EXPECT_EQ(position.gpuBuffer(), uploaded);
        EXPECT_EQ(pixel(8, 8), inside);
        delete shader;
    }
}

TEST_F(mivoShaderCacheDrawTest, APassWithoutProgramsDoesNotCompileNorBind)
{
    // A -1 stands in each place where the other descriptions have a program number. The load still
    // succeeds and counts one pass; the failure shows only on compiling and binding.
    writeFile("mivo/staticShaders/empty.shd", "1\n0\n-1\n0\n-1\n");
    mivoShader* shader = renderer().createShader(nullptr, "empty");
    ASSERT_TRUE(shader->load("empty.cg", 1).ok());
    ASSERT_EQ(shader->passCount(), 1);
    EXPECT_TRUE(shader->compile().failed());
    EXPECT_TRUE(shader->bindPass(0).failed());
    EXPECT_FALSE(shader->isPassValid(0));
    delete shader;
}

TEST_F(mivoShaderCacheDrawTest, ASurfaceShaderNodeDrawsAMeshsStreamsPassByPass)
{
    mivoTestSurfaceShaderNode material("material");
    ASSERT_TRUE(material.loadColorShader("tinted", 1).ok());
    mivoShader& shader = *material.colorShader();
    // White vertices times this tint give pure green, the 0, 255, 0, 255 expected below.
    shader.program(1, 0)->setFloat4Parameter("tint", 0, 1, 0, 1);

    mivoVertexStream position("position", eMivoStorageDigestKeyed, 0);
    const float corners[12] = {-1, -1, 0, 1, 1, -1, 0, 1, -1, 1, 0, 1};
    std::copy(corners, corners + 12, position.lock(3, true));
    position.unlock();
    mivoVertexStream color("texCoord0", eMivoStorageTransient, 0);
    std::fill(color.lock(3, true), color.lock(3, true) + 12, 1.0f);
    color.unlock();
    mivoIndexStream triangles("triangles", eMivoStorageDigestKeyed, 0);
    const uint32_t indices[3] = {0, 1, 2};
    std::copy(indices, indices + 3, triangles.lock(3, true));
    triangles.unlock();
    triangles.setDrawRange(0, 3, mivoIndexStream::kTriangles);
    // The colour comes first here, so the node can't rely on the position leading the list.
    const mivoVertexStreams streams{&color, &position};

    std::unique_ptr<mivoSurfaceShaderData> data(material.createShaderData(streams));
    EXPECT_TRUE(data->needsUpdate());
    // The caller owns the attribute it gets; a name the node doesn't provide, such as the one
    // below, yields null.
    std::unique_ptr<mivoVertexAttribute> tangent(material.createVertexAttribute(nullptr, "tangent"));
    EXPECT_NE(dynamic_cast<mivoTangentVertexAttribute*>(tangent.get()), nullptr);
    EXPECT_EQ(material.createVertexAttribute(nullptr, "furLength"), nullptr);

    // The window is prepared here because the node, not the fixture's draw helper, does the
    // binding and drawing.
    mivoGLDrawing::plainState(renderer(), kWidth, kHeight);
    renderer().setCullFace(false);
    renderer().setClearColor(0, 0, 0, 1);
    renderer().clear(1);
    material.setInUse(true);
    for (int32_t pass = 0; pass < shader.passCount(); ++pass)
    {
        ASSERT_TRUE(material.glBind(nullptr, pass).ok());
        ASSERT_TRUE(material.glGeometry(nullptr, pass, data.get(), streams, &triangles).ok());
        ASSERT_TRUE(material.glUnbind(nullptr, pass, streams, &triangles).ok());
    }
    material.setInUse(false);
    // The node records its calls, so this checks both their order and that the shader has just one
    // pass.
    EXPECT_EQ(material.calls, (std::vector<std::string>{"glBind 0", "glGeometry 0", "glUnbind 0"}));
    EXPECT_EQ(pixel(8, 8), (CachePixel{0, 255, 0, 255}));
    EXPECT_EQ(pixel(56, 56), (CachePixel{0, 0, 0, 255}));
    EXPECT_FALSE(position.hasSystemCopy()) << "digest-keyed data lives on the GPU once drawn";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
} // namespace
