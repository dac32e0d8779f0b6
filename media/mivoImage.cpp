/*
 * Lays out, allocates, filters and reshapes pictures that live in one malloc'd block. setLayout
 * stores sizes and drops the old block, allocateBlock sizes a new one from them, and levelSize,
 * dataSize and levelData work out offsets from the stored layout, so layout and block have to
 * change together. growToMipChain, keepFirstSlice and crossToCubeMap therefore release the pointer
 * before calling setLayout, move bytes inside the block, and give the reallocated block back to
 * m_pixels. createMipmaps grows the block first and then filters each level from the one before
 * it.
 */
#include "media/mivoImage.h"

#include "core/mivoLog.h"
#include "media/mivoImageLimits.h"
#include "media/mivoTextureToolRunner.h"

#include <algorithm>
#include <cstring>

namespace
{
// Sides of one mip level in texels. createMipmaps fills it from width, height and depth, which
// give at least 1; the filters treat a side of 1 specially but have no case for 0.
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
    // Partner of source texel 2x. With a source side of 5 the destination has 2 texels, which read
    // 0 and 1, then 2 and 3; column 4 goes unread. With a side of 1 the partner is texel 0 again,
    // so nothing is read past the end.
    const auto second = [](uint32_t x, uint32_t size) { return size == 1 ? 0 : 2 * x + 1; };
    // Casting z widens the whole index to size_t, so it is not computed in 32 bits. In a 4 x 4
    // slice of 3 components, texel (1, 2, 0) is number 2 * 4 + 1 = 9 and starts at component 27.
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
                // A destination deeper than 1 comes from at least four source slices, so slice z1
                // exists here; otherwise the last four taps stay null and tapCount keeps the
                // average from touching them.
                if (twoSlices)
                {
                    taps[4] = texel(x0, y0, z1);
                    taps[5] = texel(x1, y0, z1);
                    taps[6] = texel(x0, y1, z1);
                    taps[7] = texel(x1, y1, z1);
                }
                const int tapCount = twoSlices ? 8 : 4;
                // The destination pointer simply runs on, because the loops visit slices, rows,
                // texels and components in storage order.
                for (int32_t c = 0; c < components; ++c)
                    *destination++ = average(taps, tapCount, c);
            }
        }
    }
}

// The same for one slice of bytes, row by row: what every picture's chain
// takes, kept quick since the chain of a large picture is built while the
// player loads.
template <int32_t Components>
void boxFilterBytes2D(const uint8_t* source, const LevelLayout& from, uint8_t* destination, const LevelLayout& to)
{
    // Sizes in locals: the bytes written cannot then alias them, and the
    // loop vectorises.
    const size_t sourceRow = static_cast<size_t>(from.width) * Components;
    const size_t width = to.width;
    const size_t height = to.height;
    // A step of 0 makes a one-texel side count twice, which keeps the divisor at four: in a source
    // one row high, texels a and b give (a + b + a + b) / 4.
    const size_t rightStep = from.width == 1 ? 0 : Components;
    const size_t downStep = from.height == 1 ? 0 : sourceRow;
    for (size_t y = 0; y < height; ++y)
    {
        // The restrict promise holds because source and destination are different levels of the
        // block. In a source one row high row0 and row1 are the same row, which is allowed since
        // both are only read.
        const uint8_t* __restrict row0 = source + 2 * y * sourceRow;
        const uint8_t* __restrict row1 = row0 + downStep;
        uint8_t* __restrict out = destination + y * width * Components;
        for (size_t x = 0; x < width; ++x)
        {
            const size_t left = 2 * x * Components;
            // Four bytes sum to 1020 at most, so the sum is taken in 32 bits and narrowed after
            // the shift. The shift rounds down: 255, 255, 255 and 254 sum to 1019 and give 254.
            for (int32_t c = 0; c < Components; ++c)
                out[x * Components + c] = static_cast<uint8_t>((uint32_t(row0[left + c]) + row0[left + rightStep + c] +
                                                                row1[left + c] + row1[left + rightStep + c]) >>
                                                               2);
        }
    }
}

