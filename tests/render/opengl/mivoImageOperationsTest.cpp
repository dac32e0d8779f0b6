/*
 * Runs image operations and texture uploads against a live OpenGL driver and checks both the
 * texels and the exact log lines. The first test takes each layout through mip levels, upload, the
 * cut into a cube map and the file writers, comparing the results with copies of the source bytes.
 * The others provoke refusals with oversized pictures, unfit cube faces, an empty base level or a
 * short pixel buffer. They expect a failed status, a single log line with the cause and no GL
 * error left pending. The log is cleared before each step, so a message found belongs to that
 * step.
 */
#include "media/mivoBMPImage.h"
#include "media/mivoDDSImage.h"
#include "media/mivoHDRImage.h"
#include "media/mivoJPEGImage.h"
#include "media/mivoPNGImage.h"
#include "media/mivoTGAImage.h"
#include "render/mivoTextureHolder.h"
#include "render/mivoTexturePool.h"
#include "render/opengl/mivoOpenGLEntryPoints.h"
#include "render/opengl/mivoOpenGLTexture.h"
#include "tests/support/mivoGLTestFixture.h"
#include "tests/support/mivoMediaFixture.h"

#include <GL/glext.h>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
class mivoImageOperationsTest : public mivoGLAppTestFixture
{
};

using MakeImage = mivoImage* (*)(const std::string& name);
// Gives each image class a function of the same signature, so that the tables can hold a class as
// a plain pointer. The caller takes ownership of the new image.
template <class Image> mivoImage* make(const std::string& name)
{
    return new Image(name);
}

// A picture as one of the readers gives it (or, for the last rows, as a
// node makes it), of a size every operation can take: a 12 x 16 cross of
// 4 x 4 faces.
struct Layout
{
    const char* name;
    MakeImage reader;
    int32_t format;
    int32_t components;
    uint32_t depth;
};

// Allocates the 12 x 16 picture in the given layout and fills it with a known pattern. The reader
// is a parameter of its own because the writer checks need the same layout in the class that
// writes the file.
ImagePtr makePicture(const Layout& layout, MakeImage reader, const std::string& name)
{
    ImagePtr image(reader(name));
    EXPECT_TRUE(image->allocate(12, 16, layout.depth, layout.components, layout.format, false, 1));
    uint8_t* texels = image->levelData(0, 0);
    // Both float formats are filled as 4-byte floats, half floats included; readBack() likewise
    // asks for GL_FLOAT in both cases.
    const bool floats = layout.format == UNCOMPRESSED_FLOAT16 || layout.format == UNCOMPRESSED_FLOAT32;
    if (floats)
        // Quarters that half floats hold exactly.
        for (size_t i = 0; i < image->dataSize() / 4; ++i)
        {
            // Values run from -4 to 11.75 in steps of 0.25 and repeat after 64. They are copied in
            // with memcpy because the texels are addressed as bytes.
            const float value = float(int(i % 64) - 16) * 0.25f;
            std::memcpy(texels + 4 * i, &value, 4);
        }
    else
        for (size_t i = 0; i < image->dataSize(); ++i)
            texels[i] = uint8_t(i * 37 + 11);
    return image;
}

bool isByteFormat(int32_t format)
{
    return format == UNCOMPRESSED_BYTES || format == UNCOMPRESSED_BYTES_BGRA;
}

