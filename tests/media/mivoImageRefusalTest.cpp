#include "media/mivoBMPImage.h"
#include "media/mivoImage.h"
#include "media/mivoImageLoaders.h"
#include "media/mivoImageManager.h"
#include "media/mivoPNGImage.h"
#include "tests/support/mivoHandMadeDds.h"
#include "tests/support/mivoHandMadeJpeg.h"
#include "tests/support/mivoTestDirectory.h"
#include "tests/support/mivoTestPack.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
const std::string kRefusalDigest = "0123456789abcdef0123456789abcdef";
const std::string kRefusalKey = "mivo/texturesWIN32/" + kRefusalDigest;

// The real readers, in the player's order, for the length of a test.
class mivoImageRefusalTest : public mivoTestFixture
{
protected:
    void SetUp() override
    {
        mivoImageManager::clearLoaders();
        registerImageLoaders();
    }
    void TearDown() override { mivoImageManager::clearLoaders(); }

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
