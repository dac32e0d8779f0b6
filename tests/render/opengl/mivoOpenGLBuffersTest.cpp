/*
 * Drives the GL vertex and index buffers in a live context and checks them from the outside:
 * buffer contents and usage are read back from GL, and drawn results are judged by single pixels.
 * A buffer goes through setup, then fill, then bind, draw and unbind, and the tests also call
 * steps too early to see the status fail. The helpers leave the array buffer binding at 0, so no
 * test may count on a binding that survives one of them.
 */
#include "render/opengl/mivoOpenGLBuffers.h"

#include "render/mivoCgShadingProgram.h"
#include "render/mivoStorageKind.h"
#include "render/opengl/mivoOpenGLEntryPoints.h"
#include "tests/support/mivoGLDrawing.h"
#include "tests/support/mivoGLTestFixture.h"

#include <Cg/cg.h>
#include <Cg/cgGL.h>
#include <array>
#include <memory>
#include <vector>

namespace
{
using Pixel = std::array<uint8_t, 4>;

class mivoOpenGLBuffersTest : public mivoGLAppTestFixture
{
protected:
    // The caller owns the returned buffer, which is set up but holds no data yet. The kind passed
    // here later decides the GL usage hint, as the first test shows.
    std::unique_ptr<mivoOpenGLVertexBuffer> vertexBuffer(int32_t kind)
    {
        // The downcast is unchecked and holds only while the renderer creates OpenGL buffers; the
        // tests need it for members such as glName and clientStateEnabled.
        std::unique_ptr<mivoOpenGLVertexBuffer> buffer(
            static_cast<mivoOpenGLVertexBuffer*>(renderer().createVertexBuffer()));
        mivoStatus status;
        buffer->setup(status, 0, kind, mivoDigest());
        return buffer;
    }

    static std::vector<float> bufferContents(GLuint name, size_t floats)
    {
        // No ramp used here contains -1, so floats that GL did not write, for instance after a
        // read past the end of the store, stand out.
        std::vector<float> contents(floats, -1.0f);
        mivoGL::glBindBufferARB(GL_ARRAY_BUFFER_ARB, name);
        mivoGL::glGetBufferSubDataARB(GL_ARRAY_BUFFER_ARB, 0, static_cast<GLsizeiptrARB>(floats * 4), contents.data());
        mivoGL::glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
        return contents;
    }

    static GLint usage(GLuint name)
    {
        // Stays 0 if the query fails, which matches neither usage value the tests expect.
        GLint value = 0;
        mivoGL::glBindBufferARB(GL_ARRAY_BUFFER_ARB, name);
        mivoGL::glGetBufferParameterivARB(GL_ARRAY_BUFFER_ARB, GL_BUFFER_USAGE_ARB, &value);
        mivoGL::glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
        return value;
    }