// What the texture holds at level 0 of target, read back in the image's own
// layout of texels, for comparing with them.
std::vector<uint8_t> readBack(GLenum target, const mivoImage& image)
{
    // Filled beforehand so that bytes the driver does not write stand out in the comparison
    // instead of reading as zero.
    std::vector<uint8_t> texels(image.levelSize(0), 0xCD);
    if (image.isCompressed())
    {
        // Compressed texels are fetched as the blocks they are stored in; glGetTexImage would
        // decode them and the bytes could not be compared.
        mivoGL::glGetCompressedTexImageARB(target, 0, texels.data());
        return texels;
    }
    const bool bgra = image.format() == UNCOMPRESSED_BYTES_BGRA;
    // Indexed by the component count less one, so 3 components in BGRA order give GL_BGR. Rows
    // here are 12 or 4 texels wide, hence a multiple of 4 bytes even for one component, and the
    // usual pack alignment of 4 adds no padding.
    const GLenum byComponents[] = {GL_LUMINANCE, GL_LUMINANCE_ALPHA, GLenum(bgra ? GL_BGR : GL_RGB),
                                   GLenum(bgra ? GL_BGRA : GL_RGBA)};
    const bool depth = image.format() == UNCOMPRESSED_DEPTH16 || image.format() == UNCOMPRESSED_DEPTH24;
    const bool floats = image.format() == UNCOMPRESSED_FLOAT16 || image.format() == UNCOMPRESSED_FLOAT32;
    glGetTexImage(target, 0, depth ? GL_DEPTH_COMPONENT : byComponents[image.componentCount() - 1],
                  floats ? GL_FLOAT : GL_UNSIGNED_BYTE, texels.data());
    return texels;
}

