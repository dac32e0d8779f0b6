#include "core/mivoDigest.h"
#include "media/mivoDDSImage.h"
#include "media/mivoPNGImage.h"
#include "nodes/textures/mivo1DRampTextureNode.h"
#include "nodes/textures/mivo2DCloudColorTextureNode.h"
#include "nodes/textures/mivo2DFileTextureNode.h"
#include "nodes/textures/mivoCubeMapCrossTextureNode.h"
#include "nodes/textures/mivoTextureMixerNode.h"
#include "render/mivoTexture.h"
#include "render/mivoTextureHolder.h"
#include "tests/support/mivoHandMadeDds.h"
#include "tests/support/mivoProgramProfiles.h"
#include "tests/support/mivoTextureDrawFixture.h"

#include <array>
#include <cstdlib>
#include <string>

namespace
{
using RgbLevels = std::array<int, 3>;

// The texture nodes on the square, sampled at the object-space position
// ("tct" 6), with the programs the shader-cache authoring makes from their
// code, on real OpenGL.
class TextureNodesDraw : public mivoTextureDrawFixture
{
protected:
    static void setInt(mivoDependencyNode* node, const std::string& name, int32_t value)
    {
        mivoStatus status;
        node->findAttribute(name).setInt(status, value);
        node->findAttribute(name).propagateDirty();
    }

    static void setString(mivoDependencyNode* node, const std::string& name, const std::string& value)
    {
        mivoStatus status;
        node->findAttribute(name).setString(status, value);
        node->findAttribute(name).propagateDirty();
    }

    // The drawn colour at a point of the square.
    static RgbLevels at(const mivoGoldenFrame::Frame& frame, float x, float y)
    {
        const int32_t column = static_cast<int32_t>((x + 1.0f) * 0.5f * static_cast<float>(frame.width));
        const int32_t row = static_cast<int32_t>((y + 1.0f) * 0.5f * static_cast<float>(frame.height));
        const uint8_t* pixel = &frame.rgba[(static_cast<size_t>(row) * frame.width + column) * 4];
        return {pixel[0], pixel[1], pixel[2]};
    }

    static ::testing::AssertionResult near(const RgbLevels& actual, const RgbLevels& expected)
    {
        for (int i = 0; i < 3; ++i)
            if (std::abs(actual[i] - expected[i]) > 3)
                return ::testing::AssertionFailure()
                       << "(" << actual[0] << ", " << actual[1] << ", " << actual[2] << ") is not (" << expected[0]
                       << ", " << expected[1] << ", " << expected[2] << ")";
        return ::testing::AssertionSuccess();
    }

    static std::string stored(const std::string& path)
    {
        return "mivo/texturesWIN32/" + md5DigestOfString(path).toHexString();
    }
};

TEST_F(TextureNodesDraw, ACrossPictureIsACubeMap)
{
    // Flat faces in cube order, laid out as a cross of 8 x 8 squares.
    const RgbLevels faces[6] = {{250, 0, 0}, {0, 250, 0}, {0, 0, 250}, {250, 250, 0}, {0, 250, 250}, {250, 0, 250}};
    const int32_t cells[6][2] = {{1, 2}, {1, 0}, {0, 1}, {2, 1}, {1, 1}, {3, 1}};
    mivoPNGImage cross(stored("textures/faces.png"));
    cross.allocate(24, 32, 1, 3, UNCOMPRESSED_BYTES, false, 1);
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 24; ++x)
            for (int channel = 0; channel < 3; ++channel)
            {
                int value = 0;
                for (int face = 0; face < 6; ++face)
                    if (cells[face][0] == y / 8 && cells[face][1] == x / 8)
                        value = faces[face][channel];
                cross.levelData(0, 0)[(y * 24 + x) * 3 + channel] = static_cast<uint8_t>(value);
            }
    cross.saveImage();

    auto* cube = add<mivoCubeMapCrossTextureNode>("sky", nullptr);
    setString(cube, "fn", "textures/faces.png");
    setInt(cube, "tct", 6);
    feedColor(cube);
    const mivoGoldenFrame::Frame frame = drawSquare();
    // The square lies in z = 0: its points look along positive and negative
    // X and Y.
    EXPECT_TRUE(near(at(frame, 0.35f, 0.0f), faces[0])) << "positive X";
    EXPECT_TRUE(near(at(frame, -0.35f, 0.0f), faces[1])) << "negative X";
    EXPECT_TRUE(near(at(frame, 0.0f, 0.35f), faces[2])) << "positive Y";
    EXPECT_TRUE(near(at(frame, 0.0f, -0.35f), faces[3])) << "negative Y";
    EXPECT_EQ(logTextWithoutLocalReads().find("ERROR"), std::string::npos) << logText();
    ASSERT_NE(m_material->colorShader(), nullptr);
    EXPECT_TRUE(mivoDrawsOnGlsl(*m_material->colorShader()));
}

