#include "core/mivoDigest.h"
#include "graph/mivoNodeContainer.h"
#include "media/mivoBMPImage.h"
#include "media/mivoImage.h"
#include "media/mivoImageLoaders.h"
#include "media/mivoImageManager.h"
#include "media/mivoPNGImage.h"
#include "nodes/geometry/mivoTextSurfaceNode.h"
#include "nodes/post/mivoDepthOfFieldNode.h"
#include "nodes/textures/mivo2DFileTextureNode.h"
#include "nodes/textures/mivoCubeMapCrossTextureNode.h"
#include "nodes/textures/mivoCubeMapFileTextureNode.h"
#include "nodes/textures/mivoProceduralMarbleNode.h"
#include "tests/support/mivoGLTestFixture.h"
#include "tests/support/mivoHandMadeDds.h"
#include "tests/support/mivoHandMadeJpeg.h"
#include "tests/support/mivoTestDirectory.h"
#include "tests/support/mivoTestPack.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
const std::string kRefusalDigest = "0123456789abcdef0123456789abcdef";
const std::string kRefusalKey = "mivo/texturesWIN32/" + kRefusalDigest;

// The real readers, in the player's order, for the length of a test, and
// the OpenGL renderer the nodes that show pictures upload to.
class mivoImageRefusalTest : public mivoGLAppTestFixture
{
protected:
    void SetUp() override
    {
        mivoGLAppTestFixture::SetUp();
        mivoImageManager::clearLoaders();
        registerImageLoaders();
    }
    void TearDown() override
    {
        m_scene.clear();
        m_app.pipeline()->imageManager().purgeUnused();
        mivoImageManager::clearLoaders();
        mivoGLAppTestFixture::TearDown();
    }

    // A DDS file of `faces` faces of width x height x depth texels, DXT5 or RGB bytes.
    static std::string dds(uint32_t width, uint32_t height, uint32_t depth, int32_t faces, bool dxt5)
    {
        const uint32_t texelBytes = dxt5 ? 0 : 3;
        const size_t faceBytes = dxt5 ? size_t((width + 3) / 4) * ((height + 3) / 4) * depth * 16
                                      : size_t(width) * height * depth * texelBytes;
        return mivoDdsHeader(width, height, 0, dxt5 ? 0x35545844 : 0, texelBytes * 8, faces == 6 ? 0xFE00 : 0,
                             depth > 1 ? depth : 0) +
               std::string(faceBytes * size_t(faces), '\x5a');
    }

    // A node of the scene, with its string attribute set and its output pulled.
    template <class Node>
    Node* pulled(const std::string& name, const char* attribute, const std::string& value, const char* output)
    {
        auto* node = new Node(name, &m_scene);
        m_scene.add(node);
        mivoStatus status;
        node->findAttribute(attribute).setString(status, value);
        node->findAttribute(attribute).propagateDirty();
        node->findAttribute(output).evaluate(status);
        return node;
    }

    mivoNodeContainer m_scene;

    // A 2 x 2 bitmap of 24 bits, with `bytes` written over it at offset.
    static std::string bitmapWith(size_t offset, const std::string& bytes)
    {
        mivoBMPImage image("tiny.bmp");
        image.allocate(2, 2, 1, 3, UNCOMPRESSED_BYTES_BGRA, false, 1);
        image.saveImage();
        return readFile("tiny.bmp").replace(offset, bytes.size(), bytes);
    }

    static std::string tinyPng()
    {
        mivoPNGImage image("tiny.png");
        image.allocate(2, 2, 1, 3, UNCOMPRESSED_BYTES, false, 1);
        for (size_t i = 0; i < image.dataSize(); ++i)
            image.levelData(0, 0)[i] = uint8_t(i);
        image.saveImage();
        return readFile("tiny.png");
    }

    mivoTestMounts unmountAfter;
};

