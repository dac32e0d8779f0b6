/*
 * Reads and writes uncompressed bitmaps through functions that work on an open file, and wraps
 * them in an image class that opens, checks and closes it. Loading goes from the header to the
 * size limits, then the file's length, then allocation, and only then the pixels, so a false
 * header is refused before it costs memory. The header reader fills the BitmapInfo that the pixel
 * reader depends on, so it must run first. Saving checks the image before the file is opened and
 * writes rows in the order they are stored.
 */
#include "media/mivoBMPImage.h"

#include "core/mivoEngineServices.h"
#include "core/mivoLog.h"
#include "core/mivoStdioFile.h"
#include "media/mivoImageLimits.h"
#include "media/mivoImageLoaders.h"
#include "media/mivoImageRefusal.h"

#include <string>
#include <vector>

namespace
{
// The 14-byte file header and the 40-byte version 3 info header, read and written as one block.
constexpr size_t kHeaderSize = 54;

// Assembled byte by byte, so neither the host's byte order nor the pointer's alignment matters.
uint32_t read16(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}

uint32_t read32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void put16(uint8_t* p, uint32_t value)
{
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
}

// Refuses a bitmap's header (see refuseImageHeader); 1, the header's failure.
int refuseHeader(const char* line, mivoImageRefusalKind kind, const std::string& cause)
{
    refuseImageHeader(line, kind, cause);
    return 1;
}

void put32(uint8_t* p, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(value >> (8 * i));
}
} // namespace

// Seeks to the start itself, so the file's position on entry does not matter. info is written only
// on success; after a failure it still holds what the caller put there.
int mivoBMPLibrary::bmp_stdio_header(mivoStdioFile* file, BitmapInfo* info)
{
    if (!info)
    {
        logError("mivoBMPLibrary::bmp_stdio_header(): null header structure provided.");
        return 1;
    }
    uint8_t header[kHeaderSize] = {};
    stdioSeek(file, 0, 0);
    const size_t got = stdioRead(header, 1, kHeaderSize, file);
    const char* const incorrect = "mivoBMPLibrary::bmp_stdio_header(): provided file has an incorrect header.";
    // The letters B and M read as a little-endian number. A file without them is reported as
    // another format rather than as a damaged bitmap, since the caller may be probing.
    if (got < 2 || read16(header) != 0x4D42)
    {
        reportOtherImageFormat(incorrect);
        return 1;
    }
    // From here on the file is a bitmap: one this reader does not read is
    // refused with its cause.
    if (got != kHeaderSize)
        return refuseHeader(incorrect, mivoImageRefusalKind::kShortBody,
                            "its header is cut short: the file holds " + std::to_string(got) + " of its " +
                                std::to_string(kHeaderSize) + " bytes");
    // The info header begins at byte 14 with its own length, which tells the versions apart; the
    // offsets used below hold for the 40-byte one.
    const uint32_t infoSize = read32(header + 14);
    if (infoSize != 40)
        return refuseHeader("mivoBMPLibrary::bmp_stdio_header(): provided file has an unsupported version. Only V3 "
                            "bitmaps are supported",
                            mivoImageRefusalKind::kDamaged,
                            "it is a bitmap whose info header is " + std::to_string(infoSize) +
                                " bytes long; the BMP reader reads version 3 (40 bytes) only");
    const uint32_t bits = read16(header + 28);
    if (bits != 24 && bits != 32)
        return refuseHeader("mivoBMPLibrary::bmp_stdio_header(): provided file has an unsupported bits-per-pixel rate.",
                            mivoImageRefusalKind::kDamaged,
                            "it is a bitmap of " + std::to_string(bits) +
                                " bits a pixel; the BMP reader reads 24 and 32 only");
    const uint32_t compression = read32(header + 30);
    if (compression != 0)
        return refuseHeader("mivoBMPLibrary::bmp_stdio_header(): provided file has an unsupported compression method.",
                            mivoImageRefusalKind::kDamaged,
                            "it is a bitmap compressed by method " + std::to_string(compression) +
                                "; the BMP reader reads uncompressed ones (method 0) only");
    // Both are signed in the file but read as unsigned: a height of -2 arrives here as 4294967294,
    // passes the zero test and is left to loadImage.
    const uint32_t width = read32(header + 18);
    const uint32_t height = read32(header + 22);
    // Sizes against the budget and the body are the loader's to refuse,
    // before anything is allocated.
    if (width == 0 || height == 0)
        return refuseHeader(incorrect, mivoImageRefusalKind::kDamaged, "its header gives it a width or height of 0");
    info->width = width;
    info->height = height;
    info->bitsPerPixel = bits;
    // Where the pixels start, which may lie beyond byte 54. It is not checked here; loadImage
    // counts it in the length it requires.
    info->dataOffset = read32(header + 10);
    return 0;
}