TEST_F(TextureNodesDraw, ARadianceCrossIsDecodedInTheProgram)
{
    // Every texel (0.5, 0.25, 0.125) x 2: mantissa bytes 128, 64, 32 with
    // the exponent 1 biased by 128.
    std::string file = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 32 +X 24\n";
    for (int texel = 0; texel < 24 * 32; ++texel)
        file += std::string{'\x80', '\x40', '\x20', '\x81'};
    writeFile(stored("textures/glow.hdr"), file);

    auto* cube = add<mivoCubeMapCrossTextureNode>("glow", nullptr);
    setString(cube, "fn", "textures/glow.hdr");
    setInt(cube, "tct", 6);
    feedColor(cube);
    const mivoGoldenFrame::Frame frame = drawSquare();
    EXPECT_TRUE(cube->isHDR());
    // The bytes read as 0 to 1 and scaled by two to the exponent.
    EXPECT_TRUE(near(at(frame, 0.3f, 0.1f), {255, 128, 64}));
    EXPECT_TRUE(near(at(frame, -0.1f, -0.3f), {255, 128, 64}));
    EXPECT_EQ(logTextWithoutLocalReads().find("ERROR"), std::string::npos) << logText();
}

// A 2 x 2 picture mapped once across the square through "texCoord0" ("tct"
// 0), sampled nearest: the file texture scales the coordinates by its tiling
// "ts", "tt", whose default 0 pulls every pixel to the picture's first
// texel. Texels: first row red, green; second blue, white.
struct TilingCase
{
    const char* what;
    float tileS, tileT;
    // At the quarters of the square: lower left, lower right, upper left, upper right.
    std::array<RgbLevels, 4> expected;
};

class FileTextureTiling : public TextureNodesDraw, public ::testing::WithParamInterface<TilingCase>
{
};

TEST_P(FileTextureTiling, TexCoord0IsScaledByTheTiling)
{
    const TilingCase& c = GetParam();
    const RgbLevels texels[4] = {{240, 0, 0}, {0, 240, 0}, {0, 0, 240}, {240, 240, 240}};
    mivoDDSImage picture(stored("textures/quarters.dds"));
    picture.allocate(2, 2, 1, 3, UNCOMPRESSED_BYTES, false, 1);
    for (int texel = 0; texel < 4; ++texel)
        for (int channel = 0; channel < 3; ++channel)
            picture.levelData(0, 0)[texel * 3 + channel] = static_cast<uint8_t>(texels[texel][channel]);
    picture.saveImage();

    auto* file = add<mivo2DFileTextureNode>("quarters", nullptr);
    setString(file, "fn", "textures/quarters.dds");
    setInt(file, "mag", 4);
    setInt(file, "min", 4);
    setFloat(file, "ts", c.tileS);
    setFloat(file, "tt", c.tileT);
    feedColor(file);
    m_mapSquare = true;
    const mivoGoldenFrame::Frame frame = drawSquare();
    const float points[4][2] = {{-0.25f, -0.25f}, {0.25f, -0.25f}, {-0.25f, 0.25f}, {0.25f, 0.25f}};
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(near(at(frame, points[i][0], points[i][1]), c.expected[i])) << c.what << ", quarter " << i;
    EXPECT_EQ(logTextWithoutLocalReads().find("ERROR"), std::string::npos) << logText();
}

INSTANTIATE_TEST_SUITE_P(
    Tiling, FileTextureTiling,
    ::testing::Values(
        TilingCase{"once",
                   1.0f,
                   1.0f,
                   {RgbLevels{240, 0, 0}, RgbLevels{0, 240, 0}, RgbLevels{0, 0, 240}, RgbLevels{240, 240, 240}}},
        TilingCase{"mirrored",
                   -1.0f,
                   -1.0f,
                   {RgbLevels{240, 240, 240}, RgbLevels{0, 0, 240}, RgbLevels{0, 240, 0}, RgbLevels{240, 0, 0}}},
        TilingCase{"unset",
                   0.0f,
                   0.0f,
                   {RgbLevels{240, 0, 0}, RgbLevels{240, 0, 0}, RgbLevels{240, 0, 0}, RgbLevels{240, 0, 0}}}),
    [](const ::testing::TestParamInfo<TilingCase>& info) { return std::string(info.param.what); });