// Takes 4 or 8 taps and no other count, since the shift knows only those two divisors. It rounds
// down just as boxFilterBytes2D does, so both paths give the same bytes for a flat level.
uint8_t averageBytes(const uint8_t* const* taps, int tapCount, int32_t component)
{
    uint32_t sum = 0;
    for (int i = 0; i < tapCount; ++i)
        sum += taps[i][component];
    return static_cast<uint8_t>(sum >> (tapCount == 8 ? 3 : 2));
}

// Like averageBytes it expects 4 or 8 taps. The result is not clamped, so values above 1 or below
// 0 carry on down the chain.
float averageFloats(const float* const* taps, int tapCount, int32_t component)
{
    float sum = 0.0f;
    for (int i = 0; i < tapCount; ++i)
        sum += taps[i][component];
    return sum * (tapCount == 8 ? 0.125f : 0.25f);
}
} // namespace

// The field defaults stand for an empty image: TEX_FORMAT_NONE makes dataSize 0, and levelData
// gives null until a block is allocated.
mivoImage::mivoImage(const std::string& name) : m_name(name) {}

mivoImage::mivoImage(const std::string& name, uint32_t width, uint32_t height, uint32_t depth, int32_t components,
                     int32_t format, bool mipmaps, int32_t faces)
    : m_name(name)
{
    allocate(width, height, depth, components, format, mipmaps, faces);
    // A constructor cannot hand on allocate's false. When the memory is not there the layout stays
    // stored without a block, and levelData returning null is how a caller finds out.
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
    // These values are not storage sizes: levelSize counts compressed formats in blocks and
    // returns before it would ask here.
    case COMPRESSED_DXT1:
    case COMPRESSED_DXT3:
    case COMPRESSED_DXT5:
        return components;
    // Both float codes are held as 32-bit floats, which is why createMipmaps can read either one
    // through a float pointer.
    case UNCOMPRESSED_FLOAT16:
    case UNCOMPRESSED_FLOAT32:
        return 4 * components;
    default:
        return 0;
    }
}

// For 640 x 480 the larger side goes 640, 320, 160, 80, 40, 20, 10, 5, 2, 1, which makes 10
// levels. The smaller sides stay at 1 once they get there.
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
    // Shifting a 32-bit value by 32 or more is undefined, hence the test; the level must not be
    // negative either. A size of 5 gives 2 at level 1, and at level 3 the shift gives 0, which the
    // next line raises to 1.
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
    // A started block counts whole: a 5 x 5 level of DXT1 takes 2 x 2 blocks of 8 bytes, 32 in
    // all, and a 1 x 1 level still takes one full block.
    if (isCompressed())
        return ((w + 3) / 4) * ((h + 3) / 4) * d * (m_format == COMPRESSED_DXT1 ? 8 : 16);
    return w * h * d * static_cast<size_t>(bytesPerTexel(m_format, m_components));
}

// A 4 x 4 picture of four byte components with its chain takes 64 + 16 + 4 = 84 bytes a face, so
// 504 for a cube map. A face count of 0 or less gives 0 instead of turning into a huge unsigned
// factor.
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
    // The loop runs through all levels, even past the one wanted, because the distance between
    // faces is the size of a whole chain. With 84-byte faces whose level 0 takes 64, face 2's
    // level 1 starts at 168 + 64 = 232.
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
    // Frees whatever m_pixels still owns, so a caller that wants to keep the bytes must have
    // released them first. m_pixelsReleased is not touched here; allocateBlock clears it.
    m_pixels.reset();
    m_width = width;
    m_height = height;
    m_depth = depth;
    m_components = components;
    m_format = format;
    m_faces = faces;
    m_levels = mipmaps ? fullMipLevelCount(width, height, depth) : 1;
}

bool mivoImage::allocate(uint32_t width, uint32_t height, uint32_t depth, int32_t components, int32_t format,
                         bool mipmaps, int32_t faces)
{
    setLayout(width, height, depth, components, format, mipmaps, faces);
    return allocateBlock();
}

bool mivoImage::allocateBlock()
{
    // Cleared before the outcome is known, so an image that failed to get a block does not pass
    // for one whose pixels were given up. At least one byte is asked for, since malloc(0) may
    // return null and would look like a failure.
    m_pixelsReleased = false;
    // malloc, so that the mip chain can grow the block where it lies.
    m_pixels.reset(static_cast<uint8_t*>(std::malloc(std::max<size_t>(dataSize(), 1))));
    return m_pixels != nullptr;
}

