#include "render/opengl/mivoOpenGLDecodedUpload.h"

#include "media/mivoImage.h"
#include "render/opengl/mivoOpenGLEntryPoints.h"
#include "render/opengl/mivoOpenGLExtensions.h"
#include "render/opengl/mivoOpenGLTexture.h"
#include "tests/support/mivoGLTestFixture.h"

#include <GL/glext.h>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Block-compressed pictures on this driver (Mesa's software renderer, which
// can also read its own blocks back decoded), uploaded as blocks and decoded.
class mivoOpenGLDecodedUploadTest : public mivoGLAppTestFixture
{
protected:
    // A texture of the image's kind (six faces: a cube map) that decodes
    // blocks or keeps them; the texture is left bound.
    std::unique_ptr<mivoOpenGLTexture> upload(mivoImage& image, bool decode, const std::string& picture = "")
    {
        std::unique_ptr<mivoOpenGLTexture> texture;
        if (image.faceCount() == 6)
            texture = std::make_unique<mivoOpenGLCubeMapTexture>(renderer().maxAnisotropy(), decode);
        else
            texture = std::make_unique<mivoOpenGL2DTexture>(renderer().maxAnisotropy(), decode);
        mivoStatus status;
        texture->createFromImage(status, &image, picture);
        EXPECT_TRUE(status.ok());
        texture->bind();
        return texture;
    }

    static GLenum faceTarget(const mivoImage& image, int32_t face)
    {
        return image.faceCount() == 6 ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face) : GLenum(GL_TEXTURE_2D);
    }

    // Every face and level of the image as the bound texture reads back,
    // R, G, B, A bytes.
    static std::vector<std::vector<uint8_t>> readBack(const mivoImage& image)
    {
        std::vector<std::vector<uint8_t>> levels;
        for (int32_t face = 0; face < image.faceCount(); ++face)
            for (int32_t level = 0; level < image.levelCount(); ++level)
            {
                std::vector<uint8_t> texels(size_t(image.width(level)) * image.height(level) * 4, 0xCD);
                glGetTexImage(faceTarget(image, face), level, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
                levels.push_back(std::move(texels));
            }
        return levels;
    }

    static GLint levelParameter(GLenum target, int32_t level, GLenum name)
    {
        GLint value = 0;
        glGetTexLevelParameteriv(target, level, name, &value);
        return value;
    }
};

// Bytes of no pattern the formats care about (both orders of a DXT1 block's
// colours, both kinds of DXT5 alphas), different for every face.
mivoImage* makeBlockImage(int32_t format, int32_t components, uint32_t width, uint32_t height, bool chain,
                          int32_t faces)
{
    auto* image = new mivoImage("mivo/texturesWIN32/blocks", width, height, 1, components, format, chain, faces);
    uint32_t state = width * 31 + height;
    uint8_t* byte = image->levelData(0, 0);
    for (size_t i = 0; i < image->dataSize(); ++i)
    {
        state = state * 1103515245u + 12345u;
        byte[i] = uint8_t(state >> 16);
    }
    return image;
}

// Where two readings of R, G, B, A texels first differ; empty when they do not.
std::string firstTexelDifference(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected)
{
    const auto texel = [](const std::vector<uint8_t>& texels, size_t i)
    {
        return std::to_string(texels[i]) + ", " + std::to_string(texels[i + 1]) + ", " + std::to_string(texels[i + 2]) +
               ", " + std::to_string(texels[i + 3]);
    };
    if (actual.size() != expected.size())
        return "another size";
    for (size_t i = 0; i + 3 < actual.size(); i += 4)
        if (!std::equal(&actual[i], &actual[i] + 4, &expected[i]))
            return "texel " + std::to_string(i / 4) + ": " + texel(actual, i) + " instead of " + texel(expected, i);
    return "";
}

