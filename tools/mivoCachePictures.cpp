#include "tools/mivoCachePictures.h"

#include "core/mivoDigest.h"
#include "core/mivoLog.h"
#include "core/mivoNoise.h"
#include "media/mivoDDSImage.h"
#include "media/mivoJPEGImage.h"
#include "tools/mivoToolDds.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace fs = std::filesystem;

namespace
{
constexpr int kNoiseWidth = 256;
// Texels per noise lattice cell: the shake wanders smoothly over a few texels.
constexpr float kTexelsPerCell = 8.0f;

constexpr int kKernelSize = 19;
constexpr int kKernelCentre = 9;

bool marked(int i, int j)
{
    const float x = static_cast<float>(i - kKernelCentre);
    const float y = static_cast<float>(j - kKernelCentre);
    const float radius = std::sqrt(x * x + y * y);
    if (std::fabs(radius - 8.0f) < 0.5f)
        return true;
    return std::abs(i - kKernelCentre) == 4 && std::abs(j - kKernelCentre) == 4;
}
} // namespace

bool mivoMakeCachePictureFolder(const fs::path& cacheRoot)
{
    std::error_code error;
    fs::create_directories(cacheRoot / "texturesWIN32", error);
    if (error)
        logError("cannot create " + (cacheRoot / "texturesWIN32").string() + ": " + error.message());
    return !error;
}

fs::path mivoCachePicturePath(const std::string& name)
{
    return fs::path("texturesWIN32") / md5DigestOfString(name).toHexString();
}

fs::path mivoWriteNoisePicture(const fs::path& cacheRoot)
{
    if (!mivoMakeCachePictureFolder(cacheRoot))
        return fs::path();
    // The image saver writes through the engine's file system, which reaches
    // no further than the working folder: the picture is saved from the root.
    std::error_code error;
    const fs::path previous = fs::current_path(error);
    if (!error)
        fs::current_path(cacheRoot, error);
    if (error)
    {
        logError("cannot enter " + cacheRoot.string() + ": " + error.message());
        return fs::path();
    }
    const fs::path path = mivoCachePicturePath("textures/1Dnoise.jpg");
    mivoJPEGImage image(path.string());
    image.allocate(kNoiseWidth, 1, 1, 3, UNCOMPRESSED_BYTES, false, 1);
    uint8_t* texels = image.levelData(0, 0);
    for (int i = 0; i < kNoiseWidth; ++i)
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
    const bool saved = mivoLogThreadReports().errors == before.errors;
    fs::current_path(previous, error);
    if (error)
    {
        logError("cannot go back to " + previous.string() + ": " + error.message());
        return fs::path();
    }
    return saved ? path : fs::path();
}

fs::path mivoWriteDofKernel(const fs::path& cacheRoot)
{
    if (!mivoMakeCachePictureFolder(cacheRoot))
        return fs::path();
    const fs::path path = mivoCachePicturePath("textures/dofKernel.dds");
    mivoDDSImage kernel((cacheRoot / path).string());
    kernel.allocate(kKernelSize, kKernelSize, 1, 3, UNCOMPRESSED_BYTES, false, 1);
    uint8_t* texel = kernel.levelData(0, 0);
    // Rows of the image are the node's first index.
    for (int i = 0; i < kKernelSize; ++i)
        for (int j = 0; j < kKernelSize; ++j)
        {
            const uint8_t value = marked(i, j) ? 255 : 0;
            for (int channel = 0; channel < 3; ++channel)
                *texel++ = value;
        }
    return mivoToolDds::writeFile((cacheRoot / path).string(), kernel.fileBytes()) ? path : fs::path();
}