std::string mivoImage::layOutWithinBudget(const mivoImageShape& shape, uint64_t decoderBytes)
{
    // The check comes before setLayout, so a refused picture leaves the image's earlier layout and
    // block as they were.
    std::string refusal = imageBudgetRefusal(shape, decoderBytes);
    // Sides within the largest one fit 32 bits, and so do the depths the
    // readers take from their headers.
    if (refusal.empty())
        setLayout(uint32_t(shape.width), uint32_t(shape.height), uint32_t(shape.depth), shape.components, shape.format,
                  shape.mipChain, shape.faces);
    return refusal;
}

std::string mivoImage::allocatePixels()
{
    return allocateBlock() ? std::string() : "the memory for its pixels could not be had";
}

std::string mivoImage::allocateWithinBudget(const mivoImageShape& shape, uint64_t decoderBytes)
{
    const std::string refusal = layOutWithinBudget(shape, decoderBytes);
    return refusal.empty() ? allocatePixels() : refusal;
}

bool mivoImage::growToMipChain()
{
    if (!m_pixels)
        return false;
    // With a single level this is also the distance between faces in the old block, the stride the
    // moves below read with.
    const size_t baseSize = levelSize(0);
    const int32_t faces = m_faces;
    const uint32_t width = m_width, height = m_height, depth = m_depth;
    const int32_t components = m_components, format = m_format, levels = m_levels;
    uint8_t* block = m_pixels.release();
    // Sides of 0 are stored as 1 here, because fullMipLevelCount answers 0 levels when all three
    // are 0.
    setLayout(std::max<uint32_t>(width, 1), std::max<uint32_t>(height, 1), std::max<uint32_t>(depth, 1), components,
              format, true, faces);
    uint8_t* grown = static_cast<uint8_t*>(std::realloc(block, std::max<size_t>(dataSize(), 1)));
    // A failed realloc leaves the old block valid, so it goes back to m_pixels with the old sizes
    // and level count. Components, format and faces were passed through unchanged and need no
    // restoring.
    if (!grown)
    {
        m_width = width;
        m_height = height;
        m_depth = depth;
        m_levels = levels;
        m_pixels.reset(block);
        return false;
    }
    m_pixels.reset(grown);
    // Each face's level 0 moves up to the start of its chain, the last face
    // first, so that no face is overwritten before it has moved.
    const size_t faceSize = faces > 0 ? dataSize() / static_cast<size_t>(faces) : 0;
    // Face 0 already lies at its place. With 64-byte level 0s and 84-byte chains, face 1 moves
    // from 64 to 84; the two ranges overlap, which needs memmove.
    for (int32_t face = faces - 1; face > 0; --face)
        std::memmove(grown + faceSize * static_cast<size_t>(face), grown + baseSize * static_cast<size_t>(face),
                     baseSize);
    return true;
}

void mivoImage::releasePixels()
{
    m_pixels.reset();
    m_pixelsReleased = true;
}

