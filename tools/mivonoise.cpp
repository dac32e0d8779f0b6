// mivonoise: writes the engine's one-dimensional noise picture, the source of
// the camera shake, into a cache root:
//
//   mivonoise <cache root>      e.g. mivonoise data/mivo
//
// The picture is 256 x 1 texels of three bytes, each channel an independent
// run of gradient noise around the middle value 127, and is stored as a JPEG
// under "texturesWIN32/" and the digest text of "textures/1Dnoise.jpg",
// which is the name the camera asks the image manager for.
#include "core/mivoNoise.h"

#include "core/mivoDigest.h"
#include "core/mivoLog.h"
#include "media/mivoJPEGImage.h"
#include "tools/mivoToolArguments.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

namespace
{
constexpr int kWidth = 256;
// Texels per noise lattice cell: the shake wanders smoothly over a few texels.
constexpr float kTexelsPerCell = 8.0f;
} // namespace

int main(int argc, char** argv)
{
    std::string root;
    mivoToolArguments arguments(
        "mivonoise", "Writes the engine's noise picture, the source of the camera shake, into a cache root.");
    arguments.operand("cache root", "the folder the picture is written under, in texturesWIN32/, e.g. data/mivo",
                      mivoToolArguments::text(root));
    if (const std::optional<int> end = arguments.read(argc, argv))
        return *end;
    // The log stays where the tool was started; the engine's files stay
    // inside the folder it works in.
    mivoLogSetConsoleOpen(true);
    logInfo("writing the noise picture into " + root);
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(root) / "texturesWIN32", error);
    std::filesystem::current_path(root, error);
    if (error)
    {
        std::fprintf(stderr, "mivonoise: cannot enter %s\n", root.c_str());
        return 1;
    }
    const std::string path = "texturesWIN32/" + md5DigestOfString("textures/1Dnoise.jpg").toHexString();

    mivoJPEGImage image(path);
    image.allocate(kWidth, 1, 1, 3, UNCOMPRESSED_BYTES, false, 1);
    uint8_t* texels = image.levelData(0, 0);
    for (int i = 0; i < kWidth; ++i)
    {
        for (int channel = 0; channel < 3; ++channel)
        {
            // Separate rows of the noise field keep the channels unrelated.
            const float noise = perlinNoise3(static_cast<float>(i) / kTexelsPerCell + 0.37f,
                                             11.5f * static_cast<float>(channel) + 0.61f, 0.29f);
            const float value = std::clamp(127.0f + 127.0f * noise, 0.0f, 255.0f);
            texels[3 * i + channel] = static_cast<uint8_t>(std::lround(value));
        }
    }
    // The saver writes the file whole or leaves the earlier one, and logs the
    // file and the cause.
    const mivoLogReports before = mivoLogThreadReports();
    image.saveImage();
    if (mivoLogThreadReports().errors != before.errors)
    {
        std::fprintf(stderr, "mivonoise: could not write %s\n", path.c_str());
        return 1;
    }
    std::printf("%s\n", path.c_str());
    return 0;
}
