#include "media/mivoDDSImage.h"

#include "core/mivoLog.h"
#include "core/mivoStdioFile.h"
#include "media/mivoImageLimits.h"
#include "media/mivoImageLoaders.h"
#include "media/mivoImageRefusal.h"
#include "media/mivoTextureToolRunner.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace
{
constexpr uint32_t kMagic = 0x20534444;
constexpr size_t kDdsHeaderSize = 128;

uint32_t word(const uint8_t* header, size_t offset)
{
    const uint8_t* p = header + offset;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void putWord(uint8_t* header, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        header[offset + i] = uint8_t(value >> (8 * i));
}

// How the file stores the components of a texel the image keeps as floats.
enum class StoredComponents
{
    kAsKept,         // as the image keeps them
    kHalfFloats,     // 16-bit floats
    kUnsignedShorts, // 16-bit integers, 65535 being 1.0
};

struct FormatChoice
{
    int32_t format = TEX_FORMAT_NONE;
    int32_t components = 0;
    StoredComponents stored = StoredComponents::kAsKept;
};

// The 16-bit formats are read at their own two bytes a component and
// widened to the floats the image keeps; 16-bit integers become floats too,
// since no upload takes them as they are.
bool chooseFormat(uint32_t fourCC, uint32_t bitCount, FormatChoice& choice)
{
    struct Row
    {
        uint32_t code;
        FormatChoice choice;
    };
    static const Row rows[] = {
        {36, {UNCOMPRESSED_FLOAT32, 4, StoredComponents::kUnsignedShorts}},
        {111, {UNCOMPRESSED_FLOAT16, 1, StoredComponents::kHalfFloats}},
        {113, {UNCOMPRESSED_FLOAT16, 4, StoredComponents::kHalfFloats}},
        {114, {UNCOMPRESSED_FLOAT32, 1}},
        {116, {UNCOMPRESSED_FLOAT32, 4}},
        {0x31545844, {COMPRESSED_DXT1, 3}},
        {0x33545844, {COMPRESSED_DXT3, 4}},
        {0x35545844, {COMPRESSED_DXT5, 4}},
    };
    for (const Row& row : rows)
        if (row.code == fourCC)
        {
            choice = row.choice;
            return true;
        }
    if (bitCount != 8 && bitCount != 24 && bitCount != 32)
        return false;
    choice = {UNCOMPRESSED_BYTES, int32_t(bitCount / 8)};
    return true;
}

float halfToFloat(uint16_t half)
{
    const uint32_t sign = uint32_t(half & 0x8000) << 16;
    const uint32_t exponent = (half >> 10) & 0x1F;
    const uint32_t mantissa = half & 0x3FF;
    if (exponent == 0)
    {
        // Zero and the subnormals: the mantissa in units of 2^-24.
        const float magnitude = std::ldexp(float(mantissa), -24);
        return sign ? -magnitude : magnitude;
    }
    const uint32_t bits =
        sign | (exponent == 0x1F ? 0x7F800000u | mantissa << 13 : (exponent + 112) << 23 | mantissa << 13);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Widens count little-endian 16-bit components, read into the start of
// texels, to the floats that fill texels. The last goes first, so that no
// component is written over before it is read.
void widenComponents(uint8_t* texels, size_t count, StoredComponents stored)
{
    for (size_t i = count; i-- > 0;)
    {
        const uint16_t component = uint16_t(texels[2 * i] | texels[2 * i + 1] << 8);
        const float value =
            stored == StoredComponents::kHalfFloats ? halfToFloat(component) : float(component) / 65535.0f;
        std::memcpy(texels + 4 * i, &value, sizeof value);
    }
}

// Where the file's masks put red, green, blue and alpha in a texel: the byte
// of each, or -1 for a channel the file does not have. False unless red,
// green and blue each name a distinct whole byte of the texel.
bool channelBytes(const uint8_t* header, int32_t texelBytes, int (&bytes)[4])
{
    for (int channel = 0; channel < 4; ++channel)
    {
        const uint32_t mask = word(header, 92 + 4 * size_t(channel));
        bytes[channel] = -1;
        for (int byte = 0; byte < texelBytes; ++byte)
            if (mask == 0xFFu << (8 * byte))
                bytes[channel] = byte;
        if (mask != 0 && bytes[channel] < 0)
            return false;
        for (int other = 0; other < channel; ++other)
            if (bytes[channel] >= 0 && bytes[channel] == bytes[other])
                return false;
    }
    return bytes[0] >= 0 && bytes[1] >= 0 && bytes[2] >= 0;
}

// Reorders uncompressed 3- and 4-byte texels into R, G, B (, A) by the
// file's masks. A 4-byte texel without an alpha mask becomes opaque. Texels
// whose masks name no whole bytes stay in file order.
void putChannelsInOrder(const uint8_t* header, int32_t texelBytes, uint8_t* texels, size_t size)
{
    int bytes[4];
    if (!channelBytes(header, texelBytes, bytes))
        return;
    const bool hasAlpha = texelBytes == 4 && bytes[3] >= 0;
    const bool inOrder = bytes[0] == 0 && bytes[1] == 1 && bytes[2] == 2;
    if (inOrder && (texelBytes == 3 || (hasAlpha && bytes[3] == 3)))
        return;
    for (size_t at = 0; at + size_t(texelBytes) <= size; at += size_t(texelBytes))
    {
        uint8_t* texel = texels + at;
        const uint8_t file[4] = {texel[0], texel[1], texel[2], texelBytes == 4 ? texel[3] : uint8_t(0)};
        for (int channel = 0; channel < 3; ++channel)
            texel[channel] = file[bytes[channel]];
        if (texelBytes == 4)
            texel[3] = hasAlpha ? file[bytes[3]] : 0xFF;
    }
}
} // namespace

mivoImage* createDDSImage(const std::string& path)
{
    return loadImageOfFormat(
        path,
        [](mivoStdioFile* file)
        {
            uint8_t header[kDdsHeaderSize] = {};
            return stdioRead(header, 1, kDdsHeaderSize, file) >= 4 && word(header, 0) == kMagic;
        },
        [](const std::string& name) -> mivoImage* { return new mivoDDSImage(name); });
}

mivoImage* mivoDDSImage::loadImage()
{
    if (m_name.empty())
        return nullptr;
    mivoStdioFile* file = openImageFile(m_name, "image does not exist :");
    if (!file)
        return nullptr;
    const auto refuse = [&](mivoImageRefusalKind kind, const std::string& cause)
    {
        stdioClose(file);
        refuseImage(m_name, kind, cause);
        return nullptr;
    };
    uint8_t header[kDdsHeaderSize] = {};
    const size_t headerBytes = stdioRead(header, 1, kDdsHeaderSize, file);
    if (headerBytes < 4 || word(header, 0) != kMagic)
        return refuse(mivoImageRefusalKind::kDamaged, "this is not a DDS file");
    if (headerBytes != kDdsHeaderSize)
        return refuse(mivoImageRefusalKind::kShortBody, "its header is cut short: the file holds " +
                                                            std::to_string(headerBytes) + " of its " +
                                                            std::to_string(kDdsHeaderSize) + " bytes");
    // A width or height of 0 counts as 1, as everywhere a level size is taken.
    const uint32_t height = word(header, 12);
    const uint32_t width = word(header, 16);
    const uint32_t depth = word(header, 24) == 0 ? 1 : word(header, 24);
    const int32_t fullLevels = fullMipLevelCount(width, height, depth);
    const bool mipmaps = int64_t(word(header, 28)) == fullLevels;
    // A partial chain keeps level 0 only, but each face still stores all its
    // levels, so the others are skipped by their sizes.
    const int32_t storedLevels = int32_t(std::clamp<int64_t>(word(header, 28), 1, std::max(fullLevels, 1)));
    FormatChoice choice;
    if (!chooseFormat(word(header, 84), word(header, 88), choice))
        return refuse(mivoImageRefusalKind::kDamaged, "usupported DDS format (FourCC " +
                                                          std::to_string(word(header, 84)) + ", " +
                                                          std::to_string(word(header, 88)) + " bits a texel)");
    const int32_t faces = (word(header, 112) & 0x200) ? 6 : 1;
    // The size is bounded by the budget (sums that cannot wrap), and every
    // level read must be in the file.
    const std::string overBudget = layOutWithinBudget({.width = std::max<uint32_t>(width, 1),
                                                       .height = std::max<uint32_t>(height, 1),
                                                       .depth = depth,
                                                       .faces = faces,
                                                       .format = choice.format,
                                                       .components = choice.components,
                                                       .mipChain = mipmaps});
    if (!overBudget.empty())
        return refuse(mivoImageRefusalKind::kOverBudget, overBudget);
    // The driver takes no cube map of other faces: refused here, it is named.
    const uint32_t faceWidth = std::max<uint32_t>(width, 1);
    const uint32_t faceHeight = std::max<uint32_t>(height, 1);
    if (faces == 6 && (faceWidth != faceHeight || depth > 1))
        return refuse(mivoImageRefusalKind::kDamaged, "its cube faces are " + std::to_string(faceWidth) + " x " +
                                                          std::to_string(faceHeight) +
                                                          (depth > 1 ? " x " + std::to_string(depth) : std::string()) +
                                                          " texels, and a cube map's faces are flat squares");
    // A widened component takes two bytes in the file and four in the image.
    const bool widened = choice.stored != StoredComponents::kAsKept;
    const auto fileBytes = [&](int32_t level) { return widened ? levelSize(level) / 2 : levelSize(level); };
    uint64_t skipped = 0;
    for (int32_t level = m_levels; level < storedLevels; ++level)
        skipped += fileBytes(level);
    // The last face's skipped levels are never read, so they need not be there.
    const uint64_t needed = (widened ? dataSize() / 2 : dataSize()) + uint64_t(faces - 1) * skipped;
    const uint64_t available = stdioFileSize(file) - kDdsHeaderSize;
    if (needed > available)
        return refuse(mivoImageRefusalKind::kShortBody,
                      "its body is shorter than its header claims: " + std::to_string(needed) + " bytes of texels, " +
                          std::to_string(available) + " in the file");
    const std::string noMemory = allocatePixels();
    if (!noMemory.empty())
        return refuse(mivoImageRefusalKind::kOverBudget, noMemory);
    for (int32_t face = 0; face < faces; ++face)
    {
        for (int32_t level = 0; level < m_levels; ++level)
        {
            if (readImageBytes(file, levelData(face, level), fileBytes(level)) == mivoImageBytesRead::kStopped)
            {
                m_pixels.reset();
                return refuse(mivoImageRefusalKind::kStopped, std::string());
            }
            if (widened)
                widenComponents(levelData(face, level), levelSize(level) / 4, choice.stored);
        }
        if (skipped && face + 1 < faces)
            stdioSeek(file, int64_t(skipped), SEEK_CUR);
    }
    if (choice.format == UNCOMPRESSED_BYTES && choice.components >= 3)
        putChannelsInOrder(header, choice.components, m_pixels.get(), dataSize());
    stdioClose(file);
    return this;
}

void mivoDDSImage::saveImage()
{
    const std::string bytes = fileBytes();
    if (bytes.empty())
        return;
    mivoStdioFile* file = stdioOpenModeFirst("wb", m_name.c_str());
    if (!file)
    {
        logError("error while opening a file to write DDS");
        return;
    }
    stdioWrite(bytes.data(), 1, bytes.size(), file);
    stdioClose(file);
}

std::string mivoDDSImage::fileBytes() const
{
    if (m_format != UNCOMPRESSED_BYTES || m_components != 3 || !m_pixels)
    {
        logError("DDS saving currently supports only RGB8");
        return std::string();
    }
    const bool levels = m_levels > 1;
    const bool volume = m_depth > 1;
    uint8_t header[kDdsHeaderSize] = {};
    putWord(header, 0, kMagic);
    putWord(header, 4, 124);
    putWord(header, 8, 0x1007 | (levels ? 0x20000 : 0) | (volume ? 0x800000 : 0));
    putWord(header, 12, height());
    putWord(header, 16, width());
    putWord(header, 24, volume ? m_depth : 0);
    putWord(header, 28, levels ? uint32_t(m_levels) : 0);
    putWord(header, 76, 32);
    putWord(header, 80, 0x40);
    putWord(header, 88, uint32_t(bytesPerTexel(m_format, m_components)) * 8);
    // Texels go out blue first, the layout other readers of 24-bit files
    // take; the masks say so, and the reader puts them back in order.
    putWord(header, 92, 0x00FF0000);
    putWord(header, 96, 0x0000FF00);
    putWord(header, 100, 0x000000FF);
    putWord(header, 108, 0x1000 | (volume ? 8 : 0) | (levels ? 0x400008 : 0));
    putWord(header, 112, volume ? 0x200000 : (m_faces > 1 ? 0xFE00 : 0));
    // A one-face image is written whole; a cube map face by face, six at most.
    const size_t size = m_faces <= 1 ? dataSize() : dataSize() / size_t(m_faces) * size_t(std::min(m_faces, 6));
    std::string bytes(reinterpret_cast<const char*>(header), kDdsHeaderSize);
    bytes.append(reinterpret_cast<const char*>(m_pixels.get()), size);
    for (size_t at = kDdsHeaderSize; at + 3 <= bytes.size(); at += 3)
        std::swap(bytes[at], bytes[at + 2]);
    return bytes;
}

void mivoDDSImage::exportTexture(const std::string& rootFolder, const std::string& toolsFolder)
{
    convertTexture(*this, rootFolder, toolsFolder, true);
}