// Every operation on a picture, against every layout the six readers give:
// under the sanitizers each case either works (and its result is checked) or
// is refused with its cause in the log, touching no byte outside its block.
TEST_F(mivoImageOperationsTest, EveryOperationOnEveryReadersLayoutWorksOrNamesItsCause)
{
    struct Case
    {
        Layout layout;
        // The error each operation logs, empty where it works.
        const char* cross;
        const char* mipLevels;
        const char* upload;
        // Looked at only when the cross was cut, so in rows whose cross is refused this entry has
        // no effect.
        const char* cubeUpload; // of the six faces the cross gave
    };
    const char* const kNoLevels = "ERROR: unable to create mipmaps for specified image format!";
    // Only a part of the message: expectOutcome() searches for the cause inside the log and does
    // not compare whole lines.
    const char* const kBlocks = "cannot be turned into a cube map: its texels are in 4 x 4 blocks";
    const char* const kNoCross = "ERROR: wrong dimmensions";
    const Case cases[] = {
        {{"PNG grey", make<mivoPNGImage>, UNCOMPRESSED_BYTES, 1, 1}, "", "", "", ""},
        {{"PNG grey and alpha", make<mivoPNGImage>, UNCOMPRESSED_BYTES, 2, 1}, "", "", "", ""},
        {{"PNG RGB", make<mivoPNGImage>, UNCOMPRESSED_BYTES, 3, 1}, "", "", "", ""},
        {{"PNG RGBA", make<mivoPNGImage>, UNCOMPRESSED_BYTES, 4, 1}, "", "", "", ""},
        {{"JPEG grey", make<mivoJPEGImage>, UNCOMPRESSED_BYTES, 1, 1}, "", "", "", ""},
        {{"JPEG RGB", make<mivoJPEGImage>, UNCOMPRESSED_BYTES, 3, 1}, "", "", "", ""},
        {{"TGA BGR", make<mivoTGAImage>, UNCOMPRESSED_BYTES_BGRA, 3, 1}, "", "", "", ""},
        {{"TGA BGRA", make<mivoTGAImage>, UNCOMPRESSED_BYTES_BGRA, 4, 1}, "", "", "", ""},
        {{"BMP BGR", make<mivoBMPImage>, UNCOMPRESSED_BYTES_BGRA, 3, 1}, "", "", "", ""},
        {{"BMP BGRA", make<mivoBMPImage>, UNCOMPRESSED_BYTES_BGRA, 4, 1}, "", "", "", ""},
        {{"HDR RGBE", make<mivoHDRImage>, UNCOMPRESSED_BYTES, 4, 1}, "", "", "", ""},
        {{"DDS L8", make<mivoDDSImage>, UNCOMPRESSED_BYTES, 1, 1}, "", "", "", ""},
        {{"DDS RGB8", make<mivoDDSImage>, UNCOMPRESSED_BYTES, 3, 1}, "", "", "", ""},
        {{"DDS RGBA8", make<mivoDDSImage>, UNCOMPRESSED_BYTES, 4, 1}, "", "", "", ""},
        // 16-bit integers are widened to floats as they are read.
        {{"DDS A16B16G16R16", make<mivoDDSImage>, UNCOMPRESSED_FLOAT32, 4, 1}, "", "", "", ""},
        {{"DDS R16F", make<mivoDDSImage>, UNCOMPRESSED_FLOAT16, 1, 1}, "", "", "", ""},
        {{"DDS A16B16G16R16F", make<mivoDDSImage>, UNCOMPRESSED_FLOAT16, 4, 1}, "", "", "", ""},
        {{"DDS R32F", make<mivoDDSImage>, UNCOMPRESSED_FLOAT32, 1, 1}, "", "", "", ""},
        {{"DDS A32B32G32R32F", make<mivoDDSImage>, UNCOMPRESSED_FLOAT32, 4, 1}, "", "", "", ""},
        {{"DDS DXT1", make<mivoDDSImage>, COMPRESSED_DXT1, 3, 1}, kBlocks, "", "", ""},
        {{"DDS DXT3", make<mivoDDSImage>, COMPRESSED_DXT3, 4, 1}, kBlocks, "", "", ""},
        {{"DDS DXT5", make<mivoDDSImage>, COMPRESSED_DXT5, 4, 1}, kBlocks, "", "", ""},
        {{"DDS RGBA8 volume", make<mivoDDSImage>, UNCOMPRESSED_BYTES, 4, 4}, kNoCross, "", "", ""},
        {{"DDS DXT5 volume", make<mivoDDSImage>, COMPRESSED_DXT5, 4, 4},
         kNoCross,
         "",
         "ERROR: cannot create compressed 3D texture for texture \"picture\": COMPRESSED_DXT5",
         ""},
        {{"shorts", make<mivoImage>, UNCOMPRESSED_SHORTS, 4, 1},
         "",
         kNoLevels,
         "ERROR: unknown internal format for texture \"picture\": 4 components of UNCOMPRESSED_SHORTS",
         "ERROR: unknown internal format for texture \"cross\": 4 components of UNCOMPRESSED_SHORTS"},
        {{"depth 16", make<mivoImage>, UNCOMPRESSED_DEPTH16, 1, 1},
         "",
         kNoLevels,
         "",
         "ERROR: cannot create depth cubeMap texture for texture \"cross\""},
        {{"depth 24", make<mivoImage>, UNCOMPRESSED_DEPTH24, 1, 1},
         "",
         kNoLevels,
         "",
         "ERROR: cannot create depth cubeMap texture for texture \"cross\""},
    };
    const struct
    {
        MakeImage writer;
        MakeImage reader;
        const char* file;
    } writers[] = {
        {make<mivoDDSImage>, createDDSImage, "out.dds"},   {make<mivoPNGImage>, createPNGImage, "out.png"},
        {make<mivoJPEGImage>, createJPEGImage, "out.jpg"}, {make<mivoTGAImage>, createTGAImage, "out.tga"},
        {make<mivoBMPImage>, createBMPImage, "out.bmp"},
    };
    // Works, or is refused with the cause given and nothing else.
    const auto expectOutcome = [&](bool worked, const char* cause)
    {
        if (*cause == '\0')
            EXPECT_TRUE(worked) << logText();
        else
        {
            EXPECT_FALSE(worked);
            EXPECT_NE(logText().find(cause), std::string::npos) << logText();
        }
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.layout.name);
        const int32_t kind = c.layout.depth > 1 ? eMivoTexture3D : eMivoTexture2D;

        // Mip levels, then the upload of what they left.
        clearLog();
        ImagePtr image = makePicture(c.layout, c.layout.reader, "picture");
        // Copied before the mip levels are made, as the reference both for level 0 afterwards and
        // for what the texture holds after the upload.
        const std::vector<uint8_t> level0(image->levelData(0, 0), image->levelData(0, 0) + image->levelSize(0));
        const bool leveled = image->createMipmaps().ok();
        expectOutcome(leveled, c.mipLevels);
        // The longest side halves from 16 through 8, 4 and 2 to 1, which makes 5 levels. A
        // compressed picture reports success but keeps its single level, and a refused one keeps
        // it too.
        const int32_t expectedLevels = leveled && !image->isCompressed() ? 5 : 1;
        EXPECT_EQ(image->levelCount(), expectedLevels);
        EXPECT_EQ(std::memcmp(image->levelData(0, 0), level0.data(), level0.size()), 0);
        if (*c.mipLevels == '\0')
        {
            EXPECT_EQ(logCount("ERROR"), 0) << logText();
        }

        clearLog();
        std::unique_ptr<mivoOpenGLTexture> texture;
        // A picture with more than one slice needs the 3D class; the cross and cube steps further
        // down start again from a fresh picture.
        if (kind == eMivoTexture3D)
            texture = std::make_unique<mivoOpenGL3DTexture>(renderer().maxAnisotropy());
        else
            texture = std::make_unique<mivoOpenGL2DTexture>(renderer().maxAnisotropy());
        mivoStatus status;
        texture->createFromImage(status, image.get());
        expectOutcome(status.ok(), c.upload);
        if (status.ok())
        {
            const std::vector<uint8_t> held = readBack(kind == eMivoTexture3D ? GL_TEXTURE_3D : GL_TEXTURE_2D, *image);
            EXPECT_EQ(std::memcmp(held.data(), level0.data(), level0.size()), 0);
        }
        // Covers the upload and the read back together, so neither may leave an error behind for
        // the next step to pick up.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

        // The cross, then the upload of its faces.
        clearLog();
        ImagePtr cross = makePicture(c.layout, c.layout.reader, "cross");
        // The cut replaces the picture's contents, so the whole cross is kept to compare with the
        // face, or with the untouched picture after a refusal.
        const std::vector<uint8_t> whole(cross->levelData(0, 0), cross->levelData(0, 0) + cross->levelSize(0));
        const bool cut = cross->crossToCubeMap().ok();
        expectOutcome(cut, c.cross);
        if (!cut)
        {
            EXPECT_EQ(cross->faceCount(), 1);
            EXPECT_EQ(std::memcmp(cross->levelData(0, 0), whole.data(), whole.size()), 0) << "nothing was copied";
        }
        else
        {
            // Fatal, since the comparisons below read face 4. The cross is three faces wide and
            // four high, so 12 / 3 and 16 / 4 both give faces of 4 texels.
            ASSERT_EQ(cross->faceCount(), 6);
            ASSERT_EQ(cross->width(), 4u);
            // Face 4 is the cross's centre: rows 4 to 7, columns 4 to 7.
            const size_t texel = size_t(mivoImage::bytesPerTexel(c.layout.format, c.layout.components));
            // Compared row by row because the cross is 12 texels wide and the face only 4. For RGB
            // bytes the first face row starts at (4 * 12 + 4) * 3 = 156 in the cross and the next
            // one 36 bytes later, while in the face they are 12 bytes apart.
            for (uint32_t row = 0; row < 4; ++row)
                EXPECT_EQ(std::memcmp(cross->levelData(4, 0) + row * 4 * texel, &whole[((4 + row) * 12 + 4) * texel],
                                      4 * texel),
                          0)
                    << "row " << row;
            clearLog();
            mivoOpenGLCubeMapTexture cube(renderer().maxAnisotropy());
            cube.createFromImage(status, cross.get());
            expectOutcome(status.ok(), c.cubeUpload);
            // The status is part of the loop condition, so a refused upload reads nothing back.
            // The six face targets are consecutive values in OpenGL, which allows adding the face
            // number.
            for (int32_t face = 0; status.ok() && face < 6; ++face)
            {
                const std::vector<uint8_t> held = readBack(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, *cross);
                EXPECT_EQ(std::memcmp(held.data(), cross->levelData(face, 0), held.size()), 0) << "face " << face;
            }
            EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        }

        // Each writer turns the picture into its file, or says why not. A
        // file written is of bytes, and its reader gives them back (JPEG
        // keeps only their likeness).
        for (const auto& w : writers)
        {
            SCOPED_TRACE(w.file);
            clearLog();
            // The same file names serve all the layouts, so a file left by the row before would
            // pass for one written now.
            std::filesystem::remove(w.file);
            ImagePtr picture = makePicture(c.layout, w.writer, w.file);
            picture->saveImage();
            const bool written = std::filesystem::exists(w.file);
            // Exactly one of the two must hold: a file with no error logged, or an error and no
            // file.
            EXPECT_NE(written, logCount("ERROR") > 0) << logText();
            if (!written)
                continue;
            EXPECT_TRUE(isByteFormat(c.layout.format)) << "a file of bytes written from other texels";
            ImagePtr back(w.reader(w.file));
            ASSERT_NE(back, nullptr) << logText();
            EXPECT_EQ(back->width(), 12u);
            EXPECT_EQ(back->height(), 16u);
            // The bytes of one slice, 12 * 16 * 3 = 576 for RGB. For a volume only the first slice
            // is compared, and the file read back may hold more than that.
            const size_t slice = size_t(12) * 16 * size_t(c.layout.components);
            if (std::string(w.file) != "out.jpg")
            {
                ASSERT_GE(back->dataSize(), slice);
                // The pixels of the picture that was saved are the reference, so the reader has to
                // return the same component order as well as the same values.
                EXPECT_EQ(std::memcmp(back->levelData(0, 0), picture->levelData(0, 0), slice), 0);
            }
        }
    }
}

