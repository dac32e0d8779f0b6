/*
 * Reads and writes 24- and 32-bit true-colour targa pictures. One header check serves both the
 * format probe in createTGAImage() and loadImage(), which then allocates the pixels, fills them
 * from a raw or run-length body and turns top-first pictures over. The rows thus end up bottom
 * first in memory, the order saveImage() writes them in. Every failed load closes the file, and
 * one that fails after the header also drops the pixels and reports a kind and a cause.
 */
#include "media/mivoTGAImage.h"

#include "core/mivoEngineServices.h"
#include "core/mivoLog.h"
#include "core/mivoStdioFile.h"
#include "media/mivoImageLimits.h"
#include "media/mivoImageLoaders.h"
#include "media/mivoImageRefusal.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace
{
// What the pixel reader needs from the header; complete only when readTargaHeader() has returned
// 0.
struct TargaInfo
{
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bitsPerPixel = 0;
    bool topLeft = false;
    uint32_t idLength = 0;
    uint32_t imageType = 0;
};

// A targa file has no signature: a header this reader does not take may be
// any other file's, so under the image manager it says nothing of it.
int readTargaHeader(mivoStdioFile* file, TargaInfo& info)
{
    uint8_t header[18] = {};
    stdioSeek(file, 0, 0);
    const bool complete = stdioRead(header, 1, 18, file) == 18;
    if (!complete || (header[2] != 2 && header[2] != 10))
    {
        reportOtherImageFormat(
            "mivoTGAImage::loadImage(): only unmapped rgb (2) or RLE-encoded (10) targa files are supported.");
        return 1;
    }
    if (header[1] != 0)
    {
        reportOtherImageFormat("mivoTGAImage::loadImage(): color-mapped targa files are not supported.");
        return 1;
    }
    const uint32_t bits = header[16];
    if (bits != 24 && bits != 32)
    {
        reportOtherImageFormat("mivoTGAImage::loadImage(): only 24-bit RGB or 32-bit RGBA targa files are supported.");
        return 1;
    }
    const uint8_t descriptor = header[17];
    // The low four descriptor bits count the alpha bits, which must agree with the depth: 8 for
    // 32-bit texels, 0 for 24-bit ones. A 32-bit file that declares no alpha bits is refused here.
    if ((descriptor & 15) != (bits == 32 ? 8 : 0))
    {
        reportOtherImageFormat("mivoTGAImage::loadImage(): specified targa file has a broken header.");
        return 1;
    }
    if (descriptor & 0x10)
        logWarning(std::string("mivoTGAImage:loadImage(): possible internal targa loading error. ") + file->path +
                   " is stored right to left, and is read left to right");
    if (descriptor & 0xC0)
    {
        reportOtherImageFormat("mivoTGAImage::loadImage(): targa interleaving is not supported.");
        return 1;
    }
    // Sizes are stored low byte first whatever the host's byte order: the bytes 0x80, 0x02 give
    // 640.
    info.width = uint32_t(header[12]) | uint32_t(header[13]) << 8;
    info.height = uint32_t(header[14]) | uint32_t(header[15]) << 8;
    if (info.width == 0 || info.height == 0)
    {
        reportOtherImageFormat("mivoTGAImage::loadImage(): specified targa file has a broken header.");
        return 1;
    }
    info.bitsPerPixel = bits;
    info.topLeft = (descriptor & 0x20) != 0;
    info.idLength = header[0];
    info.imageType = header[2];
    return 0;
}

// Fills destination with the picture's texels; false, with the kind and
// the cause of the refusal (none for a stop), when it cannot.
bool readTargaPixels(mivoStdioFile* file, uint8_t* destination, const TargaInfo& info, mivoImageRefusalKind& kind,
                     std::string& cause)
{
    // The header check let no colour map through, so the texels follow the 18 header bytes and the
    // id field directly: an id of 10 bytes puts them at offset 28.
    stdioSeek(file, 18 + info.idLength, 0);
    const size_t texelBytes = info.bitsPerPixel / 8;
    const size_t texels = size_t(info.width) * info.height;
    const auto refuse = [&](mivoImageRefusalKind refusal, std::string why)
    {
        kind = refusal;
        cause = std::move(why);
        return false;
    };
    const auto refuseShortBody = [&]
    {
        return refuse(mivoImageRefusalKind::kShortBody,
                      "its body is shorter than its header claims: the file ends before its " + std::to_string(texels) +
                          " texels do");
    };
    // Each outcome of a raw read returns, so only run-length bodies reach the packet loop below.
    if (info.imageType == 2)
        switch (readImageBytes(file, destination, texels * texelBytes))
        {
        case mivoImageBytesRead::kAll:
            return true;
        case mivoImageBytesRead::kShort:
            return refuseShortBody();
        case mivoImageBytesRead::kStopped:
            return refuse(mivoImageRefusalKind::kStopped, std::string());
        }
    size_t done = 0;
    for (size_t packets = 0; done < texels; ++packets)
    {
        // Asked at packets 0, 4096, 8192 and so on, which lets a long picture be abandoned without
        // a query for every packet.
        if (packets % 4096 == 0 && mivoEngineServices::isQuitRequested())
            return refuse(mivoImageRefusalKind::kStopped, std::string());
        uint8_t packet = 0;
        if (stdioRead(&packet, 1, 1, file) != 1)
            return refuseShortBody();
        // The low seven bits hold the texel count less one, and the top bit marks a run: 0x83 is
        // one stored texel repeated 4 times, 0x03 is 4 texels stored one after another.
        const size_t count = size_t(packet & 127) + 1;
        // Checked before the packet's texels are written, as they go straight into destination.
        // With 6 of 8 texels done, a count of 2 finishes the picture and a count of 4 is refused.
        if (done + count > texels)
            return refuse(mivoImageRefusalKind::kDamaged,
                          "mivoTGAImage::loadImage(): internal targa loading error. (a run-length packet passes the "
                          "picture's last texel)");
        uint8_t* target = destination + done * texelBytes;
        const size_t wanted = (packet & 128) ? texelBytes : count * texelBytes;
        if (stdioRead(target, 1, wanted, file) != wanted)
            return refuseShortBody();
        // The read above put the run's texel at target, so only the other count - 1 places are
        // filled; a run of one copies nothing.
        if (packet & 128)
            for (size_t i = 1; i < count; ++i)
                memcpy(target + i * texelBytes, target, texelBytes);
        done += count;
    }
    return true;
}
} // namespace

