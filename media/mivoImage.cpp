#include "media/mivoImage.h"

#include "core/mivoLog.h"
#include "media/mivoTextureToolRunner.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
struct LevelLayout
{
    uint32_t width;
    uint32_t height;
    uint32_t depth;
};

// Averages 2x2 (or 2x2x2 when the destination is deeper than 1) source
// texels per destination texel. A source side of 1 reads its texel twice; an
// odd last column, row or slice is skipped.
template <typename Component, typename Average>
void boxFilterLevel(const Component* source, const LevelLayout& from, Component* destination, const LevelLayout& to,
                    int32_t components, Average average)
{
    const bool twoSlices = to.depth > 1;
    const auto second = [](uint32_t x, uint32_t size) { return size == 1 ? 0 : 2 * x + 1; };
    const auto texel = [&](uint32_t x, uint32_t y, uint32_t z)
    { return source + ((static_cast<size_t>(z) * from.height + y) * from.width + x) * components; };
    for (uint32_t z = 0; z < to.depth; ++z)
    {
        const uint32_t z0 = 2 * z;
        const uint32_t z1 = second(z, from.depth);
        for (uint32_t y = 0; y < to.height; ++y)
        {
            const uint32_t y0 = 2 * y;
            const uint32_t y1 = second(y, from.height);
            for (uint32_t x = 0; x < to.width; ++x)
            {
                const uint32_t x0 = 2 * x;
                const uint32_t x1 = second(x, from.width);
                const Component* taps[8] = {texel(x0, y0, z0), texel(x1, y0, z0), texel(x0, y1, z0), texel(x1, y1, z0),
                                            nullptr,           nullptr,           nullptr,           nullptr};
                if (twoSlices)
                {
                    taps[4] = texel(x0, y0, z1);
                    taps[5] = texel(x1, y0, z1);
                    taps[6] = texel(x0, y1, z1);
                    taps[7] = texel(x1, y1, z1);
                }
                const int tapCount = twoSlices ? 8 : 4;
                for (int32_t c = 0; c < components; ++c)
                    *destination++ = average(taps, tapCount, c);
            }
        }
    }
}

uint8_t averageBytes(const uint8_t* const* taps, int tapCount, int32_t component)
{
    uint32_t sum = 0;
    for (int i = 0; i < tapCount; ++i)
        sum += taps[i][component];
    return static_cast<uint8_t>(sum >> (tapCount == 8 ? 3 : 2));
}

float averageFloats(const float* const* taps, int tapCount, int32_t component)
{
    float sum = 0.0f;
    for (int i = 0; i < tapCount; ++i)
        sum += taps[i][component];
    return sum * (tapCount == 8 ? 0.125f : 0.25f);
}
} // namespace

mivoImage::mivoImage(const std::string& name) : m_name(name) {}

mivoImage::mivoImage(const std::string& name, uint32_t width, uint32_t height, uint32_t depth, int32_t components,
                     int32_t format, bool mipmaps, int32_t faces)
    : m_name(name)
{
    allocate(width, height, depth, components, format, mipmaps, faces);
    if (m_pixels)
        std::memset(m_pixels.get(), 0, dataSize());
}

mivoImage::~mivoImage() = default;

mivoImage* mivoImage::loadImage()
{
    return this;
}

void mivoImage::saveImage() {}

void mivoImage::exportTexture(const std::string& rootFolder, const std::string& toolsFolder)
{
    convertTexture(*this, rootFolder, toolsFolder, false);
}

std::string mivoImage::typeName() const
{
    return std::string();
}

int32_t mivoImage::bytesPerTexel(int32_t format, int32_t components)
{
    switch (format)
    {
    case UNCOMPRESSED_BYTES:
    case UNCOMPRESSED_BYTES_BGRA:
    case UNCOMPRESSED_SHORTS:
    case UNCOMPRESSED_DEPTH16:
    case UNCOMPRESSED_DEPTH24:
    case 10:
    case COMPRESSED_DXT1:
    case COMPRESSED_DXT3:
    case COMPRESSED_DXT5:
        return components;
    case UNCOMPRESSED_FLOAT16:
    case UNCOMPRESSED_FLOAT32:
        return 4 * components;
    default:
        return 0;
    }
}

int32_t mivoImage::fullMipLevelCount(uint32_t width, uint32_t height, uint32_t depth)
{
    uint32_t largest = std::max({width, height, depth});
    if (largest == 0)
        return 0;
    int32_t levels = 1;
    while (largest > 1)
    {
        largest >>= 1;
        ++levels;
    }
    return levels;
}

uint32_t mivoImage::levelExtent(uint32_t size, int32_t level)
{
    const uint32_t shifted = level < 32 ? std::max<uint32_t>(size, 1) >> level : 0;
    return std::max<uint32_t>(shifted, 1);
}

size_t mivoImage::levelSize(int32_t level) const
{
    if (m_format == TEX_FORMAT_NONE || level < 0)
        return 0;
    const size_t w = width(level);
    const size_t h = height(level);
    const size_t d = depth(level);
    if (isCompressed())
        return ((w + 3) / 4) * ((h + 3) / 4) * d * (m_format == COMPRESSED_DXT1 ? 8 : 16);
    return w * h * d * static_cast<size_t>(bytesPerTexel(m_format, m_components));
}

size_t mivoImage::dataSize() const
{
    if (m_faces <= 0)
        return 0;
    size_t faceSize = 0;
    for (int32_t level = 0; level < m_levels; ++level)
        faceSize += levelSize(level);
    return faceSize * static_cast<size_t>(m_faces);
}