// A picture that is missing or refused is one line, which names the file as
// the scene names it, the node that asked, the cache file and the cause; a
// reader that knows the file for its own ends the search, so that no other
// reader adds its complaint, and a reader that cannot tell says nothing.
TEST_F(mivoImageRefusalTest, EveryRefusedPictureNamesItselfTheNodeAndTheCause)
{
    const mivoImageRequester requester{"textures/sky.jpg", "skyTexture"};
    const std::string picture = "picture \"textures/sky.jpg\" of node \"skyTexture\" (" + kRefusalKey + ")";
    struct Case
    {
        const char* name;
        std::string bytes; // empty: no file
        std::string line;
    };
    const Case cases[] = {
        // The file system names the path it did not find; the manager says what was asked for.
        {"missing", "", "ERROR: " + picture + " does not exist: neither the pack nor the disk holds it"},
        {"jpeg past the largest side", mivoHandMadeJpeg(65500, 65500, false, 1),
         "WARNING: " + picture + " refused: its 65500 x 65500 texels pass the largest side a texture may have, 16384"},
        {"jpeg scan bomb", mivoHandMadeJpeg(512, 512, true, 3000),
         "ERROR: " + picture +
             " refused: its 21 scans decode its blocks more than 20 times over, more than any "
             "encoder writes"},
        {"dds with a short body", mivoDdsHeader(64, 64, 0, 0, 32) + std::string(1000, 'x'),
         "ERROR: " + picture +
             " refused: its body is shorter than its header claims: 16384 bytes of texels, 1000 in "
             "the file"},
        {"no reader's format", "neither a picture nor a header",
         "ERROR: " + picture + " refused: no reader takes its format (DDS, JPEG, PNG, HDR, TGA, BMP)"},
        // Bitmaps of a kind the reader does not read: 8 bits a pixel, and
        // version 5, which image editors write.
        {"bmp of 8 bits", bitmapWith(28, std::string{8, 0}),
         "ERROR: " + picture + " refused: it is a bitmap of 8 bits a pixel; the BMP reader reads 24 and 32 only"},
        {"bmp of version 5", bitmapWith(14, std::string{124, 0, 0, 0}),
         "ERROR: " + picture +
             " refused: it is a bitmap whose info header is 124 bytes long; the BMP reader reads version 3 (40 "
             "bytes) only"},
        // A run of texels past the last one, one texel of 24 bits repeated three times.
        {"tga whose run passes its last texel",
         std::string{0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 24, 0} + std::string{char(0x82), 1, 2, 3},
         "ERROR: " + picture +
             " refused: mivoTGAImage::loadImage(): internal targa loading error. (a run-length packet passes the "
             "picture's last texel)"},
        // The driver takes no cube map of other faces.
        {"dds cube of 6 x 10 faces", dds(6, 10, 1, 6, true),
         "ERROR: " + picture + " refused: its cube faces are 6 x 10 texels, and a cube map's faces are flat squares"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::remove(kRefusalKey.c_str());
        if (!c.bytes.empty())
            writeFile(kRefusalKey, c.bytes);
        clearLog();
        mivoImageManager manager;
        EXPECT_EQ(manager.getImage(kRefusalDigest, false, requester), nullptr);
        const std::vector<std::string> lines = logLinesWithoutLocalReads();
        std::vector<std::string> expected{c.line};
        if (c.bytes.empty())
            expected.insert(expected.begin(), "ERROR: file not found: ./" + kRefusalKey);
        EXPECT_EQ(lines, expected);
        EXPECT_EQ(manager.cachedCount(), 0u);
    }
}

// The nodes that show or read a picture refuse what they cannot take with
// the text they have always logged, and add the picture, the node and what
// was wrong; the picture is then not shown, and nothing else is said.
TEST_F(mivoImageRefusalTest, EveryPictureANodeRefusesNamesItselfTheNodeAndTheCause)
{
    struct Case
    {
        const char* name;
        const char* file; // as the scene names it
        const char* node; // that asks for it
        std::string bytes;
        std::function<void(const std::string& file)> ask;
        // The errors logged, `%` standing for the picture as the refusal names it.
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"a cross whose squares are not square",
         "textures/wide.png",
         "skyCross",
         std::string(),
         [this](const std::string& file) { pulled<mivoCubeMapCrossTextureNode>("skyCross", "fn", file, "os"); },
         {"ERROR: wrong dimmensions: % is 18 x 16 texels; a cross is a flat picture of four squares high and three "
          "wide",
          "ERROR: this image is not a cubeMap: % has 1 face, a cube map six"}},
        {"a cube map turned into a cross",
         "textures/cube.dds",
         "skyCross",
         dds(4, 4, 1, 6, false),
         [this](const std::string& file)
         {
             const std::string key = md5DigestOfString(file).toHexString();
             mivoImageManager& images = m_app.pipeline()->imageManager();
             mivoImage* image = images.getImage(key, false, {file, "skyCross"});
             ASSERT_NE(image, nullptr);
             EXPECT_TRUE(image->crossToCubeMap(describeImageRequest(image->name(), {file, "skyCross"})).failed());
             images.releaseImage(key);
         },
         {"ERROR: wrong number of image faces: % has 6 faces, a cross one"}},
        {"a flat picture as a cube map",
         "textures/flat.dds",
         "skyBox",
         dds(4, 4, 1, 1, false),
         [this](const std::string& file) { pulled<mivoCubeMapFileTextureNode>("skyBox", "fn", file, "os"); },
         {"ERROR: this image is not a cubeMap: % has 1 face, a cube map six"}},
        {"a cube map as a flat picture",
         "textures/cube.dds",
         "sign",
         dds(4, 4, 1, 6, false),
         [this](const std::string& file) { pulled<mivo2DFileTextureNode>("sign", "fn", file, "os"); },
         {"ERROR: this image should not be a cubeMap: % has six faces, and its node shows a flat picture"}},
        {"a block-compressed kernel",
         "kernels/disc.dds",
         "dof",
         dds(19, 19, 1, 1, true),
         [this](const std::string& file) { pulled<mivoDepthOfFieldNode>("dof", "kfn", file, "ki"); },
         {"ERROR: wrong image format for kernel image: % has 4 components of COMPRESSED_DXT5; a kernel has 3 "
          "components of bytes"}},
        {"a block-compressed noise volume",
         "mivoNoiseVolume.dds",
         "marble",
         dds(8, 8, 8, 1, true),
         [this](const std::string&) { m_scene.add(new mivoProceduralMarbleNode("marble", &m_scene)); },
         {"ERROR: cannot create compressed 3D texture for %: COMPRESSED_DXT5"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string key = md5DigestOfString(c.file).toHexString();
        const std::string path = mivoImageManager::cacheKey(key);
        std::remove(path.c_str());
        if (c.bytes.empty())
        {
            std::filesystem::create_directories("mivo/texturesWIN32");
            mivoPNGImage wide(path);
            wide.allocate(18, 16, 1, 3, UNCOMPRESSED_BYTES, false, 1);
            wide.saveImage();
        }
        else
            writeFile(path, c.bytes);
        clearLog();
        c.ask(c.file);
        // What the log says of the picture (the nodes' shaders are not this test's).
        std::vector<std::string> errors;
        for (const std::string& line : logLinesWithoutLocalReads())
            if (line.find(path) != std::string::npos)
                errors.push_back(line);
        std::vector<std::string> expected;
        for (std::string line : c.lines)
            expected.push_back(line.replace(line.find('%'), 1, describeImageRequest(path, {c.file, c.node})));
        EXPECT_EQ(errors, expected);
        m_scene.clear();
        m_app.pipeline()->imageManager().purgeUnused();
    }
}

// A text description or a font description that is not there is named with
// the node that reads it.
TEST_F(mivoImageRefusalTest, AMissingTextDescriptionNamesTheNode)
{
    clearLog();
    auto* text = new mivoTextSurfaceNode("title", &m_scene);
    m_scene.add(text);
    mivoStatus status;
    for (const auto& [attribute, file] : {std::pair{"td", "texts/gone.xml"}, std::pair{"fd", "texts/gone.fdes"}})
    {
        text->findAttribute(attribute).setString(status, file);
        text->findAttribute(attribute).propagateDirty();
    }
    int32_t loaded = 0;
    text->findAttribute("ptds").getInt(status, loaded);
    EXPECT_EQ(logCount("ERROR: text description "), 1) << logText();
    EXPECT_EQ(logCount("texts/gone.xml of node title does not exist"), 1) << logText();
    EXPECT_EQ(logCount("ERROR: font description "), 1) << logText();
    EXPECT_EQ(logCount("texts/gone.fdes of node title does not exist"), 1) << logText();
}

// A PNG in the pack exists: it is refused because its reader reads the disk
// only, never reported missing. The same file on the disk loads.
TEST_F(mivoImageRefusalTest, APngInThePackIsRefusedForItsReaderNotTakenForMissing)
{
    const std::string png = tinyPng();
    unmountAfter(mountTestPack({{kRefusalKey, png}}));
    clearLog();
    mivoImageManager manager;
    EXPECT_EQ(manager.getImage(kRefusalDigest, true, {"textures/wood.png", "plankGrain"}), nullptr);
    EXPECT_EQ(logLinesWithoutLocalReads(),
              std::vector<std::string>{"ERROR: picture \"textures/wood.png\" of node \"plankGrain\" (" + kRefusalKey +
                                       ") refused: the PNG reader reads files on the disk only, and this "
                                       "one is in the pack"});

    writeFile("mivo/texturesWIN32/fedcba9876543210fedcba9876543210", png);
    mivoImage* image = manager.getImage("fedcba9876543210fedcba9876543210", false, {"textures/wood.png", "plank"});
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->typeName(), "PNG");
    manager.releaseImage("fedcba9876543210fedcba9876543210");
}

// A refusal found by the manager goes once per request, not once per reader,
// and a requester without names is named by its cache file.
TEST_F(mivoImageRefusalTest, AnUnnamedRequestIsNamedByItsCacheFile)
{
    mivoImageManager manager;
    clearLog();
    EXPECT_EQ(manager.getImage(kRefusalDigest, false), nullptr);
    EXPECT_EQ(logLinesWithoutLocalReads(),
              (std::vector<std::string>{"ERROR: file not found: ./" + kRefusalKey,
                                        "ERROR: picture \"" + kRefusalKey +
                                            "\" does not exist: neither the pack nor the disk holds it"}));
    EXPECT_EQ(logCount("image does not exist"), 0);
}
} // namespace
