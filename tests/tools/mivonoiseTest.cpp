/*
 * Checks the noise tool from both ends. One test runs it in the test's own directory and compares
 * the picture it writes byte for byte with the committed one; the other loads the committed
 * picture through the image manager and measures its shape and values. Both look it up by the same
 * digest name.
 */
#include "core/mivoDigest.h"
#include "media/mivoImage.h"
#include "media/mivoImageLoaders.h"
#include "media/mivoImageManager.h"
#include "tests/support/mivoProductionData.h"
#include "tests/support/mivoTestDirectory.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
using MivonoiseTest = mivoTestFixture;

// The digest is taken of the path string, not of the picture's bytes, so the name stays the same
// when the noise changes.
const std::string kPictureName = md5DigestOfString("textures/1Dnoise.jpg").toHexString();

TEST_F(MivonoiseTest, WritesTheCommittedNoisePictureUnderItsDigestName)
{
    const std::string command = std::string(MIVO_NOISE_TOOL) + " generated > tool-output.txt 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << readFile("tool-output.txt");
    const std::string written = readFile("generated/texturesWIN32/" + kPictureName);
    // Two empty strings would compare equal, so an empty read has to stop the test first.
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written, readFile(mivoProductionData::dataFolder() + "/mivo/texturesWIN32/" + kPictureName))
        << "data/mivo/texturesWIN32 holds what the tool writes";
}

TEST_F(MivonoiseTest, TheCommittedPictureIsAWideRowOfThreeByteTexelsAroundTheMiddle)
{
    mivoProductionData::installCacheFolders();
    registerImageLoaders();
    mivoImageManager images;
    mivoImage* noise = images.getImage(kPictureName, true);
    ASSERT_NE(noise, nullptr);
    EXPECT_EQ(noise->width(), 256u);
    EXPECT_EQ(noise->height(), 1u);
    EXPECT_EQ(noise->componentCount(), 3);
    EXPECT_EQ(noise->format(), UNCOMPRESSED_BYTES);
    int low = 255;
    int high = 0;
    long sum = 0;
    const uint8_t* texels = noise->levelData(0, 0);
    for (int i = 0; i < 3 * 256; ++i)
    {
        low = std::min(low, static_cast<int>(texels[i]));
        high = std::max(high, static_cast<int>(texels[i]));
        sum += texels[i];
    }
    // The two bounds lie 27 either side of 127: 127 - 27 = 100 and 127 + 27 = 154.
    EXPECT_LT(low, 100) << "the shake moves both ways";
    EXPECT_GT(high, 154);
    EXPECT_NEAR(static_cast<double>(sum) / (3 * 256), 127.0, 20.0) << "and stays centred";
    images.releaseImage(kPictureName);
    mivoImageManager::clearLoaders();
}
} // namespace