mivoStatus mivoImage::createMipmaps(const std::string& picture)
{
    // An image that has its levels needs nothing, and neither does a single
    // level of 4 x 4 blocks, which the box filter cannot read: it is shown
    // with the one level it has.
    if (m_levels != 1 || isCompressed())
        return mivoStatus();
    const bool bytes = isByteFormat(m_format);
    const bool floats = m_format == UNCOMPRESSED_FLOAT16 || m_format == UNCOMPRESSED_FLOAT32;
    if (!bytes && !floats)
    {
        logError("unable to create mipmaps for specified image format! " +
                 (picture.empty() ? "picture \"" + m_name + "\"" : picture) + ": " + std::to_string(m_components) +
                 " components of " + textureFormatName(m_format));
        return mivoStatus(mivoStatus::kFailure);
    }
    // This must precede the loop: it sets the level count the loop runs to, and realloc may move
    // the block, so pointers from levelData are good only afterwards. It also fails when the image
    // holds no pixels.
    if (!growToMipChain())
        return mivoStatus(mivoStatus::kFailure);
    for (int32_t face = 0; face < m_faces; ++face)
    {
        // Levels go upwards because each one is read as the source of the next.
        for (int32_t level = 1; level < m_levels; ++level)
        {
            const LevelLayout from{width(level - 1), height(level - 1), depth(level - 1)};
            const LevelLayout to{width(level), height(level), depth(level)};
            // The fast path covers flat destinations of 1 to 4 components, which also keeps the
            // table index below within bounds; other byte images take the general filter.
            if (bytes && to.depth == 1 && m_components >= 1 && m_components <= 4)
            {
                static constexpr void (*kFilters[4])(const uint8_t*, const LevelLayout&, uint8_t*,
                                                     const LevelLayout&) = {boxFilterBytes2D<1>, boxFilterBytes2D<2>,
                                                                            boxFilterBytes2D<3>, boxFilterBytes2D<4>};
                kFilters[m_components - 1](levelData(face, level - 1), from, levelData(face, level), to);
            }
            else if (bytes)
                boxFilterLevel(levelData(face, level - 1), from, levelData(face, level), to, m_components,
                               averageBytes);
            else
                boxFilterLevel(reinterpret_cast<const float*>(levelData(face, level - 1)), from,
                               reinterpret_cast<float*>(levelData(face, level)), to, m_components, averageFloats);
        }
    }
    return mivoStatus();
}

void mivoImage::keepFirstSlice(const std::string& picture)
{
    if (m_depth <= 1)
        return;
    logWarning((picture.empty() ? "picture \"" + m_name + "\"" : picture) +
               " is a volume where a flat picture is expected: " + std::to_string(width()) + " x " +
               std::to_string(height()) + " x " + std::to_string(depth()) + " texels of " +
               textureFormatName(m_format) + ", of which the first slice is taken");
    if (!m_pixels)
        return;
    // Slices follow each other within a level, so the first slice of each
    // face's level 0 starts it; the faces close up, each moving down.
    const size_t sliceSize = levelSize(0) / depth();
    // The old distance between faces, with all levels and slices, measured before setLayout
    // forgets it. A 4 x 4 x 4 volume of one-byte texels with its chain has 64 + 8 + 1 = 73 bytes a
    // face, of which the first 16 are kept.
    const size_t faceSize = dataSize() / static_cast<size_t>(std::max(m_faces, 1));
    uint8_t* block = m_pixels.release();
    // Moving down, the lowest face goes first: it ends no later than the next face's old start, so
    // no unread slice is overwritten.
    for (int32_t face = 1; face < m_faces; ++face)
        std::memmove(block + sliceSize * static_cast<size_t>(face), block + faceSize * static_cast<size_t>(face),
                     sliceSize);
    setLayout(width(), height(), 1, m_components, m_format, false, m_faces);
    uint8_t* shrunk = static_cast<uint8_t*>(std::realloc(block, std::max<size_t>(dataSize(), 1)));
    // If shrinking fails the old block is still valid and merely larger than the layout needs, so
    // it is kept.
    m_pixels.reset(shrunk ? shrunk : block);
}

