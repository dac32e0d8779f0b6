/*
 * Reads a rendered frame back and either saves it as the golden PNG or compares it with the one on
 * disk. The environment decides which, before the golden is opened. In a comparison, a missing
 * golden, a wrong size and differing pixels each fill in the problem text and share one ending,
 * which saves the frame for inspection and builds the failure message. Frames hold four bytes per
 * pixel, while the saved files hold three.
 */
#include "tests/support/mivoGoldenFrame.h"

#include "media/mivoPNGImage.h"
#include "render/mivoRenderer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

namespace mivoGoldenFrame
{
namespace
{
std::string goldenPath(const std::string& name)
{
    return std::string(MIVO_GOLDEN_DIR) + "/" + name + ".png";
}

// Writes RGBA bytes, bottom row first, as an RGB PNG; false when it failed.
bool writePNG(const std::string& path, int32_t width, int32_t height, const std::vector<uint8_t>& rgba)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // With the old file gone, the existence check at the end tells whether this save worked; a
    // leftover would pass for a success.
    std::filesystem::remove(path);
    mivoPNGImage image(path);
    image.allocate(static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1, 3, UNCOMPRESSED_BYTES, false, 1);
    uint8_t* rgb = image.levelData(0, 0);
    // Alpha is dropped by copying three of every four bytes: pixel 2 is read from bytes 8 to 10
    // and lands in bytes 6 to 8.
    for (size_t i = 0; i < static_cast<size_t>(width) * static_cast<size_t>(height); ++i)
        std::memcpy(rgb + 3 * i, rgba.data() + 4 * i, 3);
    image.saveImage();
    return std::filesystem::exists(path);
}

bool updating()
{
    const char* update = std::getenv("MIVO_UPDATE_GOLDENS");
    return update && std::strcmp(update, "1") == 0;
}
} // namespace

Frame readBack(mivoRenderer& renderer, int32_t width, int32_t height)
{
    Frame frame{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * static_cast<size_t>(height) * 4)};
    mivoStatus status;
    renderer.readPixels(status, 0, 0, width, height, frame.rgba.data(), frame.rgba.size(), false);
    // A failed read marks the test as failed but does not stop it, and the frame is still
    // returned.
    EXPECT_TRUE(status.ok()) << "reading the frame back";
    return frame;
}

::testing::AssertionResult matches(const Frame& frame, const std::string& name, int32_t tolerance)
{
    const std::string golden = goldenPath(name);
    // Checking this first lets a golden be created that does not exist yet.
    if (updating())
    {
        if (!writePNG(golden, frame.width, frame.height, frame.rgba))
            return ::testing::AssertionFailure() << "could not write the golden " << golden;
        return ::testing::AssertionSuccess() << "rewrote " << golden;
    }

    auto expected = std::make_unique<mivoPNGImage>(golden);
    const bool loaded = std::filesystem::exists(golden) && expected->loadImage() != nullptr;
    std::string problem;
    int32_t outside = 0;
    int32_t largest = 0;
    // Alpha stays 0 throughout, which does not show because writePNG leaves it out.
    std::vector<uint8_t> difference(frame.rgba.size(), 0);
    if (!loaded)
        problem = "no golden " + golden;
    else if (static_cast<int32_t>(expected->width()) != frame.width ||
             static_cast<int32_t>(expected->height()) != frame.height || expected->componentCount() < 3)
        problem = "the golden " + golden + " is " + std::to_string(expected->width()) + " x " +
                  std::to_string(expected->height()) + ", the frame " + std::to_string(frame.width) + " x " +
                  std::to_string(frame.height);
    else
    {
        const uint8_t* want = expected->levelData(0, 0);
        // The golden may have more than three components, so its pixels are stepped by its own
        // count and only the first three are compared.
        const int32_t stride = expected->componentCount();
        for (size_t i = 0; i < static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height); ++i)
        {
            int32_t worst = 0;
            for (int c = 0; c < 3; ++c)
            {
                const int32_t delta = std::abs(int32_t(frame.rgba[4 * i + c]) - int32_t(want[stride * i + c]));
                worst = std::max(worst, delta);
                // A difference of 8 shows as 64; from 32 upwards it is capped at 255, since 32 * 8
                // no longer fits a byte.
                difference[4 * i + c] = static_cast<uint8_t>(std::min(255, delta * 8));
            }
            largest = std::max(largest, worst);
            // The worst channel decides, so a pixel counts once however many channels are off. At
            // the default tolerance of 8, a difference of 8 passes and 9 fails.
            if (worst > tolerance)
            {
                ++outside;
                difference[4 * i] = 255;
                difference[4 * i + 1] = 0;
                difference[4 * i + 2] = 0;
            }
        }
        if (outside == 0)
            return ::testing::AssertionSuccess();
        problem = std::to_string(outside) + " pixels differ from " + golden + " by more than " +
                  std::to_string(tolerance) + " (at most " + std::to_string(largest) + ")";
    }

    const std::string folder = std::string(MIVO_GOLDEN_FAILURE_DIR);
    const std::string actual = folder + "/" + name + ".actual.png";
    writePNG(actual, frame.width, frame.height, frame.rgba);
    std::string message = problem + "; the frame is " + actual;
    // For a missing golden or a size mismatch no pixels were compared and outside is still 0, so
    // there is no difference picture to save.
    if (loaded && outside > 0)
    {
        const std::string picture = folder + "/" + name + ".difference.png";
        writePNG(picture, frame.width, frame.height, difference);
        message += ", the difference " + picture;
    }
    return ::testing::AssertionFailure() << message << " (MIVO_UPDATE_GOLDENS=1 rewrites the golden)";
}
} // namespace mivoGoldenFrame
