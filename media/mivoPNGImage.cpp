#include "media/mivoPNGImage.h"

#include "core/mivoEngineServices.h"
#include "core/mivoLog.h"
#include "core/mivoStdioFile.h"
#include "media/mivoImageLimits.h"
#include "media/mivoImageLoaders.h"
#include "media/mivoImageRefusal.h"
#include "media/mivoPNGFileBinding.h"
#include "platform/mivoPlatformFiles.h"
#include "platform/mivoWholeFileWriter.h"

#include <cstdio>
#include <png.h>
#include <vector>

namespace
{
// got bytes read into signature, at most 8.
bool isPngSignature(png_const_bytep signature, size_t got)
{
    return got == 8 && png_sig_cmp(signature, 0, 8) == 0;
}

bool hasPngSignature(FILE* file)
{
    png_byte signature[8];
    return isPngSignature(signature, fread(signature, 1, 8, file));
}

// libpng's message of the error that ended the reading, kept as the cause.
struct PngReadError
{
    char message[256];
};

void keepPngError(png_structp png, png_const_charp message)
{
    if (PngReadError* error = static_cast<PngReadError*>(png_get_error_ptr(png)))
        std::snprintf(error->message, sizeof error->message, "%s", message ? message : "");
    png_longjmp(png, 1);
}

// libpng errors jump back into these; they keep no objects with destructors
// alive across the jump.
bool readHeader(png_structp png, png_infop info, FILE* file, int& passes)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_init_io(png, file);
    png_set_sig_bytes(png, 8);
    // Any size the format allows reads as a header; the budget, not libpng,
    // then refuses a picture too large, and says so.
    png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
    png_read_info(png, info);
    // One byte per component whatever the file holds, and as many components
    // as the header's colour type has channels: a colour key (tRNS) on a grey
    // or RGB file stays out of the picture. A palette is no picture of its
    // own (its one channel holds indices), so it becomes the colours it
    // lists: RGB, or RGBA when tRNS gives the entries their alpha, which is
    // then as much a part of each colour as its red.
    const int colourType = png_get_color_type(png, info);
    if (colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    else if (png_get_bit_depth(png, info) < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (colourType == PNG_COLOR_TYPE_PALETTE && png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    png_set_strip_16(png);
    // Interlaced files arrive as whole rows, pass after pass.
    passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    return true;
}

enum class RowsRead
{
    kAll,
    kFailed,
    kStopped,
};

// Reads every pass of every row, looking at the end request now and then.
RowsRead readRows(png_structp png, png_bytepp rows, uint32_t height, int passes)
{
    if (setjmp(png_jmpbuf(png)))
        return RowsRead::kFailed;
    for (int pass = 0; pass < passes; ++pass)
        for (uint32_t y = 0; y < height; ++y)
        {
            if (y % 64 == 0 && mivoEngineServices::isQuitRequested())
                return RowsRead::kStopped;
            png_read_row(png, rows[y], nullptr);
        }
    png_read_end(png, nullptr);
    return RowsRead::kAll;
}

bool bindWriter(png_structp png, mivoWholeFileWriter& file)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    mivoBindPNGWriter(png, file);
    return true;
}

bool writeImage(png_structp png, png_infop info, uint32_t width, uint32_t height, int colourType, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_IHDR(png, info, width, height, 8, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, info);
    return true;
}
} // namespace

mivoImage* createPNGImage(const std::string& path)
{
    if (path.empty())
        return nullptr;
    bool isPng = false;
    if (FILE* file = mivoPlatformOpenForReading(path.c_str()))
    {
        isPng = hasPngSignature(file);
        fclose(file);
    }
    else if (mivoStdioFile* packed = openImageFile(path, "image does not exist :"))
    {
        // Not on the disk, yet in the pack: a PNG there is known for one and
        // refused for its reader's sake, not taken for a missing file.
        png_byte signature[8];
        isPng = isPngSignature(signature, stdioRead(signature, 1, 8, packed));
        stdioClose(packed);
    }
    else
        return nullptr;
    return isPng ? loadOrDelete(new mivoPNGImage(path)) : nullptr;
}

mivoImage* mivoPNGImage::loadImage()
{
    if (m_name.empty())
        return nullptr;
    FILE* file = mivoPlatformOpenForReading(m_name.c_str());
    if (!file)
    {
        mivoStdioFile* packed = stdioOpenModeFirst("rb", m_name.c_str());
        if (packed)
        {
            stdioClose(packed);
            refuseImage(m_name, mivoImageRefusalKind::kDiskOnly,
                        "the PNG reader reads files on the disk only, and this one is in the pack");
        }
        else
            reportMissingImage("mivoPNGImage::loadImage(): image does not exist :", m_name);
        return nullptr;
    }
    if (!hasPngSignature(file))
    {
        refuseImage(m_name, mivoImageRefusalKind::kDamaged, "its signature is not a PNG's");
        fclose(file);
        return nullptr;
    }
    PngReadError error = {};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, keepPngError, nullptr);
    if (!png)
    {
        logError("mivoPNGImage::loadImage(): png_create_read_struct failed.");
        fclose(file);
        return nullptr;
    }
    png_infop info = png_create_info_struct(png);
    if (!info)
    {
        logError("mivoPNGImage::loadImage(): png_create_info_struct failed.");
        png_destroy_read_struct(&png, nullptr, nullptr);
        fclose(file);
        return nullptr;
    }
    const auto refuse = [&](mivoImageRefusalKind kind, const std::string& cause)
    {
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(file);
        m_pixels.reset();
        refuseImage(m_name, kind, cause);
        return nullptr;
    };
    // libpng's error ended the reading: either the file ended first or
    // what it holds does not read.
    const auto refuseLibpngError = [&](const std::string& cutShort, const std::string& unreadable)
    {
        const bool ended = feof(file) != 0;
        return refuse(ended ? mivoImageRefusalKind::kShortBody : mivoImageRefusalKind::kDamaged,
                      (ended ? cutShort : unreadable) + " (libpng: " + error.message + ")");
    };
    int passes = 1;
    if (!readHeader(png, info, file, passes))
        return refuseLibpngError("its header is cut short: the file ends before its first pixels",
                                 "its header does not read");
    const uint32_t width = png_get_image_width(png, info);
    const uint32_t height = png_get_image_height(png, info);
    const int32_t components = png_get_channels(png, info);
    const std::string overBudget =
        layOutWithinBudget({.width = width, .height = height, .format = UNCOMPRESSED_BYTES, .components = components});
    if (!overBudget.empty())
        return refuse(mivoImageRefusalKind::kOverBudget, overBudget);
    const size_t rowBytes = size_t(width) * components;
    if (png_get_rowbytes(png, info) != rowBytes)
        return refuse(mivoImageRefusalKind::kDamaged, "its rows do not come out as one byte per component");
    const std::string noMemory = allocatePixels();
    if (!noMemory.empty())
        return refuse(mivoImageRefusalKind::kOverBudget, noMemory);
    std::vector<png_bytep> rows(height);
    for (uint32_t i = 0; i < height; ++i)
        rows[i] = m_pixels.get() + size_t(height - 1 - i) * rowBytes;
    switch (readRows(png, rows.data(), height, passes))
    {
    case RowsRead::kStopped:
        return refuse(mivoImageRefusalKind::kStopped, std::string());
    case RowsRead::kFailed:
        return refuseLibpngError("its body is shorter than its header claims: the file ends before its last row",
                                 "its pixel data does not read");
    case RowsRead::kAll:
        break;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(file);
    return this;
}

void mivoPNGImage::saveImage()
{
    if (m_name.empty() || !m_pixels)
        return;
    const int32_t components = m_components;
    // Only byte images of 3 or 4 components have a PNG layout here.
    if (m_format != UNCOMPRESSED_BYTES || (components != 3 && components != 4))
    {
        logError("mivoPNGImage::saveImage(): only 3- and 4-component byte images can be saved as PNG.");
        return;
    }
    // Written whole: an earlier file of the name stays unless every byte is.
    mivoWholeFileWriter file(
        m_name, "mivoPNGImage::saveImage(): could not create file :", "mivoPNGImage::saveImage(): could not write ");
    if (!file.isOpen())
        return;
    png_structp png = mivoCreatePNGWriteStruct(file);
    if (!png)
    {
        logError("mivoPNGImage::saveImage(): could not create png write structure.");
        return;
    }
    png_infop info = png_create_info_struct(png);
    if (!info)
    {
        logError("mivoPNGImage::saveImage(): could not create png info structure.");
        png_destroy_write_struct(&png, nullptr);
        return;
    }
    const uint32_t w = width();
    const uint32_t h = height();
    std::vector<png_bytep> rows(h);
    const size_t rowBytes = size_t(w) * components;
    for (uint32_t i = 0; i < h; ++i)
        rows[i] = m_pixels.get() + size_t(h - 1 - i) * rowBytes;
    if (!bindWriter(png, file))
        logError("mivoPNGImage::saveImage(): error at png_init_io()");
    else if (!writeImage(png, info, w, h, components == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, rows.data()))
        logError("mivoPNGImage::saveImage(): error writing png header");
    else
        file.commit();
    png_destroy_write_struct(&png, &info);
}
