/*
 * Checks how images and storage requests become OpenGL textures, by reading texels, level sizes
 * and parameters back from the driver. Most tests make a texture through the fixture's make, with
 * the driver's own anisotropy limit; the software renderer test and the holder test go through the
 * application's renderer or texture pool instead. The usual path is createFromImage or
 * createStorage, then applySamplerState, then generateMipmaps, and that order matters because
 * generation is refused under a filter without mip levels. The helpers query whatever texture is
 * bound to the target, so the texture in question must be the bound one.
 */
#include "render/opengl/mivoOpenGLTexture.h"

#include "media/mivoImage.h"
#include "render/mivoTextureHolder.h"
#include "render/opengl/mivoOpenGLEntryPoints.h"
#include "tests/support/mivoGLTestFixture.h"
#include "tests/support/mivoHeapCounter.h"

#include <GL/glext.h>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace
{
class mivoOpenGLTextureTest : public mivoGLAppTestFixture
{
protected:
    // A texture of the kind as a renderer that samples with the driver's own
    // largest anisotropy makes it (this machine's renderer samples without).
    template <typename Texture> std::unique_ptr<mivoOpenGLTexture> make()
    {
        // Bypasses the renderer's own create methods, whose textures get its limit of 1, so that
        // values above 1 can be seen at all.
        return std::make_unique<Texture>(driverMaxAnisotropy());
    }

    static int32_t driverMaxAnisotropy()
    {
        GLint value = 0;
        glGetIntegerv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &value);
        return value;
    }

    static std::vector<uint8_t> readLevel(GLenum target, int level, GLenum format, size_t bytes)
    {
        // The fill byte makes a level that GL did not write stand out instead of passing for
        // black. The size must match the level and format exactly, because glGetTexImage writes
        // without knowing the length of the buffer.
        std::vector<uint8_t> texels(bytes, 0xCD);
        glGetTexImage(target, level, format, GL_UNSIGNED_BYTE, texels.data());
        return texels;
    }

    static GLint levelWidth(GLenum target, int level)
    {
        // GL reports a width of 0 for a level that was not allocated, which is how the tests tell
        // that a chain ends.
        GLint width = 0;
        glGetTexLevelParameteriv(target, level, GL_TEXTURE_WIDTH, &width);
        return width;
    }

    static GLint parameter(GLenum target, GLenum name)
    {
        GLint value = 0;
        glGetTexParameteriv(target, name, &value);
        return value;
    }
};

// An RGB image whose texel i of face f holds (f * 40 + i, 2 * i, 200).
mivoImage* makeImage(uint32_t width, uint32_t height, int32_t faces)
{
    // The caller owns the image and calls release on it. It starts with its first level alone; a
    // test that needs a chain calls createMipmaps.
    auto* image = new mivoImage("mivo/texturesWIN32/test", width, height, 1, 3, UNCOMPRESSED_BYTES, false, faces);
    for (int32_t face = 0; face < faces; ++face)
    {
        // Texel 3 of face 5 holds (203, 6, 200). The casts wrap at 256, so in larger images the
        // values repeat, while the small ones compared byte by byte keep texels and faces
        // distinct.
        uint8_t* texel = image->levelData(face, 0);
        for (uint32_t i = 0; i < width * height; ++i)
        {
            *texel++ = static_cast<uint8_t>(face * 40 + i);
            *texel++ = static_cast<uint8_t>(2 * i);
            *texel++ = 200;
        }
    }
    return image;
}