// The driver's own decode of the blocks is what the decoded upload holds,
// texel for texel, at every level and face of pictures of odd sizes.
TEST_F(mivoOpenGLDecodedUploadTest, DecodedBlocksReadBackAsTheDriverDecodesThem)
{
    struct Case
    {
        const char* what;
        int32_t format, components;
        uint32_t width, height;
        bool chain;
        int32_t faces;
        GLint decodedFormat;
    };
    const Case cases[] = {
        {"DXT1 RGB 1 x 1", COMPRESSED_DXT1, 3, 1, 1, false, 1, GL_RGB8},
        {"DXT1 RGBA 6 x 10 chain", COMPRESSED_DXT1, 4, 6, 10, true, 1, GL_RGBA8},
        {"DXT3 13 x 4096 chain", COMPRESSED_DXT3, 4, 13, 4096, true, 1, GL_RGBA8},
        {"DXT5 6 x 6 cube chain", COMPRESSED_DXT5, 4, 6, 6, true, 6, GL_RGBA8},
        {"DXT1 RGB 13 x 13 cube", COMPRESSED_DXT1, 3, 13, 13, false, 6, GL_RGB8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        mivoImage* image = makeBlockImage(c.format, c.components, c.width, c.height, c.chain, c.faces);
        const auto blocks = upload(*image, false);
        EXPECT_TRUE(levelParameter(faceTarget(*image, 0), 0, GL_TEXTURE_COMPRESSED));
        const std::vector<std::vector<uint8_t>> expected = readBack(*image);
        const auto decoded = upload(*image, true);
        EXPECT_FALSE(levelParameter(faceTarget(*image, 0), 0, GL_TEXTURE_COMPRESSED));
        EXPECT_EQ(levelParameter(faceTarget(*image, 0), 0, GL_TEXTURE_INTERNAL_FORMAT), c.decodedFormat);
        const std::vector<std::vector<uint8_t>> actual = readBack(*image);
        ASSERT_EQ(actual.size(), expected.size());
        for (size_t i = 0; i < actual.size(); ++i)
            EXPECT_EQ(firstTexelDifference(actual[i], expected[i]), "")
                << "face " << i / size_t(image->levelCount()) << ", level " << i % size_t(image->levelCount());
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        image->release();
    }
}

// Decoded, a picture of one level gets the chain a picture of bytes gets,
// which its blocks could not have; as blocks it keeps its one level. Without
// pixels (freed by an earlier upload) only the storage is made.
TEST_F(mivoOpenGLDecodedUploadTest, AOneLevelPictureDecodedHoldsItsWholeChain)
{
    // Four 4 x 4 blocks of one colour, 0x8514: (132, 162, 165).
    auto* image = new mivoImage("mivo/texturesWIN32/plain", 8, 8, 1, 3, COMPRESSED_DXT1, false, 1);
    for (int block = 0; block < 4; ++block)
    {
        const uint8_t bytes[8] = {0x14, 0x85, 0x14, 0x85, 0, 0, 0, 0};
        std::memcpy(image->levelData(0, 0) + 8 * block, bytes, 8);
    }
    const auto blocks = upload(*image, false);
    EXPECT_EQ(blocks->heldLevels(), 1);
    EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH), 0);

    const auto decoded = upload(*image, true);
    EXPECT_EQ(decoded->heldLevels(), 4);
    GLint maxLevel = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &maxLevel);
    EXPECT_EQ(maxLevel, 3);
    for (int level = 1; level < 4; ++level)
    {
        const GLint side = levelParameter(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH);
        ASSERT_EQ(side, 8 >> level);
        std::vector<uint8_t> texels(size_t(side) * side * 3);
        glGetTexImage(GL_TEXTURE_2D, level, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
        for (size_t i = 0; i < texels.size(); i += 3)
            EXPECT_EQ((std::vector<int>{texels[i], texels[i + 1], texels[i + 2]}), (std::vector<int>{132, 162, 165}))
                << "level " << level << ", texel " << i / 3;
    }

    image->releasePixels();
    const auto storage = upload(*image, true);
    EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH), 8);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    image->release();
}