// What the driver refuses, and a cube map whose faces it would refuse, fails
// the upload with a line naming the texture, the level and the cause: never
// a texture that silently samples as black.
TEST_F(mivoImageOperationsTest, EveryUploadTheDriverRefusesNamesTheTextureTheLevelAndTheError)
{
    GLint largest = 0;
    GLint largestVolume = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &largestVolume);
    // Twice the driver's own limit is out of range on whichever machine runs the test. The other
    // dimensions are kept at 1 or 4 texels so that the pictures stay small in memory.
    const uint32_t wide = uint32_t(largest) * 2;
    const uint32_t deep = uint32_t(largestVolume) * 2;
    const std::string tooWide = std::to_string(wide);
    const struct
    {
        const char* name;
        int32_t kind;
        int32_t format;
        int32_t components;
        uint32_t width, height, depth;
        int32_t faces;
        // The full text expected in the log. It is put together at run time because the sizes
        // depend on the driver's limits.
        std::string line;
    } cases[] = {
        {"flat bytes", eMivoTexture2D, UNCOMPRESSED_BYTES, 3, wide, 1, 1, 1,
         "ERROR: texture \"flat bytes\" refused by the driver: level 0 (" + tooWide +
             " x 1 texels, UNCOMPRESSED_BYTES): GL_INVALID_VALUE"},
        {"flat blocks", eMivoTexture2D, COMPRESSED_DXT1, 3, wide, 4, 1, 1,
         "ERROR: texture \"flat blocks\" refused by the driver: level 0 (" + tooWide +
             " x 4 texels, COMPRESSED_DXT1): GL_INVALID_VALUE"},
        {"volume", eMivoTexture3D, UNCOMPRESSED_BYTES, 3, 1, 1, deep, 1,
         "ERROR: texture \"volume\" refused by the driver: level 0 (1 x 1 x " + std::to_string(deep) +
             " texels, UNCOMPRESSED_BYTES): GL_INVALID_VALUE"},
        {"cube of 6 x 10 faces", eMivoTextureCubeMap, COMPRESSED_DXT5, 4, 6, 10, 1, 6,
         "ERROR: texture \"cube of 6 x 10 faces\" cannot be a cube map: its faces are 6 x 10 texels, and a cube "
         "map's are square"},
        {"cube of one face", eMivoTextureCubeMap, UNCOMPRESSED_BYTES, 3, 8, 8, 1, 1,
         "ERROR: texture \"cube of one face\" cannot be a cube map: it has 1 face, a cube map six"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Made directly with its format and face count, bypassing the readers, so that it can have
        // faces that are not square or a cube map with a single face.
        ImagePtr image(new mivoImage(c.name, c.width, c.height, c.depth, c.components, c.format, false, c.faces));
        std::unique_ptr<mivoOpenGLTexture> texture;
        if (c.kind == eMivoTexture3D)
            texture = std::make_unique<mivoOpenGL3DTexture>(renderer().maxAnisotropy());
        else if (c.kind == eMivoTextureCubeMap)
            texture = std::make_unique<mivoOpenGLCubeMapTexture>(renderer().maxAnisotropy());
        else
            texture = std::make_unique<mivoOpenGL2DTexture>(renderer().maxAnisotropy());
        clearLog();
        mivoStatus status;
        texture->createFromImage(status, image.get());
        EXPECT_TRUE(status.failed());
        // Compares the complete list of lines, so a second message fails the test just as a
        // missing one does.
        EXPECT_EQ(logLinesWithoutLocalReads(), std::vector<std::string>{c.line});
        // glGetError clears the error it returns, so finding none here means that the upload code
        // has already fetched it for its message.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "the error was taken with the refusal";

        // Through a holder the picture is not pooled: the holder shows its
        // kind's placeholder, and the picture keeps its pixels.
        mivoTextureHolder holder;
        holder.setImage(status, image.get(), c.kind, eMivoSourceImage);
        EXPECT_EQ(holder.textureName(), mivoTextureHolder::placeholderName(c.kind));
        EXPECT_EQ(renderer().texturePool()->imageTextures().count(c.name), 0u);
        EXPECT_FALSE(image->pixelsReleased());
    }
}