// The probe accepts a file on its header alone; a short or damaged body comes to light only in
// loadImage().
mivoImage* createTGAImage(const std::string& path)
{
    return loadImageOfFormat(
        path,
        [](mivoStdioFile* file)
        {
            TargaInfo info;
            return readTargaHeader(file, info) == 0;
        },
        [](const std::string& name) -> mivoImage* { return new mivoTGAImage(name); });
}

mivoImage* mivoTGAImage::loadImage()
{
    mivoStdioFile* file = openImageFile(m_name, "mivoTGAImage::loadImage(): image does not exist :");
    if (!file)
        return nullptr;
    TargaInfo info;
    if (readTargaHeader(file, info) != 0)
    {
        stdioClose(file);
        return nullptr;
    }
    // The starting kind belongs to the allocation, which reports only a cause. A non-empty cause
    // skips the pixel reader and leaves this kind in place; the reader sets its own kind when it
    // refuses.
    mivoImageRefusalKind kind = mivoImageRefusalKind::kOverBudget;
    std::string cause = allocateWithinBudget({.width = info.width,
                                              .height = info.height,
                                              .format = UNCOMPRESSED_BYTES_BGRA,
                                              .components = int32_t(info.bitsPerPixel / 8)});
    const bool read = cause.empty() && readTargaPixels(file, m_pixels.get(), info, kind, cause);
    stdioClose(file);
    if (!read)
    {
        // The reader may have stopped halfway, so the partly filled pixels are dropped before the
        // refusal is reported.
        m_pixels.reset();
        refuseImage(m_name, kind, cause);
        return nullptr;
    }
    if (info.topLeft)
    {
        const size_t rowBytes = size_t(info.width) * info.bitsPerPixel / 8;
        // Swaps rows from both ends towards the middle: with 5 rows, 0 and 4 change places, then 1
        // and 3, and row 2 stays. A single row needs no swap.
        for (uint32_t top = 0, bottom = info.height - 1; top < bottom; ++top, --bottom)
            std::swap_ranges(m_pixels.get() + top * rowBytes, m_pixels.get() + (top + 1) * rowBytes,
                             m_pixels.get() + bottom * rowBytes);
    }
    return this;
}

void mivoTGAImage::saveImage()
{
    // Refuse before opening: opening for writing empties an existing file.
    const uint32_t bits = isByteFormat(m_format) ? uint32_t(m_components) * 8 : 0;
    // Formats that do not hold bytes have bits set to 0 and fail here too. The size limit comes
    // from the header, which has 16 bits for each side.
    if ((bits != 24 && bits != 32) || !m_pixels || width() > 0xFFFF || height() > 0xFFFF)
    {
        logError("mivoTGAImage::saveImage(): only 24- and 32-bits images can be saved in targa format.");
        return;
    }
    mivoStdioFile* file = stdioOpenModeFirst("wb", m_name.c_str());
    if (!file)
    {
        logError("mivoTGAImage::saveImage(): could not create file :" + m_name);
        return;
    }
    uint8_t header[18] = {};
    // The body is written raw, even for a picture that was read from a run-length file.
    header[2] = 2;
    header[12] = uint8_t(width());
    header[13] = uint8_t(width() >> 8);
    header[14] = uint8_t(height());
    header[15] = uint8_t(height() >> 8);
    header[16] = uint8_t(bits);
    // Gives the alpha bit count that readTargaHeader() demands, and leaves the top-left bit clear
    // because the rows are stored bottom first.
    header[17] = bits == 32 ? 8 : 0;
    stdioWrite(header, 1, 18, file);
    stdioWrite(m_pixels.get(), 1, size_t(width()) * height() * bits / 8, file);
    stdioClose(file);
}
