/*
 * Builds two noise volumes of three bytes a texel and saves each as a DDS file under a cache root.
 * Both writers keep one order: make the folder, size the image, fill its first level, then hand it
 * to saveVolume; an empty path from either one means that the folder or the file failed. The
 * marble volume is computed here, texel by texel, as octaves of a gradient noise whose lattice
 * wraps. The fur volume's bytes come ready made from the fur node and are copied in.
 */
#include "tools/mivoNoiseVolume.h"

#include "core/mivoDigest.h"
#include "core/mivoNoise.h"
#include "media/mivoDDSImage.h"
#include "nodes/materials/mivoFurShaderNode.h"
#include "tools/mivoCachePictures.h"
#include "tools/mivoToolDds.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
constexpr int kSize = 32;

// The slope and the curvature are 0 at t = 0 and t = 1, so neighbouring cells meet without a
// crease. The middle stays put: 0.125 * (0.5 * (3 - 15) + 10) = 0.5.
float fade(float t)
{
    return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f);
}

float lerp(float a, float b, float t)
{
    return a + (b - a) * t;
}

// Gradient noise over a lattice that wraps every `period` cells (at most
// 256); `seed` (0 to 255) picks another set of lattice gradients.
float periodicNoise(float x, float y, float z, int period, int seed)
{
    const uint8_t* p = noisePermutation();
    const int cx = static_cast<int>(std::floor(x));
    const int cy = static_cast<int>(std::floor(y));
    const int cz = static_cast<int>(std::floor(z));
    const float fx = x - static_cast<float>(cx);
    const float fy = y - static_cast<float>(cy);
    const float fz = z - static_cast<float>(cz);
    // The remainder of a negative cell is negative, hence the second step: with a period of 4,
    // cell -1 gives -1 + 4 = 3. Cell 4 gives 0, so the last cell shares its far gradients with the
    // first one's near gradients.
    const auto wrap = [period](int cell) { return ((cell % period) + period) % period; };
    const auto corner = [&](int i, int j, int k)
    {
        // Each lookup adds up to 255 to a byte, so the index can reach 510: the permutation table
        // must run on past 256 entries.
        const int h = p[p[p[wrap(cx + i) + seed] + wrap(cy + j)] + wrap(cz + k)] & 15;
        return noiseGradient(h, fx - static_cast<float>(i), fy - static_cast<float>(j), fz - static_cast<float>(k));
    };
    const float u = fade(fx);
    const float v = fade(fy);
    const float w = fade(fz);
    const float x00 = lerp(corner(0, 0, 0), corner(1, 0, 0), u);
    const float x10 = lerp(corner(0, 1, 0), corner(1, 1, 0), u);
    const float x01 = lerp(corner(0, 0, 1), corner(1, 0, 1), u);
    const float x11 = lerp(corner(0, 1, 1), corner(1, 1, 1), u);
    return lerp(lerp(x00, x10, v), lerp(x01, x11, v), w);
}

// Three octaves, from 4 lattice cells across the volume to 16.
float octaves(int x, int y, int z, int channel)
{
    float sum = 0.0f;
    float amplitude = 1.0f;
    for (int cells = 4; cells <= 16; cells *= 2)
    {
        // Lattice cells per texel. 32 texels span exactly `cells` cells, which is also the period
        // passed below, and this makes the volume repeat without a seam.
        const float scale = static_cast<float>(cells) / static_cast<float>(kSize);
        // Each channel has gradients of its own; the half-cell offset keeps
        // texels off the lattice points, where the noise is 0.
        sum += amplitude * periodicNoise(static_cast<float>(x) * scale + 0.5f, static_cast<float>(y) * scale + 0.5f,
                                         static_cast<float>(z) * scale + 0.5f, cells, 71 * channel);
        // The weights are 1, 0.5 and 0.25: the finer the lattice, the less it adds.
        amplitude *= 0.5f;
    }
    return sum;
}

// Saves the volume whole under the root, or leaves the earlier file, the
// file and the cause logged; gives the path, or empty.
std::filesystem::path saveVolume(const std::filesystem::path& cacheRoot, const std::filesystem::path& path,
                                 mivoDDSImage& volume)
{
    if (mivoToolDds::writeFile((cacheRoot / path).string(), volume.fileBytes()))
        return path;
    return std::filesystem::path();
}
} // namespace

std::filesystem::path writeNoiseVolume(const std::filesystem::path& cacheRoot)
{
    if (!mivoMakeCachePictureFolder(cacheRoot))
        return std::filesystem::path();
    const std::filesystem::path path = mivoCachePicturePath("mivoNoiseVolume.dds");
    mivoDDSImage volume((cacheRoot / path).string());
    volume.allocate(kSize, kSize, kSize, 3, UNCOMPRESSED_BYTES, false, 1);
    uint8_t* texel = volume.levelData(0, 0);
    // The pointer just advances, so the loop order is the layout: channels together, then x, y and
    // z, 32 * 32 * 32 * 3 = 98304 bytes in all.
    for (int z = 0; z < kSize; ++z)
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                for (int channel = 0; channel < 3; ++channel)
                {
                    // Clamped before the cast, since a byte would wrap: a noise of 0.5 gives 207,
                    // while 1 gives 287, stored as 255, and -1 gives -33, stored as 0.
                    const float value = std::clamp(127.0f + 160.0f * octaves(x, y, z, channel), 0.0f, 255.0f);
                    *texel++ = static_cast<uint8_t>(std::lround(value));
                }
    return saveVolume(cacheRoot, path, volume);
}

std::filesystem::path writeFurNoiseVolume(const std::filesystem::path& cacheRoot)
{
    if (!mivoMakeCachePictureFolder(cacheRoot))
        return std::filesystem::path();
    const std::filesystem::path path = std::filesystem::path("texturesWIN32") / mivoFurShaderNode::noiseVolumeKey();
    mivoDDSImage volume((cacheRoot / path).string());
    volume.allocate(mivoFurShaderNode::kNoiseSide, mivoFurShaderNode::kNoiseSide, mivoFurShaderNode::kNoiseSlices, 3,
                    UNCOMPRESSED_BYTES, false, 1);
    const std::vector<uint8_t> bytes = mivoFurShaderNode::noiseVolumeBytes();
    // The copy goes by the vector's length, so the node's bytes must match the size allocated
    // above from the node's own constants.
    std::copy(bytes.begin(), bytes.end(), volume.levelData(0, 0));
    return saveVolume(cacheRoot, path, volume);
}