uint8_t* mivoImage::levelData(int32_t face, int32_t level) const
{
    if (!m_pixels || face < 0 || level < 0 || face >= m_faces || level >= m_levels)
        return nullptr;
    size_t faceSize = 0;
    size_t offset = 0;
    for (int32_t l = 0; l < m_levels; ++l)
    {
        if (l == level)
            offset = faceSize;
        faceSize += levelSize(l);
    }
    return m_pixels.get() + faceSize * static_cast<size_t>(face) + offset;
}

void mivoImage::setLayout(uint32_t width, uint32_t height, uint32_t depth, int32_t components, int32_t format,
                          bool mipmaps, int32_t faces)
{
    m_pixels.reset();
    m_width = width;
    m_height = height;
    m_depth = depth;
    m_components = components;
    m_format = format;
    m_faces = faces;
    m_levels = mipmaps ? fullMipLevelCount(width, height, depth) : 1;
}

void mivoImage::allocate(uint32_t width, uint32_t height, uint32_t depth, int32_t components, int32_t format,
                         bool mipmaps, int32_t faces)
{
    setLayout(width, height, depth, components, format, mipmaps, faces);
    m_pixels = std::make_unique_for_overwrite<uint8_t[]>(dataSize());
    m_pixelsReleased = false;
}

void mivoImage::releasePixels()
{
    m_pixels.reset();
    m_pixelsReleased = true;
}

mivoStatus mivoImage::createMipmaps()
{
    // An image that has its levels needs nothing. A single compressed level
    // cannot be filtered: the caller learns it instead of sampling a chain
    // that was never built.
    if (m_levels != 1)
        return mivoStatus();
    const bool bytes = m_format == UNCOMPRESSED_BYTES || m_format == UNCOMPRESSED_BYTES_BGRA;
    const bool floats = m_format == UNCOMPRESSED_FLOAT16 || m_format == UNCOMPRESSED_FLOAT32;
    if (!bytes && !floats)
    {
        logError("unable to create mipmaps for specified image format!");
        return mivoStatus(mivoStatus::kFailure);
    }
    if (!m_pixels)
        return mivoStatus(mivoStatus::kFailure);

    const size_t baseSize = levelSize(0);
    std::vector<uint8_t> baseLevels(baseSize * static_cast<size_t>(m_faces));
    for (int32_t face = 0; face < m_faces; ++face)
        std::memcpy(baseLevels.data() + baseSize * face, levelData(face, 0), baseSize);

    allocate(std::max<uint32_t>(m_width, 1), std::max<uint32_t>(m_height, 1), std::max<uint32_t>(m_depth, 1),
             m_components, m_format, true, m_faces);
    for (int32_t face = 0; face < m_faces; ++face)
    {
        std::memcpy(levelData(face, 0), baseLevels.data() + baseSize * face, baseSize);
        for (int32_t level = 1; level < m_levels; ++level)
        {
            const LevelLayout from{width(level - 1), height(level - 1), depth(level - 1)};
            const LevelLayout to{width(level), height(level), depth(level)};
            if (bytes)
                boxFilterLevel(levelData(face, level - 1), from, levelData(face, level), to, m_components,
                               averageBytes);
            else
                boxFilterLevel(reinterpret_cast<const float*>(levelData(face, level - 1)), from,
                               reinterpret_cast<float*>(levelData(face, level)), to, m_components, averageFloats);
        }
    }
    return mivoStatus();
}

mivoStatus mivoImage::crossToCubeMap()
{
    if (m_faces != 1)
    {
        logError("wrong number of image faces");
        return mivoStatus(mivoStatus::kFailure);
    }
    const uint32_t crossWidth = std::max<uint32_t>(m_width, 1);
    const uint32_t crossHeight = std::max<uint32_t>(m_height, 1);
    if (crossWidth % 3 != 0 || crossHeight % 4 != 0 || m_depth > 1)
    {
        logError("wrong dimmensions");
        return mivoStatus(mivoStatus::kFailure);
    }
    const uint8_t* crossPixels = levelData(0, 0);
    if (!crossPixels)
        return mivoStatus(mivoStatus::kFailure);

    const uint32_t faceWidth = crossWidth / 3;
    const uint32_t faceHeight = crossHeight / 4;
    const size_t texel = static_cast<size_t>(bytesPerTexel(m_format, m_components));
    const std::vector<uint8_t> cross(crossPixels, crossPixels + levelSize(0));
    allocate(faceWidth, faceHeight, 1, m_components, m_format, false, 6);

    struct Cell
    {
        uint32_t row;
        uint32_t column;
    };
    static const Cell kCells[6] = {{1, 2}, {1, 0}, {0, 1}, {2, 1}, {1, 1}, {3, 1}};
    const size_t crossRowBytes = crossWidth * texel;
    const size_t faceRowBytes = faceWidth * texel;
    for (int32_t face = 0; face < 6; ++face)
    {
        uint8_t* out = levelData(face, 0);
        const uint8_t* cell =
            cross.data() + kCells[face].row * faceHeight * crossRowBytes + kCells[face].column * faceRowBytes;
        for (uint32_t y = 0; y < faceHeight; ++y)
        {
            uint8_t* outRow = out + y * faceRowBytes;
            if (face != 5)
            {
                std::memcpy(outRow, cell + y * crossRowBytes, faceRowBytes);
                continue;
            }
            // The bottom square of the cross is upside down: last row first, right to left.
            const uint8_t* sourceRow = cell + (faceHeight - 1 - y) * crossRowBytes;
            for (uint32_t x = 0; x < faceWidth; ++x)
                std::memcpy(outRow + x * texel, sourceRow + (faceWidth - 1 - x) * texel, texel);
        }
    }
    return mivoStatus();
}