// Returns 1 for a missing argument or a requested stop. A file that ends early is only warned
// about and still returns 0, with the unread part of destination left as it was.
int mivoBMPLibrary::bmp_stdio_read(const BitmapInfo* info, mivoStdioFile* file, uint8_t* destination)
{
    if (!destination)
    {
        logError("mivoBMPLibrary::bmp_stdio_read(): provided data pointer is null.");
        return 1;
    }
    // A width of 0 is BitmapInfo's initial value, and bmp_stdio_header never succeeds with it, so
    // it marks a header that was not read.
    if (!info || info->width == 0)
    {
        logError("mivoBMPLibrary::bmp_stdio_read(): bmp_stdio_header() needs to be called first.");
        return 1;
    }
    stdioSeek(file, info->dataOffset, 0);
    if (info->bitsPerPixel == 24)
    {
        const size_t rowBytes = size_t(info->width) * 3;
        // Rows are padded to a multiple of 4 bytes. Since 3 * width + width is such a multiple,
        // the padding is width modulo 4: width 5 has 15 + 1 bytes, width 7 has 21 + 3.
        const uint32_t padding = info->width & 3;
        for (uint32_t row = 0; row < info->height; ++row)
        {
            // A stop asked for ends the reading, unlogged: the loader says why.
            if (row % 256 == 0 && mivoEngineServices::isQuitRequested())
                return 1;
            if (stdioRead(destination + row * rowBytes, 1, rowBytes, file) != rowBytes)
            {
                logWarning("mivoBMPLibrary::bmp_stdio_read(): bitmap read error.");
                break;
            }
            // Moves on from the current position, so destination receives rows without their
            // padding.
            stdioSeek(file, padding, 1);
        }
        return 0;
    }
    // Rows of 4-byte pixels need no padding, so the whole body is read in one piece.
    const size_t bytes = size_t(info->width) * info->height * 4;
    const mivoImageBytesRead read = readImageBytes(file, destination, bytes);
    if (read == mivoImageBytesRead::kStopped)
        return 1;
    if (read == mivoImageBytesRead::kShort)
        logWarning("mivoBMPLibrary::bmp_stdio_read(): bitmap read error.");
    return 0;
}

// Separate from the writing so that saveImage can ask before it opens the file; bmp_stdio_write
// asks again for callers that come to it directly.
int mivoBMPLibrary::bmp_check_write(const BitmapInfo* info, const uint8_t* data)
{
    if (!data)
    {
        logError("mivoBMPLibrary::bmp_stdio_write(): provided data pointer is null.");
        return 1;
    }
    if (!info)
    {
        logError("mivoBMPLibrary::bmp_stdio_write(): provided bitmap info pointer is null.");
        return 1;
    }
    if (info->bitsPerPixel != 24 && info->bitsPerPixel != 32)
    {
        logError("mivoBMPLibrary::bmp_stdio_write(): only 32- and 24-bits bitmaps are supported");
        return 1;
    }
    return 0;
}

// Expects data packed without padding, as bmp_stdio_read leaves it, and writes from the file's
// current position.
int mivoBMPLibrary::bmp_stdio_write(const BitmapInfo* info, mivoStdioFile* file, const uint8_t* data)
{
    if (bmp_check_write(info, data) != 0)
        return 1;
    const uint32_t padding = info->bitsPerPixel == 24 ? (info->width & 3) : 0;
    // Padding of all rows plus the pixels: 5 x 2 at 24 bits gives 2 * 1 + 5 * 2 * 24 / 8 = 32
    // bytes, and a file size of 86 with the header.
    const uint32_t imageSize = info->height * padding + info->width * info->height * info->bitsPerPixel / 8;
    uint8_t header[kHeaderSize] = {};
    put16(header, 0x4D42);
    put32(header + 2, imageSize + kHeaderSize);
    put32(header + 10, kHeaderSize);
    // Fields not set here stay 0 from the initialiser. That includes the compression method at
    // byte 30, where 0 means uncompressed and is the one value bmp_stdio_header accepts.
    put32(header + 14, 40);
    put32(header + 18, info->width);
    put32(header + 22, info->height);
    put16(header + 26, 1);
    put16(header + 28, info->bitsPerPixel);
    put32(header + 34, imageSize);
    // Horizontal and vertical resolution in pixels per metre, about 75 per inch.
    put32(header + 38, 2952);
    put32(header + 42, 2952);
    stdioWrite(header, 1, kHeaderSize, file);
    if (info->bitsPerPixel == 24)
    {
        const size_t rowBytes = size_t(info->width) * 3;
        const uint8_t zeros[4] = {};
        for (uint32_t row = 0; row < info->height; ++row)
        {
            stdioWrite(data + row * rowBytes, 1, rowBytes, file);
            // Writes at most 3 of the 4 zeros, and none when the width is a multiple of 4.
            stdioWrite(zeros, 1, padding, file);
        }
    }
    else
        stdioWrite(data, 1, size_t(info->width) * info->height * 4, file);
    return 0;
}