// Two file textures of one picture share its texture, made by the first
// from the pixels, which it then frees. The first wants no mip levels (as
// the overlays hold their pictures); the second, wanting them by default,
// can make none and must not sample the level-less texture through a
// mipmapped filter, which would leave it incomplete and draw black.
TEST_F(TextureNodesDraw, APictureSharedWithoutMipLevelsStillDraws)
{
    mivoDDSImage picture(stored("textures/shared.dds"));
    picture.allocate(4, 4, 1, 3, UNCOMPRESSED_BYTES, false, 1);
    for (int byte = 0; byte < 4 * 4 * 3; ++byte)
        picture.levelData(0, 0)[byte] = static_cast<uint8_t>(byte % 3 == 0 ? 200 : byte % 3 == 1 ? 100 : 50);
    picture.saveImage();

    auto* first = add<mivo2DFileTextureNode>("overlayFirst", nullptr);
    setString(first, "fn", "textures/shared.dds");
    setInt(first, "cm", 0);
    setInt(first, "min", 3);
    mivoStatus status;
    first->findAttribute("os").evaluate(status);
    auto* second = add<mivo2DFileTextureNode>("glyphsAfter", nullptr);
    setString(second, "fn", "textures/shared.dds");
    setFloat(second, "ts", 1.0f);
    setFloat(second, "tt", 1.0f);
    feedColor(second);
    m_mapSquare = true;
    const mivoGoldenFrame::Frame frame = drawSquare();
    EXPECT_TRUE(near(at(frame, -0.2f, 0.1f), {200, 100, 50}));
    EXPECT_TRUE(near(at(frame, 0.3f, -0.3f), {200, 100, 50}));
    EXPECT_EQ(logTextWithoutLocalReads().find("ERROR"), std::string::npos) << logText();
}

// A DXT1 picture of one level on this renderer, which decodes blocks as they
// upload: its texture holds the chain its uncompressed form would get, so
// the file texture keeps the mipmapped filter it asks for ("min" 0) and the
// square shows the blocks' colour through it. (Kept as blocks, a picture of
// one level is sampled without mip levels.)
TEST_F(TextureNodesDraw, AOneLevelPictureOfBlocksDecodedIsSampledThroughItsChain)
{
    ASSERT_TRUE(renderer().decodesBlockTextures());
    // Four blocks of the one colour 0x8514: (132, 162, 165).
    std::string blocks;
    for (int block = 0; block < 4; ++block)
        blocks += std::string("\x14\x85\x14\x85\0\0\0\0", 8);
    writeFile(stored("textures/blocks.dds"), mivoDdsHeader(8, 8, 0, 0x31545844, 0) + blocks);
    auto* texture = add<mivo2DFileTextureNode>("blocks", nullptr);
    setString(texture, "fn", "textures/blocks.dds");
    feedColor(texture);
    m_mapSquare = true;
    const mivoGoldenFrame::Frame frame = drawSquare();
    const mivoTextureHolder* holder = texture->holder();
    ASSERT_NE(holder->texture(), nullptr);
    EXPECT_EQ(holder->texture()->heldLevels(), 4);
    EXPECT_EQ(holder->samplerStates().minFilter, mivoSamplerState::kLinearMipmapLinear);
    EXPECT_TRUE(near(at(frame, -0.2f, 0.1f), {132, 162, 165}));
    EXPECT_TRUE(near(at(frame, 0.3f, -0.3f), {132, 162, 165}));
    EXPECT_EQ(logTextWithoutLocalReads().find("ERROR"), std::string::npos) << logText();
}

// The pictures the ramp and the cloud colour build are drawn in their
// colour whether they make mip levels ("cm" 1) or not ("cm" 0, one level,
// under the default mipmapped minification "min" 0).
struct ColorPictureCase
{
    const char* what;
    bool ramp;
    int32_t createMipmaps;
};

class ColorPictureDraw : public TextureNodesDraw, public ::testing::WithParamInterface<ColorPictureCase>
{
};