// The driver refuses a generated chain whose base level holds no picture,
// and a decoded strip read past the end of a bound pixel buffer: each is
// named with the texture and the error, and the texture is not made.
TEST_F(mivoImageOperationsTest, EveryChainAndDecodedStripTheDriverRefusesNamesTheTextureAndTheError)
{
    // Points the texture's base level at level 1, which has no picture, so generating a chain from
    // it is an invalid operation. The texture is bound first because glTexParameteri acts on
    // whatever is bound.
    const auto moveBaseLevel = [](const mivoOpenGLTexture& texture)
    {
        texture.bind();
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 1);
    };
    const struct
    {
        const char* name;
        // Makes the texture and asks for what the driver refuses.
        std::function<void(mivoOpenGL2DTexture&, mivoStatus&)> ask;
        std::string line;
    } cases[] = {
        {"a render target's chain",
         [&](mivoOpenGL2DTexture& texture, mivoStatus& status)
         {
             // Storage comes first so that only the base level is at fault. The sides of 8, 4, 2
             // and 1 are the 4 levels named in the message.
             texture.createStorage(status, 8, 8, 1, UNCOMPRESSED_BYTES, 4);
             mivoSamplerState mipmapped;
             mipmapped.minFilter = mivoSamplerState::kLinearMipmapLinear;
             texture.applySamplerState(mipmapped);
             moveBaseLevel(texture);
             texture.generateMipmaps(status);
         },
         "ERROR: a texture of no name refused by the driver: its chain of 4 mip levels: GL_INVALID_OPERATION"},
        {"the chain of decoded blocks",
         [&](mivoOpenGL2DTexture& texture, mivoStatus& status)
         {
             ImagePtr image(new mivoImage("blocks", 8, 8, 1, 4, COMPRESSED_DXT5, false, 1));
             // Moved before the picture is loaded, so the chain generated during the upload is
             // what meets the empty level 1.
             moveBaseLevel(texture);
             texture.createFromImage(status, image.get());
         },
         "ERROR: texture \"blocks\" refused by the driver: its chain of 4 mip levels: GL_INVALID_OPERATION"},
        {"a decoded strip",
         [&](mivoOpenGL2DTexture& texture, mivoStatus& status)
         {
             // Enough for the level's storage, which is read from offset 0;
             // a strip's address, taken as an offset, passes its end.
             ImagePtr image(new mivoImage("strips", 8, 8, 1, 4, COMPRESSED_DXT5, false, 1));
             GLuint buffer = 0;
             mivoGL::glGenBuffersARB(1, &buffer);
             // While a buffer is bound here OpenGL takes the pointers given to its upload calls as
             // offsets into that buffer. Its 8 * 8 * 4 = 256 bytes match an RGBA level of this
             // size, which leaves a real address far outside.
             mivoGL::glBindBufferARB(GL_PIXEL_UNPACK_BUFFER_ARB, buffer);
             mivoGL::glBufferDataARB(GL_PIXEL_UNPACK_BUFFER_ARB, 8 * 8 * 4, nullptr, GL_STATIC_DRAW_ARB);
             texture.createFromImage(status, image.get());
             // Unbound before anything else is uploaded, as later pointers would otherwise be
             // taken as offsets too.
             mivoGL::glBindBufferARB(GL_PIXEL_UNPACK_BUFFER_ARB, 0);
             mivoGL::glDeleteBuffersARB(1, &buffer);
         },
         "ERROR: texture \"strips\" refused by the driver: level 0 (8 x 8 texels, COMPRESSED_DXT5): "
         "GL_INVALID_OPERATION"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new texture for each case, so the moved base level does not carry over to the next
        // one.
        mivoOpenGL2DTexture texture(renderer().maxAnisotropy(), true);
        clearLog();
        mivoStatus status;
        c.ask(texture, status);
        EXPECT_TRUE(status.failed());
        EXPECT_EQ(logLinesWithoutLocalReads(), std::vector<std::string>{c.line});
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "the error was taken with the refusal";
    }
}

