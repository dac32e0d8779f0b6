/*
 * Runs the noise volume tool twice and holds the two results against each other and against the
 * committed volume, then loads the committed one and measures its texels. The measurements cover
 * each channel's range and mean, the steps across the edges where the volume repeats, and how
 * often two channels agree.
 */
#include "core/mivoDigest.h"
#include "media/mivoImage.h"
#include "media/mivoImageLoaders.h"
#include "media/mivoImageManager.h"
#include "tests/support/mivoProductionData.h"
#include "tests/support/mivoTestDirectory.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace
{
using MivonoisevolumeTest = mivoTestFixture;

const std::string kVolumeName = md5DigestOfString("mivoNoiseVolume.dds").toHexString();

TEST_F(MivonoisevolumeTest, WritesTheCommittedVolumeUnderItsDigestName)
{
    // The literal pins the name, so a change of the digest or of the string it is taken from fails
    // here, before the tool runs.
    ASSERT_EQ(kVolumeName, "0d2636fe1f6457c91d9ef5386eb7bfa1");
    for (const char* folder : {"first", "second"})
    {
        // Each run gets a folder of its own, so the second cannot pass on a file the first left
        // behind.
        const std::string command = std::string(MIVO_NOISE_VOLUME_TOOL) + " " + folder + " > tool-output.txt 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << readFile("tool-output.txt");
    }
    const std::string written = readFile("first/texturesWIN32/" + kVolumeName);
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written, readFile("second/texturesWIN32/" + kVolumeName)) << "every run writes the same bytes";
    EXPECT_EQ(written, readFile(mivoProductionData::dataFolder() + "/mivo/texturesWIN32/" + kVolumeName))
        << "data/mivo/texturesWIN32 holds what the tool writes";
}

TEST_F(MivonoisevolumeTest, TheCommittedVolumeIsNoiseThatRepeatsWithoutSeams)
{
    mivoProductionData::installCacheFolders();
    registerImageLoaders();
    mivoImageManager images;
    mivoImage* volume = images.getImage(kVolumeName, true);
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->width(), 32u);
    EXPECT_EQ(volume->height(), 32u);
    EXPECT_EQ(volume->depth(), 32u);
    EXPECT_EQ(volume->componentCount(), 3);
    EXPECT_EQ(volume->format(), UNCOMPRESSED_BYTES);
    EXPECT_EQ(volume->levelCount(), 1) << "the engine builds the mip levels";

    const uint8_t* texels = volume->levelData(0, 0);
    // x runs fastest, then y, then z, with three bytes to a texel: (1, 2, 3) in channel 0 is at 3
    // * ((3 * 32 + 2) * 32 + 1) = 9411.
    const auto at = [texels](int x, int y, int z, int channel)
    { return static_cast<int>(texels[3 * ((z * 32 + y) * 32 + x) + channel]); };
    for (int channel = 0; channel < 3; ++channel)
    {
        SCOPED_TRACE(channel);
        long sum = 0;
        int low = 255;
        int high = 0;
        // Steps between neighbours inside the volume, and across each edge
        // where the repeating texture meets its next copy.
        long inside = 0;
        long across[3] = {};
        for (int a = 0; a < 32; ++a)
            for (int b = 0; b < 32; ++b)
            {
                // The two middle planes along x give 32 * 32 = 1024 differences, as many as each
                // edge sum below, so the sums can be compared without dividing.
                inside += std::abs(at(15, a, b, channel) - at(16, a, b, channel));
                across[0] += std::abs(at(31, a, b, channel) - at(0, a, b, channel));
                across[1] += std::abs(at(a, 31, b, channel) - at(a, 0, b, channel));
                across[2] += std::abs(at(a, b, 31, channel) - at(a, b, 0, channel));
                for (int c = 0; c < 32; ++c)
                {
                    const int value = at(a, b, c, channel);
                    sum += value;
                    low = std::min(low, value);
                    high = std::max(high, value);
                }
            }
        EXPECT_LT(low, 40);
        EXPECT_GT(high, 215);
        EXPECT_NEAR(static_cast<double>(sum) / (32 * 32 * 32), 127.0, 12.0);
        // An edge may be up to twice as rough as the middle: with an average inside step of 10,
        // inside is 10240 and each edge must stay below 20480.
        for (long edge : across)
            EXPECT_LT(edge, 2 * inside) << "no seam where the volume repeats";
    }
    // The channels are unrelated noises.
    long same = 0;
    for (int i = 0; i < 32 * 32 * 32; ++i)
        same += texels[3 * i] == texels[3 * i + 1];
    // Two identical channels would agree in all 32768 texels; the limit is 3276, which leaves room
    // for values that meet by chance.
    EXPECT_LT(same, 32 * 32 * 32 / 10);
    images.releaseImage(kVolumeName);
    mivoImageManager::clearLoaders();
}
} // namespace