TEST_P(ColorPictureDraw, AFlatPictureShowsItsColour)
{
    const ColorPictureCase& c = GetParam();
    mivoTextureNode* texture = nullptr;
    if (c.ramp)
    {
        texture = add<mivo1DRampTextureNode>("flatRamp", nullptr);
        for (int i = 1; i <= 5; ++i)
            setThree(texture, "cl" + std::to_string(i), 0.2f, 0.6f, 0.8f);
    }
    else
    {
        texture = add<mivo2DCloudColorTextureNode>("flatCloud", nullptr);
        for (int i = 0; i < 16; ++i)
            setThree(texture, (i < 10 ? "cl0" : "cl") + std::to_string(i), 0.2f, 0.6f, 0.8f);
    }
    setInt(texture, "cm", c.createMipmaps);
    setInt(texture, "tct", 6);
    feedColor(texture);
    const mivoGoldenFrame::Frame frame = drawSquare();
    for (const auto& [x, y] : {std::pair{0.2f, 0.2f}, {-0.3f, 0.1f}, {0.1f, -0.4f}})
        EXPECT_TRUE(near(at(frame, x, y), {51, 153, 204})) << x << ", " << y;
    EXPECT_EQ(logTextWithoutLocalReads().find("ERROR"), std::string::npos) << logText();
}

INSTANTIATE_TEST_SUITE_P(
    MipLevels, ColorPictureDraw,
    ::testing::Values(ColorPictureCase{"rampWithout", true, 0}, ColorPictureCase{"rampWith", true, 1},
                      ColorPictureCase{"cloudWithout", false, 0}, ColorPictureCase{"cloudWith", false, 1}),
    [](const ::testing::TestParamInfo<ColorPictureCase>& info) { return std::string(info.param.what); });

// Wall (0.8, 0.4, 0.2) under a flat ramp of (0.5, 0.5, 1.0) at opacity 0.5,
// by blend mode; the ramp is opaque, so alpha blending is mixing.
struct MixerCase
{
    int32_t mode;
    RgbLevels expected;
};

class TextureMixerDraw : public TextureNodesDraw, public ::testing::WithParamInterface<MixerCase>
{
};

TEST_P(TextureMixerDraw, ARampLayeredOverAFileTexture)
{
    const MixerCase& c = GetParam();
    mivoDDSImage wall(stored("textures/wall.dds"));
    wall.allocate(2, 2, 1, 3, UNCOMPRESSED_BYTES, false, 1);
    for (int texel = 0; texel < 4; ++texel)
    {
        wall.levelData(0, 0)[texel * 3] = 204;
        wall.levelData(0, 0)[texel * 3 + 1] = 102;
        wall.levelData(0, 0)[texel * 3 + 2] = 51;
    }
    wall.saveImage();

    auto* file = add<mivo2DFileTextureNode>("wall", nullptr);
    setString(file, "fn", "textures/wall.dds");
    setInt(file, "tct", 6);
    auto* ramp = add<mivo1DRampTextureNode>("ramp", nullptr);
    setInt(ramp, "tct", 6);
    mivoStatus status;
    for (int i = 1; i <= 5; ++i)
    {
        const mivoAttributeHandle color = ramp->findAttribute("cl" + std::to_string(i));
        color.child(0).setFloat(status, 0.5f);
        color.child(1).setFloat(status, 0.5f);
        color.child(2).setFloat(status, 1.0f);
    }
    auto* mixer = add<mivoTextureMixerNode>("mixer", nullptr);
    file->findAttribute("os").connect(status, mixer->findAttribute("it0"));
    ramp->findAttribute("os").connect(status, mixer->findAttribute("it1"));
    ASSERT_TRUE(status.ok());
    setInt(mixer, "bm1", c.mode);
    mixer->findAttribute("o1").setFloat(status, 0.5f);
    feedColor(mixer);
    const mivoGoldenFrame::Frame frame = drawSquare();
    for (const auto& [x, y] : {std::pair{0.2f, 0.2f}, {-0.3f, 0.1f}, {0.1f, -0.4f}})
        EXPECT_TRUE(near(at(frame, x, y), c.expected)) << x << ", " << y;
    EXPECT_EQ(logTextWithoutLocalReads().find("ERROR"), std::string::npos) << logText();
}

INSTANTIATE_TEST_SUITE_P(BlendModes, TextureMixerDraw,
                         ::testing::Values(MixerCase{0, {165, 115, 153}}, MixerCase{1, {153, 76, 51}},
                                           MixerCase{2, {255, 165, 178}}, MixerCase{3, {63, 63, 127}},
                                           MixerCase{4, {165, 115, 153}}),
                         [](const ::testing::TestParamInfo<MixerCase>& info)
                         { return "mode" + std::to_string(info.param.mode); });
} // namespace