TEST_F(mivoImageOperationsTest, StorageTheDriverRefusesNamesTheTargetAndTheError)
{
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    const int32_t wide = largest * 2;
    // The tail shared by both messages below. They differ only in what they call the texture: it
    // has no name when bare, and takes the holder's name when made through one.
    const std::string size = std::to_string(wide) + " x 4 texels, UNCOMPRESSED_BYTES";

    clearLog();
    mivoOpenGL2DTexture bare(renderer().maxAnisotropy());
    mivoStatus status;
    bare.createStorage(status, wide, 4, 1, UNCOMPRESSED_BYTES, 4);
    EXPECT_TRUE(status.failed());
    EXPECT_EQ(logLinesWithoutLocalReads(),
              std::vector<std::string>{"ERROR: a texture of no name refused by the driver: its storage (" + size +
                                       "): GL_INVALID_VALUE"});

    // A render target is named by its holder; none is held, and a target of
    // a size the driver takes is made afterwards.
    clearLog();
    mivoTextureHolder glow;
    glow.createRenderTarget(status, wide, 4, UNCOMPRESSED_BYTES, 4, "glow", false);
    // A refusal leaves the holder empty, and the same holder is then asked again with 8 x 4 texels
    // to show that the failure does not stick to it.
    EXPECT_EQ(glow.texture(), nullptr);
    EXPECT_EQ(logLinesWithoutLocalReads(),
              std::vector<std::string>{"ERROR: texture \"glow\" refused by the driver: its storage (" + size +
                                       "): GL_INVALID_VALUE"});
    clearLog();
    glow.createRenderTarget(status, 8, 4, UNCOMPRESSED_BYTES, 4, "glow", false);
    // Fatal, because the next line reads the texture's name.
    ASSERT_NE(glow.texture(), nullptr);
    EXPECT_EQ(glow.texture()->name(), "") << "a pooled target serves holders of any name";
    // An empty list: the target that succeeds must log nothing, not even a leftover of the refusal
    // before it.
    EXPECT_EQ(logLinesWithoutLocalReads(), std::vector<std::string>{});
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
} // namespace