TEST_F(mivoOpenGLTextureTest, EveryTextureStartsAsOneRgbTexel)
{
    auto texture = make<mivoOpenGL2DTexture>();
    EXPECT_EQ(texture->kind(), eMivoTexture2D);
    EXPECT_EQ(texture->width(), 1);
    EXPECT_EQ(texture->format(), UNCOMPRESSED_BYTES);
    EXPECT_EQ(texture->components(), 3);
    EXPECT_EQ(texture->source(), eMivoSourceNone);
    // The level query below reads the bound texture, so the texture must be bound first.
    texture->bind();
    GLint internal = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
    EXPECT_EQ(internal, GL_RGB8);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(mivoOpenGLTextureTest, Rgb8ImageUploadsEveryLevel)
{
    mivoImage* image = makeImage(4, 2, 1);
    // 4 x 2 shrinks to 2 x 1 and 1 x 1: three levels of 24, 6 and 3 bytes. The last two have rows
    // that are no multiple of four bytes, so they also depend on unpadded rows in both directions.
    ASSERT_TRUE(image->createMipmaps().ok());
    auto texture = make<mivoOpenGL2DTexture>();
    mivoStatus status;
    texture->createFromImage(status, image);
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(texture->name(), "mivo/texturesWIN32/test");
    EXPECT_EQ(texture->width(), 4);
    EXPECT_EQ(texture->height(), 2);
    for (int level = 0; level < 3; ++level)
    {
        const size_t bytes = image->levelSize(level);
        const std::vector<uint8_t> texels = readLevel(GL_TEXTURE_2D, level, GL_RGB, bytes);
        EXPECT_EQ(std::memcmp(texels.data(), image->levelData(0, level), bytes), 0) << "level " << level;
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    image->release();
}

TEST_F(mivoOpenGLTextureTest, Dxt1BlocksUploadCompressedAndDecodeToTheirColours)
{
    // Two 4 x 4 blocks side by side: all red (colour 0), all blue (colour 1).
    const uint8_t blocks[16] = {0x00, 0xF8, 0x1F, 0x00, 0x00, 0x00, 0x00, 0x00,
                                0x00, 0xF8, 0x1F, 0x00, 0x55, 0x55, 0x55, 0x55};
    auto* image = new mivoImage("dxt1", 8, 4, 1, 4, COMPRESSED_DXT1, false, 1);
    // An 8 x 4 picture is two blocks of 8 bytes, 16 in all, so the copy below fills the level
    // exactly.
    ASSERT_EQ(image->dataSize(), sizeof blocks);
    std::memcpy(image->levelData(0, 0), blocks, sizeof blocks);
    auto texture = make<mivoOpenGL2DTexture>();
    mivoStatus status;
    texture->createFromImage(status, image);
    ASSERT_TRUE(status.ok());

    GLint internal = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
    EXPECT_EQ(internal, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT);
    std::vector<uint8_t> compressed(sizeof blocks, 0);
    // Getting the same bytes back shows that the driver stored the blocks as they came and did not
    // decode and encode them again.
    mivoGL::glGetCompressedTexImageARB(GL_TEXTURE_2D, 0, compressed.data());
    EXPECT_EQ(std::memcmp(compressed.data(), blocks, sizeof blocks), 0);

    const std::vector<uint8_t> rgba = readLevel(GL_TEXTURE_2D, 0, GL_RGBA, 8 * 4 * 4);
    const uint8_t red[4] = {255, 0, 0, 255};
    const uint8_t blue[4] = {0, 0, 255, 255};
    // A texel's offset is 4 * (y * 8 + x). The four checks take opposite corners of both blocks:
    // (0, 0) and (3, 3) in the first, (4, 0) and (7, 3) in the second, so swapped blocks or rows
    // would show.
    EXPECT_EQ(std::memcmp(&rgba[0], red, 4), 0);
    EXPECT_EQ(std::memcmp(&rgba[4 * (3 * 8 + 3)], red, 4), 0);
    EXPECT_EQ(std::memcmp(&rgba[4 * 4], blue, 4), 0);
    EXPECT_EQ(std::memcmp(&rgba[4 * (3 * 8 + 7)], blue, 4), 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    image->release();
}

TEST_F(mivoOpenGLTextureTest, CubeMapTakesImageFacesInOrder)
{
    mivoImage* image = makeImage(2, 2, 6);
    auto texture = make<mivoOpenGLCubeMapTexture>();
    mivoStatus status;
    texture->createFromImage(status, image);
    ASSERT_TRUE(status.ok());
    for (int face = 0; face < 6; ++face)
    {
        // GL numbers the six face targets one after another from positive X, so adding the face
        // index reaches each of them. The first byte of face f is f * 40, so two swapped faces
        // could not compare equal.
        const std::vector<uint8_t> texels = readLevel(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_RGB, 12);
        EXPECT_EQ(std::memcmp(texels.data(), image->levelData(face, 0), 12), 0) << "face " << face;
    }

    mivoImage* flat = makeImage(2, 2, 1);
    // A cube map needs six faces. The image with one is refused through the status, and no GL
    // error is left behind.
    texture->createFromImage(status, flat);
    EXPECT_TRUE(status.failed());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    image->release();
    flat->release();
}

TEST_F(mivoOpenGLTextureTest, StorageCoversEveryLevelOfVolumesAndCubeFaces)
{
    mivoStatus status;
    auto volume = make<mivoOpenGL3DTexture>();
    volume->createStorage(status, 64, 32, 16, UNCOMPRESSED_BYTES, 4);
    ASSERT_TRUE(status.ok());
    // The largest side counts: 64, 32, 16, 8, 4, 2, 1 makes seven levels, although the 16 deep
    // side reaches 1 sooner. Level 6 is therefore one texel wide and level 7 does not exist.
    EXPECT_EQ(volume->levelCount(), 7);
    EXPECT_EQ(levelWidth(GL_TEXTURE_3D, 6), 1);
    EXPECT_EQ(levelWidth(GL_TEXTURE_3D, 7), 0);

    auto cube = make<mivoOpenGLCubeMapTexture>();
    cube->createStorage(status, 64, 64, 1, UNCOMPRESSED_FLOAT16, 4);
    ASSERT_TRUE(status.ok());
    for (int face = 0; face < 6; ++face)
    {
        EXPECT_EQ(levelWidth(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 6), 1);
        EXPECT_EQ(levelWidth(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 7), 0);
    }
    GLint internal = 0;
    // Negative Z is the last face target, so this shows that the float format was carried through
    // to the end of the face loop.
    glGetTexLevelParameteriv(GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
    EXPECT_EQ(internal, GL_RGBA16F_ARB);

    auto flat = make<mivoOpenGL2DTexture>();
    // A depth texture gets its first level alone, although 32 x 16 would have room for six.
    flat->createStorage(status, 32, 16, 1, UNCOMPRESSED_DEPTH24, 1);
    ASSERT_TRUE(status.ok());
    EXPECT_TRUE(flat->isDepth());
    EXPECT_EQ(levelWidth(GL_TEXTURE_2D, 0), 32);
    EXPECT_EQ(levelWidth(GL_TEXTURE_2D, 1), 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(mivoOpenGLTextureTest, UnmappableFormatsFail)
{
    // One storage request that must be refused. The message is both the text expected in the log
    // and the label of a failed check.
    struct Case
    {
        int kind;
        mivoTextureFormat format;
        int32_t components;
        const char* message;
    };
    const Case cases[] = {
        {eMivoTexture3D, UNCOMPRESSED_DEPTH24, 1, "cannot create depth 3D texture"},
        {eMivoTextureCubeMap, UNCOMPRESSED_DEPTH16, 1, "cannot create depth cubeMap texture"},
        {eMivoTexture2D, UNCOMPRESSED_DEPTH16, 2, "unknown internal format"},
        {eMivoTexture2D, UNCOMPRESSED_BYTES_BGRA, 2, "unknown internal format"},
        {eMivoTexture2D, COMPRESSED_DXT3, 3, "unknown internal format"},
        {eMivoTexture2D, UNCOMPRESSED_BYTES, 5, "unknown internal format"},
        {eMivoTexture2D, UNCOMPRESSED_BYTES, 0, "unknown internal format"},
    };
    for (const Case& c : cases)
    {
        // The kind is known only at run time but make needs a type at compile time, hence the
        // branches.
        std::unique_ptr<mivoOpenGLTexture> texture;
        if (c.kind == eMivoTexture3D)
            texture = make<mivoOpenGL3DTexture>();
        else if (c.kind == eMivoTextureCubeMap)
            texture = make<mivoOpenGLCubeMapTexture>();
        else
            texture = make<mivoOpenGL2DTexture>();
        mivoStatus status;
        texture->createStorage(status, 8, 8, 1, c.format, c.components);
        EXPECT_TRUE(status.failed()) << c.message;
        // A refused request leaves the texture with the format it was born with, so its
        // description still matches what GL holds.
        EXPECT_EQ(texture->format(), UNCOMPRESSED_BYTES) << c.message;
        EXPECT_NE(logText().find(std::string("ERROR: ") + c.message), std::string::npos) << c.message;
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(mivoOpenGLTextureTest, SamplerStateSendsOnlyWhatChanged)
{
    auto texture = make<mivoOpenGL2DTexture>();
    mivoSamplerState state;
    state.wrapS = mivoSamplerState::kClampToEdge;
    state.wrapT = mivoSamplerState::kClampToBorder;
    state.minFilter = mivoSamplerState::kLinear;
    state.magFilter = mivoSamplerState::kNearest;
    // This first request differs from a new texture's state, so its values must reach GL. The copy
    // kept in appliedSamplerState is what later requests are compared with.
    texture->applySamplerState(state);
    EXPECT_EQ(parameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(parameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T), GL_CLAMP_TO_BORDER);
    EXPECT_EQ(parameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(parameter(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    EXPECT_EQ(texture->appliedSamplerState(), state);

    // Changed behind the texture's back: an unchanged request sends nothing.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    // Had the request been sent again, the wrap would be back at clamp to edge. It follows that
    // parameters set directly with glTexParameteri stay unnoticed by the texture.
    texture->applySamplerState(state);
    EXPECT_EQ(parameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S), GL_REPEAT);
    EXPECT_EQ(parameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_NEAREST);

    // One field changes. The filter set directly above stays at nearest, which shows that the
    // comparison is made per parameter and not for the state as a whole.
    state.wrapS = mivoSamplerState::kClampToBorder;
    texture->applySamplerState(state);
    EXPECT_EQ(parameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_BORDER);
    EXPECT_EQ(parameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(mivoOpenGLTextureTest, AnisotropyFollowsTheFilterAndTheKind)
{
    // The test asks for 8, so a driver offering less could not give the value expected below.
    ASSERT_GE(driverMaxAnisotropy(), 8);
    const auto anisotropy = [](GLenum target)
    {
        GLfloat value = 0;
        glGetTexParameterfv(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, &value);
        return value;
    };
    auto flat = make<mivoOpenGL2DTexture>();
    mivoSamplerState state;
    state.minFilter = mivoSamplerState::kLinearMipmapLinear;
    state.anisotropy = 8;
    // A new texture is a single texel, so its first level is also its last. That is why it may
    // take anisotropy here without any mipmaps, unlike the larger one-level textures of the next
    // test.
    flat->applySamplerState(state);
    EXPECT_EQ(anisotropy(GL_TEXTURE_2D), 8.0f);
    // Asking again keeps it.
    flat->applySamplerState(state);
    EXPECT_EQ(anisotropy(GL_TEXTURE_2D), 8.0f);
    EXPECT_EQ(flat->appliedSamplerState().anisotropy, 8);

    // Nearest filtering takes no anisotropy.
    auto nearest = make<mivoOpenGL2DTexture>();
    state.minFilter = mivoSamplerState::kNearest;
    nearest->applySamplerState(state);
    EXPECT_EQ(anisotropy(GL_TEXTURE_2D), 1.0f);
    // The two values differ on purpose: the record holds 0 because nothing was asked of GL, while
    // GL itself reports 1, its value for no anisotropy.
    EXPECT_EQ(nearest->appliedSamplerState().anisotropy, 0);

    // Cube maps and volumes take a fixed value with each filter change.
    auto cube = make<mivoOpenGLCubeMapTexture>();
    state.minFilter = mivoSamplerState::kLinear;
    state.anisotropy = 2;
    // The request for 2 is not followed: the cube map reads 16 and the volume below 1, for the
    // same state.
    cube->applySamplerState(state);
    EXPECT_EQ(anisotropy(GL_TEXTURE_CUBE_MAP), 16.0f);
    auto volume = make<mivoOpenGL3DTexture>();
    volume->applySamplerState(state);
    EXPECT_EQ(anisotropy(GL_TEXTURE_3D), 1.0f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// An anisotropic filter reads more of a pixel's footprint on the level the
// footprint's short side picks. A sampler that cannot reach the texture's
// last level (one level held of many, or a filter without mip levels) would
// read the footprint far and wide on its largest, so every such texture,
// whatever its kind and however it was made, is sampled without one.
TEST_F(mivoOpenGLTextureTest, OnlyATextureSampledDownToItsLastLevelIsFilteredAnisotropically)
{
    ASSERT_GE(driverMaxAnisotropy(), 16);
    // Takes over the image and releases it once uploaded, so a case can pass a new image without
    // keeping it. With chain set, the smaller levels are computed before the upload. The block
    // images pass false here because their constructor has already been told to hold the chain.
    const auto picture = [this](bool cube, mivoImage* image, bool chain)
    {
        if (chain)
        {
            EXPECT_TRUE(image->createMipmaps().ok());
        }
        auto texture = cube ? make<mivoOpenGLCubeMapTexture>() : make<mivoOpenGL2DTexture>();
        mivoStatus status;
        texture->createFromImage(status, image);
        EXPECT_TRUE(status.ok());
        image->release();
        return texture;
    };
    const auto flat = [&](bool chain) { return picture(false, makeImage(64, 32, 1), chain); };
    const auto cube = [&](bool chain) { return picture(true, makeImage(8, 8, 6), chain); };
    // Blocks of zeros, on a renderer that samples blocks at speed.
    const auto blocks = [&](bool chain)
    { return picture(false, new mivoImage("blocks", 16, 8, 1, 4, COMPRESSED_DXT1, chain, 1), false); };
    // Makes storage without an image, as for drawing into. It starts without usable smaller
    // levels, which is why the cases expect no anisotropy until generateMipmaps has run.
    const auto target = [this](bool isCube)
    {
        auto texture = isCube ? make<mivoOpenGLCubeMapTexture>() : make<mivoOpenGL2DTexture>();
        mivoStatus status;
        texture->createStorage(status, 32, 32, 1, UNCOMPRESSED_BYTES, 4);
        EXPECT_TRUE(status.ok());
        return texture;
    };
    // One way to make a texture and the anisotropy GL must then report. The maker is a function,
    // so a texture is created within its own pass of the loop and dropped at the end of it.
    struct Case
    {
        const char* what;
        std::function<std::unique_ptr<mivoOpenGLTexture>()> make;
        int32_t minFilter;
        // The chain is generated after the sampler state is applied.
        bool generateChain;
        float anisotropy;
    };
    const int32_t linear = mivoSamplerState::kLinear;
    const int32_t mipmapped = mivoSamplerState::kLinearMipmapLinear;
    // Two conditions have to meet for 16. The 64 x 32 picture gets 1 with one level under either
    // filter, 1 with its chain under the linear filter, and 16 with its chain under the mipmapped
    // filter. The same pattern is repeated for blocks, render targets and cube maps, because their
    // levels arrive by different routes.
    const Case cases[] = {
        {"a picture of one level", [&] { return flat(false); }, linear, false, 1.0f},
        {"a picture of one level, a mipmapped filter", [&] { return flat(false); }, mipmapped, false, 1.0f},
        {"a picture with its chain, a filter without levels", [&] { return flat(true); }, linear, false, 1.0f},
        {"a picture with its chain", [&] { return flat(true); }, mipmapped, false, 16.0f},
        {"a picture of one level, its chain generated", [&] { return flat(false); }, mipmapped, true, 16.0f},
        {"blocks of one level", [&] { return blocks(false); }, linear, false, 1.0f},
        {"blocks with their chain", [&] { return blocks(true); }, mipmapped, false, 16.0f},
        {"a render target", [&] { return target(false); }, linear, false, 1.0f},
        {"a render target, its chain generated", [&] { return target(false); }, mipmapped, true, 16.0f},
        {"a cube map of one level", [&] { return cube(false); }, linear, false, 1.0f},
        {"a cube map with its chain", [&] { return cube(true); }, mipmapped, false, 16.0f},
        {"a cube render target", [&] { return target(true); }, linear, false, 1.0f},
        {"a cube render target, its chain generated", [&] { return target(true); }, mipmapped, true, 16.0f},
    };
    const auto anisotropy = [](const mivoOpenGLTexture& texture)
    {
        // Binds the texture itself, so the answer does not depend on what the calls before it left
        // bound.
        texture.bind();
        GLfloat value = 0;
        glGetTexParameterfv(texture.target(), GL_TEXTURE_MAX_ANISOTROPY_EXT, &value);
        return value;
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::unique_ptr<mivoOpenGLTexture> texture = c.make();
        mivoSamplerState state;
        state.minFilter = c.minFilter;
        state.anisotropy = 16;
        // Comes before generation, which needs a mipmapped filter already in place. The request
        // for 16 is made here once and not repeated afterwards.
        texture->applySamplerState(state);
        if (c.generateChain)
        {
            // Until its chain comes, the texture has only its first level.
            EXPECT_EQ(anisotropy(*texture), 1.0f);
            mivoStatus status;
            texture->generateMipmaps(status);
            ASSERT_TRUE(status.ok());
        }
        // After generation the 16 must appear without another applySamplerState: the texture has
        // to remember the request it withheld and send it once its chain is complete.
        EXPECT_EQ(anisotropy(*texture), c.anisotropy);
        // Withholding anisotropy must not touch the filter, which stays recorded as it was asked
        // for.
        EXPECT_EQ(texture->appliedSamplerState().minFilter, c.minFilter);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// On Mesa's software renderer (this machine's llvmpipe, which offers 16)
// every texture the renderer makes samples without anisotropy, also those
// whose filter, kind and chain would take 16 on another renderer (the test
// above): pictures with their chain, cube maps, volumes and render targets
// whose chain is generated. The log says so once.
TEST_F(mivoOpenGLTextureTest, ASoftwareRendererSamplesEveryTextureWithoutAnisotropy)
{
    // The expectations below hold for a software renderer, so on other hardware the test stops
    // here instead of failing in a confusing way.
    ASSERT_NE(renderer().gpuRenderer().find("llvmpipe"), std::string::npos) << renderer().gpuRenderer();
    ASSERT_GE(driverMaxAnisotropy(), 16);
    EXPECT_EQ(renderer().maxAnisotropy(), 1);
    const std::string told = "OpenGL renderer " + renderer().gpuRenderer() +
                             " draws in software: textures are sampled without anisotropic filtering";
    EXPECT_EQ(logCount(told), 1) << logText();
    mivoStatus again;
    // Runs the extension step a second time to show that the message is not repeated and the limit
    // stays at 1. The step's status is not looked at: what counts is the log.
    renderer().initializeExtensions(again);
    EXPECT_EQ(logCount(told), 1) << logText();
    EXPECT_EQ(renderer().maxAnisotropy(), 1);

    // The renderer hands out a plain mivoTexture pointer that the caller must delete. The cast
    // relies on this renderer making OpenGL textures.
    const auto own = [](mivoTexture* texture)
    { return std::unique_ptr<mivoOpenGLTexture>(static_cast<mivoOpenGLTexture*>(texture)); };
    const auto picture = [&](mivoTexture* made, mivoImage* image)
    {
        EXPECT_TRUE(image->createMipmaps().ok());
        auto texture = own(made);
        mivoStatus status;
        texture->createFromImage(status, image);
        EXPECT_TRUE(status.ok());
        image->release();
        return texture;
    };
    // The depth is 16 for the volume and 1 for the flat and cube targets.
    const auto target = [&](mivoTexture* made, int32_t depth)
    {
        auto texture = own(made);
        mivoStatus status;
        texture->createStorage(status, 16, 16, depth, UNCOMPRESSED_BYTES, 4);
        EXPECT_TRUE(status.ok());
        return texture;
    };
    // Carries no expected value, since the answer is 1 in every case.
    struct Case
    {
        const char* what;
        std::function<std::unique_ptr<mivoOpenGLTexture>()> make;
        bool generateChain;
    };
    const Case cases[] = {
        {"a picture with its chain", [&] { return picture(renderer().create2DTexture(), makeImage(64, 32, 1)); },
         false},
        {"a cube map with its chain", [&] { return picture(renderer().createCubeMapTexture(), makeImage(8, 8, 6)); },
         false},
        {"a render target, its chain generated", [&] { return target(renderer().create2DTexture(), 1); }, true},
        {"a cube render target, its chain generated", [&] { return target(renderer().createCubeMapTexture(), 1); },
         true},
        {"a volume, its chain generated", [&] { return target(renderer().create3DTexture(), 16); }, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::unique_ptr<mivoOpenGLTexture> texture = c.make();
        mivoSamplerState state;
        state.minFilter = mivoSamplerState::kLinearMipmapLinear;
        state.anisotropy = 16;
        // Asks for 16 with a filter that could use it, so that the renderer's limit is what keeps
        // the value at 1.
        texture->applySamplerState(state);
        if (c.generateChain)
        {
            mivoStatus status;
            texture->generateMipmaps(status);
            ASSERT_TRUE(status.ok());
        }
        // Asked again with another filter and back: still none.
        state.minFilter = mivoSamplerState::kLinear;
        // Cube maps and volumes set their anisotropy anew with a filter change, and an unchanged
        // request sends nothing. Switching away and back therefore runs that path twice more, now
        // with the chain in place.
        texture->applySamplerState(state);
        state.minFilter = mivoSamplerState::kLinearMipmapLinear;
        texture->applySamplerState(state);
        texture->bind();
        GLfloat anisotropy = 0;
        glGetTexParameterfv(texture->target(), GL_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
        EXPECT_EQ(anisotropy, 1.0f);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(mivoOpenGLTextureTest, MipmapsAreGeneratedOnlyForMipmappedFilters)
{
    auto* image = new mivoImage("white", 4, 4, 1, 4, UNCOMPRESSED_BYTES, false, 1);
    // Averaging white gives white, so the smallest level has a known content however the driver
    // filters.
    std::memset(image->levelData(0, 0), 255, image->levelSize(0));
    auto texture = make<mivoOpenGL2DTexture>();
    mivoStatus status;
    texture->createFromImage(status, image);
    mivoSamplerState state;
    state.minFilter = mivoSamplerState::kLinear;
    texture->applySamplerState(state);
    // A linear filter does not read smaller levels, so the request fails and level 1 stays
    // unallocated.
    texture->generateMipmaps(status);
    EXPECT_TRUE(status.failed());
    EXPECT_EQ(levelWidth(GL_TEXTURE_2D, 1), 0);

    state.minFilter = mivoSamplerState::kNearestMipmapNearest;
    texture->applySamplerState(state);
    texture->generateMipmaps(status);
    // The status failed above and is reused, so generateMipmaps must also set it back to ok. 4 x 4
    // shrinks to 2 x 2 and 1 x 1, which makes level 2 the last.
    EXPECT_TRUE(status.ok());
    EXPECT_EQ(levelWidth(GL_TEXTURE_2D, 2), 1);
    EXPECT_EQ(readLevel(GL_TEXTURE_2D, 2, GL_RGBA, 4), std::vector<uint8_t>(4, 255));
    image->release();
}

// The texture says how many levels the image brings before the first is
// uploaded, so that the driver allocates the chain once: told afterwards, it
// first allocates level 0 alone and then the whole chain again.
TEST_F(mivoOpenGLTextureTest, TheDriverAllocatesAnImagesChainOnce)
{
    if (!mivoHeapCounter::available())
        GTEST_SKIP() << "the heap is counted in the sanitized build only";
    // The pixels are not filled in, because the test looks at sizes alone. A side of 256 halves
    // eight times down to 1, hence nine levels.
    auto* image = new mivoImage("chain", 256, 256, 1, 4, UNCOMPRESSED_BYTES, true, 1);
    ASSERT_EQ(image->levelCount(), 9);
    auto texture = make<mivoOpenGL2DTexture>();
    mivoStatus status;
    // Counting begins with the counter's construction and ends right after the upload, so memory
    // taken by the setup and by the checks stays out of the sum.
    mivoHeapCounter counter;
    texture->createFromImage(status, image);
    counter.stop();
    ASSERT_TRUE(status.ok());
    // Levels are counted from 0, so nine of them end at 8.
    EXPECT_EQ(parameter(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL), 8);
    // Blocks of half a level 0 and more: the driver's storage, not its
    // bookkeeping.
    const size_t large = image->levelSize(0) / 2;
    // Level 0 takes 256 * 256 * 4 = 262144 bytes, so blocks from 131072 bytes count. Level 1 has
    // 65536 and would not count by itself; the one large block must be the chain's storage.
    EXPECT_EQ(counter.blocks(large), 1u);
    // The chain is 349524 bytes and the margin a quarter of level 0, which makes a limit of
    // 415060. Allocating level 0 first and the chain afterwards would take at least 611668 and
    // show as two blocks.
    EXPECT_LT(counter.bytes(large), image->dataSize() + image->levelSize(0) / 4);
    image->release();
}

TEST_F(mivoOpenGLTextureTest, HolderShowsImagesThroughThePool)
{
    mivoImage* image = makeImage(2, 2, 1);
    mivoTextureHolder holder;
    mivoStatus status;
    holder.setImage(status, image, eMivoTexture2D, eMivoSourceImage);
    ASSERT_NE(holder.texture(), nullptr);
    // The upload has let the image's pixels go, so the texels cannot be compared with the image
    // any more. The expected bytes are written out instead: texel i is (i, 2 * i, 200), so texel 3
    // is 3, 6, 200.
    EXPECT_TRUE(image->pixelsReleased());
    static_cast<mivoOpenGLTexture*>(holder.texture())->bind();
    const std::vector<uint8_t> texels = readLevel(GL_TEXTURE_2D, 0, GL_RGB, 12);
    const uint8_t expected[12] = {0, 0, 200, 1, 2, 200, 2, 4, 200, 3, 6, 200};
    EXPECT_EQ(std::memcmp(texels.data(), expected, 12), 0);

    holder.setSamplerState3(mivoSamplerState::kLinear);
    // The filter chosen through the holder is looked up in GL after this call, which passes the
    // holder's sampler states on to its texture.
    EXPECT_TRUE(holder.applySamplerStates().ok());
    EXPECT_EQ(parameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    // Ends the test's own hold on the image while the holder still exists.
    image->release();
}
} // namespace
