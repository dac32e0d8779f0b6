// mivodofkernel: writes the depth of field's kernel image into a cache root:
//
//   mivodofkernel <cache root>      e.g. mivodofkernel data/mivo
//
// The kernel is 19 x 19 texels of three bytes. The texels whose first byte
// is not zero are the offsets the depth-of-field node may sample: here a
// ring of points on the circle of radius 8 texels around the centre, and the
// four points half way in on the diagonals, so that the nine samples the node
// picks lie on a disc and the blur looks round. It is stored as a DDS file
// under "texturesWIN32/" and the digest text of the name scenes give in the
// node's "kfn", "textures/dofKernel.dds".
#include "core/mivoDigest.h"
#include "core/mivoLog.h"
#include "media/mivoDDSImage.h"
#include "tools/mivoToolArguments.h"
#include "tools/mivoToolDds.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

namespace
{
constexpr int kSize = 19;
constexpr int kCentre = 9;

bool marked(int i, int j)
{
    const float x = static_cast<float>(i - kCentre);
    const float y = static_cast<float>(j - kCentre);
    const float radius = std::sqrt(x * x + y * y);
    if (std::fabs(radius - 8.0f) < 0.5f)
        return true;
    return std::abs(i - kCentre) == 4 && std::abs(j - kCentre) == 4;
}
} // namespace

int main(int argc, char** argv)
{
    std::string root;
    mivoToolArguments arguments("mivodofkernel",
                                "Writes the depth of field's kernel image, 19 x 19 texels, into a cache root.");
    arguments.operand("cache root", "the folder the image is written under, in texturesWIN32/, e.g. data/mivo",
                      mivoToolArguments::text(root));
    if (const std::optional<int> end = arguments.read(argc, argv))
        return *end;
    mivoLogSetConsoleOpen(true);
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(root) / "texturesWIN32", error);
    std::filesystem::current_path(root, error);
    if (error)
    {
        std::fprintf(stderr, "mivodofkernel: cannot enter %s\n", root.c_str());
        return 1;
    }
    const std::string path = "texturesWIN32/" + md5DigestOfString("textures/dofKernel.dds").toHexString();

    mivoDDSImage kernel(path);
    kernel.allocate(kSize, kSize, 1, 3, UNCOMPRESSED_BYTES, false, 1);
    uint8_t* texel = kernel.levelData(0, 0);
    // Rows of the image are the node's first index.
    for (int i = 0; i < kSize; ++i)
        for (int j = 0; j < kSize; ++j)
        {
            const uint8_t value = marked(i, j) ? 255 : 0;
            for (int channel = 0; channel < 3; ++channel)
                *texel++ = value;
        }
    std::string cause;
    if (!mivoToolDds::writeFile(path, kernel.fileBytes(), cause))
    {
        std::fprintf(stderr, "mivodofkernel: could not write %s: %s\n", path.c_str(), cause.c_str());
        return 1;
    }
    std::printf("%s\n", path.c_str());
    return 0;
}