// The renderer decodes blocks where the driver samples them slowly, which is
// Mesa's software renderers: this one. The textures it makes follow the
// capability as it is when they are made, and tests may set it either way.
TEST_F(mivoOpenGLDecodedUploadTest, TheRendererDecodesBlocksWhereItsDriverSamplesThemSlowly)
{
    struct Name
    {
        const char* renderer;
        bool slow;
    };
    const Name names[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"zink (llvmpipe (LLVM 15.0.6, 256 bits))", true},
        {"AMD Radeon RX 6800 (navi21, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
        {"NVIDIA GeForce GTX 1080/PCIe/SSE2", false},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"", false},
    };
    for (const Name& name : names)
        EXPECT_EQ(mivoOpenGLExtensions::samplesBlocksSlowly(name.renderer), name.slow) << name.renderer;
    ASSERT_NE(renderer().gpuRenderer().find("llvmpipe"), std::string::npos) << renderer().gpuRenderer();
    EXPECT_TRUE(renderer().decodesBlockTextures());

    mivoImage* flat = makeBlockImage(COMPRESSED_DXT5, 4, 8, 8, false, 1);
    mivoImage* cube = makeBlockImage(COMPRESSED_DXT1, 3, 8, 8, false, 6);
    for (const bool decode : {false, true})
    {
        SCOPED_TRACE(decode ? "decoding" : "native");
        renderer().setDecodesBlockTextures(decode);
        for (mivoImage* image : {flat, cube})
        {
            std::unique_ptr<mivoTexture> texture(image->faceCount() == 6 ? renderer().createCubeMapTexture()
                                                                         : renderer().create2DTexture());
            mivoStatus status;
            texture->createFromImage(status, image);
            ASSERT_TRUE(status.ok());
            static_cast<mivoOpenGLTexture*>(texture.get())->bind();
            const GLenum target = faceTarget(*image, image->faceCount() - 1);
            EXPECT_EQ(levelParameter(target, 0, GL_TEXTURE_COMPRESSED), decode ? GL_FALSE : GL_TRUE);
            const GLint blocks =
                image->componentCount() == 3 ? GL_COMPRESSED_RGB_S3TC_DXT1_EXT : GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
            const GLint texels = image->componentCount() == 3 ? GL_RGB8 : GL_RGBA8;
            EXPECT_EQ(levelParameter(target, 0, GL_TEXTURE_INTERNAL_FORMAT), decode ? texels : blocks);
            // The texture stays a texture of the image's format.
            EXPECT_EQ(texture->format(), image->format());
        }
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    flat->release();
    cube->release();
}

// A picture whose decoded chain would pass the budget keeps its blocks, and
// the log says so once, naming it, the node that asked for it and the cost.
// The renderer decodes its blocks at every read, so it is sampled without
// anisotropic filtering, with its chain or without (where an anisotropic
// filter would read its one level far and wide).
TEST_F(mivoOpenGLDecodedUploadTest, ADecodeAboveTheBudgetKeepsTheBlocksAndSamplesThemWithoutAnisotropy)
{
    struct Case
    {
        const char* picture;
        bool chain;
        int32_t minFilter;
    };
    // 64 MiB of blocks, 682 MiB decoded with the chain; 85 MiB with theirs.
    const Case cases[] = {
        {"vast", false, mivoSamplerState::kLinear},
        {"vastChain", true, mivoSamplerState::kLinearMipmapLinear},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.picture);
        auto* image = new mivoImage("mivo/texturesWIN32/" + std::string(c.picture), 16384, 8192, 1, 3, COMPRESSED_DXT1,
                                    c.chain, 1);
        const std::string picture = "picture \"textures/" + std::string(c.picture) + ".dds\" of node \"tower\"";
        const auto texture = upload(*image, true, picture);
        EXPECT_TRUE(levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED));
        EXPECT_EQ(texture->heldLevels(), image->levelCount());
        mivoSamplerState state;
        state.minFilter = c.minFilter;
        state.anisotropy = 16;
        texture->applySamplerState(state);
        GLfloat anisotropy = 0;
        glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
        EXPECT_EQ(anisotropy, 1.0f);

        const std::string warning = "WARNING: the compressed " + picture +
                                    " keeps its blocks, which this renderer samples slowly: its 16384 x 8192 texels "
                                    "decoded to 4 bytes each would cost ";
        const std::string log = logText();
        const size_t at = log.find(warning);
        ASSERT_NE(at, std::string::npos) << log;
        EXPECT_EQ(log.find(warning, at + 1), std::string::npos) << log;
        const std::string end = "above the 512 MiB a picture may cost; it is sampled without anisotropic filtering";
        EXPECT_NE(log.find(end, at), std::string::npos) << log;
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        image->release();
    }
}
} // namespace
