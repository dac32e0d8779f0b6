/*
 * Draws small white shapes through the renderer's primitive calls into a window cleared to black,
 * then reads single pixels back to see where they landed. The fixture prepares the window before a
 * test, and its helpers turn bare positions into the vertex blocks that the draw calls take.
 * Probes lie both inside the shapes and outside them, so a wrong vertex count shows as a gap or as
 * excess. A last test draws with texture coordinates in place of colours.
 */
#include "media/mivoImage.h"
#include "render/opengl/mivoOpenGLRendererPrimitives.h"
#include "render/opengl/mivoOpenGLTexture.h"
#include "tests/support/mivoGLDrawing.h"
#include "tests/support/mivoGLTestFixture.h"

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace
{
using Pixel = std::array<uint8_t, 4>;
const Pixel kBlack = {0, 0, 0, 255};
const Pixel kWhite = {255, 255, 255, 255};

class mivoOpenGLPrimitivesTest : public mivoGLAppTestFixture
{
protected:
    void SetUp() override
    {
        mivoGLAppTestFixture::SetUp();
        mivoGLDrawing::plainState(renderer(), kWidth, kHeight);
        renderer().setClearColor(0, 0, 0, 1);
        renderer().clear(1);
        // Culling must be off because the quad strip below lists each bottom corner before its top
        // one, which winds its segments clockwise; culled as back faces, they would leave the
        // window black.
        renderer().setCullFace(false);
        // The clear ran before culling was changed, so the new setting is sent to OpenGL here.
        renderer().applyRenderState();
    }

    static Pixel pixel(int x, int y)
    {
        Pixel rgba{};
        // OpenGL counts rows from the bottom, so a small y is low in the window.
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }

    // Normalised device coordinates of a pixel's centre.
    static float ndc(int pixel, int size) { return (pixel + 0.5f) * 2.0f / size - 1.0f; }

    // A block of white vertices at the given NDC positions.
    static std::vector<float> whiteBlock(const std::vector<std::array<float, 2>>& positions)
    {
        const size_t n = positions.size();
        // The block holds all colours first, then all positions, four floats each. For three
        // vertices the colours are floats 0 to 11 and the positions start at 12. Filling with 1
        // makes the colours white and also leaves w at 1, which the loop doesn't write.
        std::vector<float> block(8 * n, 1.0f);
        for (size_t i = 0; i < n; ++i)
        {
            block[4 * n + 4 * i] = positions[i][0];
            block[4 * n + 4 * i + 1] = positions[i][1];
            block[4 * n + 4 * i + 2] = 0.0f;
        }
        return block;
    }

    static constexpr uint32_t kFormat = eMivoVertexPosition | eMivoVertexColor;
};

TEST_F(mivoOpenGLPrimitivesTest, QuadsAndStripsDrawTheirVertexCounts)
{
    // Three quads side by side in the lower half; three strip segments in the upper half.
    std::vector<std::array<float, 2>> quads;
    for (int i = 0; i < 3; ++i)
    {
        // Each quad is 0.5 wide, a quarter of the window: 16 of 64 columns. The three end at x =
        // 0.5, column 48.
        const float x0 = -1.0f + i * 0.5f;
        quads.insert(quads.end(), {{x0, -1.0f}, {x0 + 0.5f, -1.0f}, {x0 + 0.5f, -0.5f}, {x0, -0.5f}});
    }
    renderer().drawQuads(whiteBlock(quads).data(), kFormat, 12, 3);

    std::vector<std::array<float, 2>> strip;
    for (int i = 0; i <= 3; ++i)
        strip.insert(strip.end(), {{-1.0f + i * 0.5f, 0.5f}, {-1.0f + i * 0.5f, 1.0f}});
    // Neighbouring segments share an edge, so three segments need 2 * (3 + 1) = 8 vertices where
    // separate quads need 12.
    renderer().drawQuadStrip(whiteBlock(strip).data(), kFormat, 8, 3);

    // One column inside each of the three shapes; column 52 lies past the last, and row 32 between
    // the two bands.
    for (int column : {4, 20, 36})
    {
        EXPECT_EQ(pixel(column, 4), kWhite) << column;
        EXPECT_EQ(pixel(column, 60), kWhite) << column;
    }
    EXPECT_EQ(pixel(52, 4), kBlack);
    EXPECT_EQ(pixel(52, 60), kBlack);
    EXPECT_EQ(pixel(20, 32), kBlack);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(mivoOpenGLPrimitivesTest, BuffersGrowForLargerDraws)
{
    // 40 quads of one pixel column each: more vertices than the first capacity holds.
    std::vector<std::array<float, 2>> quads;
    for (int i = 0; i < 40; ++i)
    {
        // A column of a 64-pixel window is 0.031 wide in device coordinates. A quad of 0.02 around
        // its centre therefore covers that centre and no neighbour's.
        const float x0 = ndc(i, kWidth) - 0.01f;
        quads.insert(quads.end(), {{x0, -1.0f}, {x0 + 0.02f, -1.0f}, {x0 + 0.02f, 1.0f}, {x0, 1.0f}});
    }
    renderer().drawQuads(whiteBlock(quads).data(), kFormat, 160, 40);
    EXPECT_EQ(pixel(0, 10), kWhite);
    EXPECT_EQ(pixel(39, 10), kWhite);
    EXPECT_EQ(pixel(41, 10), kBlack);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(mivoOpenGLPrimitivesTest, PolygonsAreTriangulatedAndDrawnInBatches)
{
    // A concave L facing +z.
    const std::vector<std::array<float, 2>> shape = {{-1, -1}, {0, -1}, {0, 0}, {1, 0}, {1, 1}, {-1, 1}};
    // The corner at (0, 0) turns inwards, and the lower right quadrant, probed at (56, 8), is
    // outside the shape.
    renderer().drawPolygon(whiteBlock(shape).data(), 6, kFormat);
    EXPECT_EQ(pixel(8, 8), kWhite);
    EXPECT_EQ(pixel(56, 56), kWhite);
    EXPECT_EQ(pixel(8, 56), kWhite);
    EXPECT_EQ(pixel(56, 8), kBlack);

    // 98 corners: 96 triangles in three full batches and an empty one.
    renderer().clear(1);
    std::vector<std::array<float, 2>> circle;
    for (int i = 0; i < 98; ++i)
    {
        // A polygon of n corners splits into n - 2 triangles, so 98 corners fill batches of 32
        // with none left over.
        const double angle = 2.0 * std::numbers::pi * i / 98;
        circle.push_back({static_cast<float>(0.9 * std::cos(angle)), static_cast<float>(0.9 * std::sin(angle))});
    }
    renderer().drawPolygon(whiteBlock(circle).data(), 98, kFormat);
    // Twelve probes 26 pixels from the centre, just inside the circle's radius of 0.9 * 32 = 28.8,
    // test the fill all the way round.
    for (int degrees = 0; degrees < 360; degrees += 30)
    {
        const double angle = degrees * std::numbers::pi / 180.0;
        const int x = static_cast<int>(32 + 26 * std::cos(angle));
        const int y = static_cast<int>(32 + 26 * std::sin(angle));
        EXPECT_EQ(pixel(x, y), kWhite) << degrees;
    }
    EXPECT_EQ(pixel(1, 1), kBlack);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(mivoOpenGLPrimitivesTest, VertexArraysDispatchByKind)
{
    const std::vector<std::array<float, 2>> triangle = {{-1, -1}, {1, -1}, {-1, 1}};
    renderer().drawTriangle(whiteBlock(triangle).data(), kFormat);
    EXPECT_EQ(pixel(4, 4), kWhite);
    // This pixel lies beyond the triangle's slanted edge. It has to be black here for the point
    // drawn on it further down to prove anything.
    EXPECT_EQ(pixel(60, 60), kBlack);

    const std::vector<std::array<float, 2>> line = {{ndc(50, 64), -1}, {ndc(50, 64), 1}};
    renderer().drawLine(whiteBlock(line).data(), kFormat);
    EXPECT_EQ(pixel(50, 40), kWhite);

    const std::vector<std::array<float, 2>> point = {{ndc(60, 64), ndc(60, 64)}};
    renderer().drawPoint(whiteBlock(point).data(), kFormat);
    EXPECT_EQ(pixel(60, 60), kWhite);

    const std::vector<float> block = whiteBlock(triangle);
    // Kind 2 has no way of being drawn: the array is reported in the log and raises no OpenGL
    // error.
    renderer().drawVertexArray(mivoVertexArray(block.data(), kFormat, 2, 3));
    EXPECT_NE(logText().find("ERROR: rendering of unsupported primtive"), std::string::npos);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(mivoOpenGLPrimitivesTest, TextureCoordinateSetsFeedTheirUnits)
{
    // A 2 x 1 texture, red then green, sampled nearest across a full-window quad.
    auto* image = new mivoImage("pair", 2, 1, 1, 3, UNCOMPRESSED_BYTES, false, 1);
    const uint8_t texels[6] = {255, 0, 0, 0, 255, 0};
    std::copy(texels, texels + 6, image->levelData(0, 0));
    mivoOpenGL2DTexture texture(renderer().maxAnisotropy());
    mivoStatus status;
    texture.createFromImage(status, image);
    mivoSamplerState nearest;
    // Nearest filtering keeps the two texels unmixed, so each half of the window has one pure
    // colour.
    nearest.minFilter = mivoSamplerState::kNearest;
    nearest.magFilter = mivoSamplerState::kNearest;
    texture.applySamplerState(nearest);
    glEnable(GL_TEXTURE_2D);

    // Texture coordinates come first and positions second, 16 floats each, in the same corner
    // order.
    const float block[32] = {0,  0,  0, 1, 1, 0,  0, 1, 1, 1, 0, 1, 0,  1, 0, 1,
                             -1, -1, 0, 1, 1, -1, 0, 1, 1, 1, 0, 1, -1, 1, 0, 1};
    renderer().drawQuad(block, eMivoVertexPosition | eMivoVertexTexCoord0);
    glDisable(GL_TEXTURE_2D);
    EXPECT_EQ(pixel(10, 30), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(pixel(54, 30), (Pixel{0, 255, 0, 255}));
    // The draw must switch its vertex arrays off again, or a later draw would read through
    // pointers to this block.
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    image->release();
}
} // namespace
