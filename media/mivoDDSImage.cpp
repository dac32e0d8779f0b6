#include "media/mivoDDSImage.h"

#include "core/mivoLog.h"
#include "core/mivoStdioFile.h"
#include "media/mivoImageLimits.h"
#include "media/mivoImageLoaders.h"
#include "media/mivoImageRefusal.h"
#include "media/mivoTextureToolRunner.h"

#include <algorithm>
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

bool chooseFormat(uint32_t fourCC, uint32_t bitCount, int32_t& format, int32_t& components)
{
    struct Choice
    {
        uint32_t code;
        int32_t format, components;
    };
    static const Choice choices[] = {
        {36, UNCOMPRESSED_SHORTS, 4},     {111, UNCOMPRESSED_FLOAT16, 1},   {113, UNCOMPRESSED_FLOAT16, 4},
        {114, UNCOMPRESSED_FLOAT32, 1},   {116, UNCOMPRESSED_FLOAT32, 4},   {0x31545844, COMPRESSED_DXT1, 3},
        {0x33545844, COMPRESSED_DXT3, 4}, {0x35545844, COMPRESSED_DXT5, 4},
    };
    for (const Choice& choice : choices)
        if (choice.code == fourCC)
        {
            format = choice.format;
            components = choice.components;
            return true;
        }
    if (bitCount != 8 && bitCount != 24 && bitCount != 32)
        return false;
    format = UNCOMPRESSED_BYTES;
    components = int32_t(bitCount / 8);
    return true;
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
    int32_t format = TEX_FORMAT_NONE;
    int32_t components = 0;
    if (!chooseFormat(word(header, 84), word(header, 88), format, components))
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
                                                       .format = format,
                                                       .components = components,
                                                       .mipChain = mipmaps});
    if (!overBudget.empty())
        return refuse(mivoImageRefusalKind::kOverBudget, overBudget);
    uint64_t skipped = 0;
    for (int32_t level = m_levels; level < storedLevels; ++level)
        skipped += levelSize(level);
    // The last face's skipped levels are never read, so they need not be there.
    const uint64_t needed = dataSize() + uint64_t(faces - 1) * skipped;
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
            if (readImageBytes(file, levelData(face, level), levelSize(level)) == mivoImageBytesRead::kStopped)
            {
                m_pixels.reset();
                return refuse(mivoImageRefusalKind::kStopped, std::string());
            }
        if (skipped && face + 1 < faces)
            stdioSeek(file, int64_t(skipped), SEEK_CUR);
    }
    if (format == UNCOMPRESSED_BYTES && components >= 3)
        putChannelsInOrder(header, components, m_pixels.get(), dataSize());
    stdioClose(file);
    return this;
}

void mivoDDSImage::saveImage()
{
    if (m_format != UNCOMPRESSED_BYTES || m_components != 3 || !m_pixels)
    {
        logError("DDS saving currently supports only RGB8");
        return;
    }
    mivoStdioFile* file = stdioOpenModeFirst("wb", m_name.c_str());
    if (!file)
    {
        logError("error while opening a file to write DDS");
        return;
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
    std::vector<uint8_t> texels(m_pixels.get(), m_pixels.get() + size);
    for (size_t at = 0; at + 3 <= size; at += 3)
        std::swap(texels[at], texels[at + 2]);
    stdioWrite(header, 1, kDdsHeaderSize, file);
    stdioWrite(texels.data(), 1, size, file);
    stdioClose(file);
}

void mivoDDSImage::exportTexture(const std::string& rootFolder, const std::string& toolsFolder)
{
    convertTexture(*this, rootFolder, toolsFolder, true);
}