// The first function only decides whether the file is a readable bitmap, and its info is dropped;
// loadImage reads the header again for itself.
mivoImage* createBMPImage(const std::string& path)
{
    return loadImageOfFormat(
        path,
        [](mivoStdioFile* file)
        {
            mivoBMPLibrary::BitmapInfo info;
            return mivoBMPLibrary::bmp_stdio_header(file, &info) == 0;
        },
        [](const std::string& name) -> mivoImage* { return new mivoBMPImage(name); });
}

// Returns this object on success and null on failure, with the file closed on each path.
mivoImage* mivoBMPImage::loadImage()
{
    mivoStdioFile* file = openImageFile(m_name, "image does not exist :");
    if (!file)
        return nullptr;
    mivoBMPLibrary::BitmapInfo info;
    if (mivoBMPLibrary::bmp_stdio_header(file, &info) != 0)
    {
        stdioClose(file);
        return nullptr;
    }
    // For use only while the file is open, since it closes it; the failures after the pixel read
    // below therefore do not go through it.
    const auto refuse = [&](mivoImageRefusalKind kind, const std::string& cause)
    {
        stdioClose(file);
        refuseImage(m_name, kind, cause);
        return nullptr;
    };
    // A negative height (a top-down bitmap) or width reads as a huge one.
    if (info.width > 0x7FFFFFFFu || info.height > 0x7FFFFFFFu)
        return refuse(mivoImageRefusalKind::kDamaged,
                      "its width or height is negative (a top-down bitmap), which the BMP reader does not read");
    // Both depths are laid out under the same blue-first format; the component count, 3 or 4,
    // tells them apart.
    const std::string overBudget = layOutWithinBudget({.width = info.width,
                                                       .height = info.height,
                                                       .format = UNCOMPRESSED_BYTES_BGRA,
                                                       .components = int32_t(info.bitsPerPixel / 8)});
    if (!overBudget.empty())
        return refuse(mivoImageRefusalKind::kOverBudget, overBudget);
    const uint64_t padding = info.bitsPerPixel == 24 ? (info.width & 3) : 0;
    // Computed in 64 bits, which the size limits above keep from wrapping. A 24-bit 5 x 2 picture
    // at offset 54 needs 54 + 2 * (15 + 1) = 86 bytes; the last row's padding counts too.
    const uint64_t needed =
        uint64_t(info.dataOffset) + uint64_t(info.height) * (uint64_t(info.width) * info.bitsPerPixel / 8 + padding);
    const uint64_t available = stdioFileSize(file);
    if (needed > available)
        return refuse(mivoImageRefusalKind::kShortBody,
                      "its body is shorter than its header claims: " + std::to_string(needed) + " bytes, " +
                          std::to_string(available) + " in the file");
    const std::string noMemory = allocatePixels();
    if (!noMemory.empty())
        return refuse(mivoImageRefusalKind::kOverBudget, noMemory);
    const int status = mivoBMPLibrary::bmp_stdio_read(&info, file, m_pixels.get());
    stdioClose(file);
    if (status != 0)
    {
        // Drops the partly filled pixels, so that a stopped load does not leave the object looking
        // loaded.
        m_pixels.reset();
        if (mivoEngineServices::isQuitRequested())
            refuseImage(m_name, mivoImageRefusalKind::kStopped, std::string());
        return nullptr;
    }
    return this;
}

void mivoBMPImage::saveImage()
{
    mivoBMPLibrary::BitmapInfo info;
    info.width = width();
    info.height = height();
    // A format not made of bytes is given 0 bits, which bmp_check_write refuses along with
    // component counts other than 3 and 4.
    info.bitsPerPixel = isByteFormat(m_format) ? uint32_t(m_components) * 8 : 0;
    // Refuse before opening: opening for writing empties an existing file.
    if (mivoBMPLibrary::bmp_check_write(&info, m_pixels.get()) != 0)
        return;
    mivoStdioFile* file = stdioOpenModeFirst("wb", m_name.c_str());
    if (!file)
    {
        logError("mivoBMPImage::saveImage(): failed to open file " + m_name);
        return;
    }
    mivoBMPLibrary::bmp_stdio_write(&info, file, m_pixels.get());
    stdioClose(file);
}