    static Pixel pixel(int x, int y)
    {
        // GL counts rows from the bottom, so a larger y is higher in the window.
        Pixel rgba{};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }
};

// Each element is four floats with consecutive values: ramp(60, 1000) holds 1000 to 1239, so a
// float's value tells its position.
std::vector<float> ramp(int elements, float start)
{
    std::vector<float> values(static_cast<size_t>(elements) * 4);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = start + static_cast<float>(i);
    return values;
}

TEST_F(mivoOpenGLBuffersTest, SmallerFillsReuseTheBufferThroughAMapping)
{
    auto buffer = vertexBuffer(eMivoStorageOwned);
    mivoStatus status;
    // A null source must be refused. The same status object then goes into the next fill, which
    // has to bring it back to ok.
    buffer->fill(status, nullptr, 10);
    EXPECT_TRUE(status.failed());

    const std::vector<float> first = ramp(100, 0.0f);
    buffer->fill(status, first.data(), 100);
    ASSERT_TRUE(status.ok());
    const uint32_t name = buffer->glName();
    EXPECT_EQ(usage(name), GL_STREAM_DRAW_ARB);

    const std::vector<float> second = ramp(60, 1000.0f);
    // 60 elements fit in the store of 100, so the name stays and count keeps reporting the
    // capacity, not the size of the last fill.
    buffer->fill(status, second.data(), 60);
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(buffer->count(), 100);
    EXPECT_EQ(buffer->glName(), name);
    const std::vector<float> contents = bufferContents(name, 100 * 4);
    // 60 elements cover floats 0 to 239. Float 240 still has its value from the first ramp, which
    // proves the rest of the store was neither cleared nor reallocated.
    EXPECT_EQ(std::vector<float>(contents.begin(), contents.begin() + 240), second);
    EXPECT_EQ(contents[240], 240.0f);

    // After setup the next fill allocates anew, exactly as large as asked.
    buffer->setup(status, 0, eMivoStorageDigestKeyed, mivoDigest());
    buffer->fill(status, second.data(), 60);
    EXPECT_EQ(buffer->count(), 60);
    // The name is asked for again because setup may have changed it. A digest-keyed buffer is
    // static where the owned one above was streamed.
    EXPECT_EQ(usage(buffer->glName()), GL_STATIC_DRAW_ARB);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(mivoOpenGLBuffersTest, IndexBufferDrawsItsRange)
{
    mivoGLDrawing::plainState(renderer(), kWidth, kHeight);
    renderer().setClearColor(0, 0, 0, 1);
    renderer().clear(1);
    // Corners run counter-clockwise from the bottom left: 0 bottom left, 1 bottom right, 2 top
    // right, 3 top left.
    const float corners[16] = {-1, -1, 0, 1, 1, -1, 0, 1, 1, 1, 0, 1, -1, 1, 0, 1};
    auto positions = vertexBuffer(eMivoStorageOwned);
    mivoStatus status;
    positions->fill(status, corners, 4);

    std::unique_ptr<mivoIndexBuffer> indices(renderer().createIndexBuffer());
    // Neither setup nor fill has run, so there are no indices to draw from.
    indices->draw(status, 0, 3, GL_TRIANGLES);
    EXPECT_TRUE(status.failed());
    indices->unbind(status);
    EXPECT_TRUE(status.failed());
    indices->setup(status, 0, eMivoStorageOwned, mivoDigest());
    // Both triangles share the diagonal from corner 0 to corner 2. Six 32-bit indices make the 24
    // bytes checked below.
    const uint32_t triangles[6] = {0, 1, 2, 0, 2, 3};
    indices->fill(status, triangles, 6);
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(indices->byteSize(), 24u);

    glColor4f(1, 1, 1, 1);
    // Must come before glVertexPointer, which takes its null pointer as an offset into the buffer
    // bound at that moment.
    mivoGL::glBindBufferARB(GL_ARRAY_BUFFER_ARB, positions->glName());
    glVertexPointer(4, GL_FLOAT, 0, nullptr);
    glEnableClientState(GL_VERTEX_ARRAY);
    // Entries 3, 4 and 5 of the index list are corners 0, 2 and 3.
    indices->bind(status);
    // Only the second triangle, the upper-left half.
    indices->draw(status, 3, 6, GL_TRIANGLES);
    EXPECT_TRUE(status.ok());
    indices->unbind(status);
    EXPECT_TRUE(status.ok());
    glDisableClientState(GL_VERTEX_ARRAY);
    mivoGL::glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);

    // The first pixel lies above the shared diagonal and is filled; the second lies below it and
    // keeps the clear colour.
    EXPECT_EQ(pixel(8, 56), (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(pixel(56, 8), (Pixel{0, 0, 0, 255}));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(mivoOpenGLBuffersTest, VertexBufferFeedsCgVaryingsAtTheirOffsets)
{
    const char* source = "struct Out { float4 position : POSITION; float4 color : COLOR; };\n"
                         "Out main(float4 position : POSITION, float4 tint : TEXCOORD0)\n"
                         "{ Out o; o.position = position; o.color = tint; return o; }\n";
    CGcontext context = renderer().cgContext();
    ASSERT_TRUE(cgGLIsProfileSupported(CG_PROFILE_ARBVP1));
    CGprogram program = cgCreateProgram(context, CG_SOURCE, source, CG_PROFILE_ARBVP1, "main", nullptr);
    ASSERT_NE(program, nullptr);
    cgGLLoadProgram(program);
    CGparameter position = cgGetNamedParameter(program, "position");
    CGparameter tint = cgGetNamedParameter(program, "tint");
    ASSERT_NE(position, nullptr);
    ASSERT_NE(tint, nullptr);

    mivoGLDrawing::plainState(renderer(), kWidth, kHeight);
    renderer().setClearColor(0, 0, 0, 1);
    renderer().clear(1);
    renderer().setCullFace(false);
    renderer().applyRenderState();

    const float corners[16] = {-1, -1, 0, 1, 1, -1, 0, 1, 1, 1, 0, 1, -1, 1, 0, 1};
    // Element 0 is a decoy; the drawn tints start one element in.
    const float tints[20] = {1, 1, 1, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1};
    auto positions = vertexBuffer(eMivoStorageOwned);
    auto colors = vertexBuffer(eMivoStorageOwned);
    mivoStatus status;
    positions->fill(status, corners, 4);
    colors->fill(status, tints, 5);

    mivoCgShadingProgramVaryingParameter positionInput("position", position);
    mivoCgShadingProgramVaryingParameter tintInput("tint", tint);
    // One float4 is 16 bytes, so vertex 0 takes its tint from element 1.
    tintInput.setByteOffset(16);
    cgGLEnableProfile(CG_PROFILE_ARBVP1);
    cgGLBindProgram(program);
    positions->bind(status, &positionInput);
    EXPECT_TRUE(positions->clientStateEnabled());
    colors->bind(status, &tintInput);
    glDrawArrays(GL_QUADS, 0, 4);
    positions->unbind(status, &positionInput);
    EXPECT_FALSE(positions->clientStateEnabled());
    colors->unbind(status, &tintInput);
    cgGLUnbindProgram(CG_PROFILE_ARBVP1);
    cgGLDisableProfile(CG_PROFILE_ARBVP1);
    mivoGL::glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    EXPECT_TRUE(status.ok());
    // Asks GL itself, so that the buffer's own flag and the real client state are both known to be
    // off.
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));

    EXPECT_EQ(pixel(32, 32), (Pixel{0, 255, 0, 255}));
    cgDestroyProgram(program);

    // Setup alone is not enough: without a fill, unbind has to report failure.
    auto unfilled = vertexBuffer(eMivoStorageOwned);
    unfilled->unbind(status, &positionInput);
    EXPECT_TRUE(status.failed());
}
} // namespace