mivoStatus mivoImage::crossToCubeMap(const std::string& picture)
{
    const std::string named = picture.empty() ? "picture \"" + m_name + "\"" : picture;
    if (m_faces != 1)
    {
        logError("wrong number of image faces: " + named + " has " + std::to_string(m_faces) + " faces, a cross one");
        return mivoStatus(mivoStatus::kFailure);
    }
    const uint32_t crossWidth = std::max<uint32_t>(m_width, 1);
    const uint32_t crossHeight = std::max<uint32_t>(m_height, 1);
    // A cube map's faces are square: the driver refuses any other.
    if (crossWidth % 3 != 0 || crossHeight % 4 != 0 || crossWidth / 3 != crossHeight / 4 || m_depth > 1)
    {
        std::string size = std::to_string(crossWidth) + " x " + std::to_string(crossHeight);
        if (m_depth > 1)
            size += " x " + std::to_string(m_depth);
        logError("wrong dimmensions: " + named + " is " + size +
                 " texels; a cross is a flat picture of four squares high and three wide");
        return mivoStatus(mivoStatus::kFailure);
    }
    // Only level 0 is read; if the cross has further levels they are dropped by the one-level
    // layout stored at the end.
    uint8_t* block = levelData(0, 0);
    // Faces are cut texel by texel: 4 x 4 blocks would be split by the rows
    // and the bottom face's turn.
    const std::string cause = isCompressed() ? "its texels are in 4 x 4 blocks (" + textureFormatName(m_format) +
                                                   "), which cannot be cut into faces"
                                             : (!block ? std::string("its pixels are no longer held") : std::string());
    if (!cause.empty())
    {
        logError(named + " cannot be turned into a cube map: " + cause);
        return mivoStatus(mivoStatus::kFailure);
    }

    const uint32_t faceWidth = crossWidth / 3;
    const uint32_t faceHeight = crossHeight / 4;
    const size_t texel = static_cast<size_t>(bytesPerTexel(m_format, m_components));
    // For a 96 x 128 cross of 3-byte texels the faces are 32 x 32, a cross row takes 288 bytes, a
    // face row 96 and a face 3072. One band is then 9216 bytes, exactly three packed faces.
    const size_t crossRowBytes = crossWidth * texel;
    const size_t faceRowBytes = faceWidth * texel;
    const size_t faceBytes = faceRowBytes * faceHeight;
    // The cross is four bands of three cells; band r starts at r x 3 faces,
    // so faces 0 to 5 land on bands 0 and 1. Each band's last cell to be
    // read is set aside before the band is written over.
    const auto cell = [&](uint32_t row, uint32_t column)
    { return block + row * faceHeight * crossRowBytes + column * faceRowBytes; };
    const auto copyCell = [&](const uint8_t* from, size_t fromRowBytes, uint8_t* to)
    {
        for (uint32_t y = 0; y < faceHeight; ++y)
            std::memcpy(to + y * faceRowBytes, from + y * fromRowBytes, faceRowBytes);
    };
    // Allocated before any texel moves, so a failure here leaves the cross whole.
    PixelBlock aside(static_cast<uint8_t*>(std::malloc(std::max<size_t>(faceBytes, 1))));
    if (!aside)
        return mivoStatus(mivoStatus::kFailure);
    uint8_t* face = block;
    // The middle cell is the only one band 0 contributes. Once it is aside, faces 0 to 2 may fill
    // that band: band 1's right cell, its left cell, then the cell set aside.
    copyCell(cell(0, 1), crossRowBytes, aside.get());
    copyCell(cell(1, 2), crossRowBytes, face);
    copyCell(cell(1, 0), crossRowBytes, face + faceBytes);
    copyCell(aside.get(), faceRowBytes, face + 2 * faceBytes);
    // Band 1's outer cells are already copied, so its middle is the last one needed from it. With
    // that aside, faces 3 to 5 can overwrite band 1, while bands 2 and 3 are only read.
    copyCell(cell(1, 1), crossRowBytes, aside.get());
    copyCell(cell(2, 1), crossRowBytes, face + 3 * faceBytes);
    copyCell(aside.get(), faceRowBytes, face + 4 * faceBytes);
    // The bottom square of the cross is upside down: last row first, right to left.
    const uint8_t* bottom = cell(3, 1);
    uint8_t* last = face + 5 * faceBytes;
    for (uint32_t y = 0; y < faceHeight; ++y)
    {
        const uint8_t* sourceRow = bottom + (faceHeight - 1 - y) * crossRowBytes;
        // Whole texels are copied so that the components keep their order within each. A face with
        // rows a b and c d comes out as d c and b a.
        for (uint32_t x = 0; x < faceWidth; ++x)
            std::memcpy(last + y * faceRowBytes + x * texel, sourceRow + (faceWidth - 1 - x) * texel, texel);
    }
    aside.reset();

    // Ownership is given up without freeing, as block still points at the faces and setLayout
    // would otherwise free them.
    static_cast<void>(m_pixels.release());
    setLayout(faceWidth, faceHeight, 1, m_components, m_format, false, 6);
    uint8_t* shrunk = static_cast<uint8_t*>(std::realloc(block, std::max<size_t>(dataSize(), 1)));
    m_pixels.reset(shrunk ? shrunk : block);
    return mivoStatus();
}
