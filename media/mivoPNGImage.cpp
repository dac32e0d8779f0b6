#include "media/mivoPNGImage.h"

#include "core/mivoLog.h"
#include "media/mivoImageLimits.h"

#include <cstdio>
#include <png.h>
#include <vector>

namespace
{
bool hasPngSignature(FILE* file)
{
    png_byte signature[8];
    return fread(signature, 1, 8, file) == 8 && png_sig_cmp(signature, 0, 8) == 0;
}

// libpng errors jump back into these; they keep no objects with destructors
// alive across the jump.
bool readHeader(png_structp png, png_infop info, FILE* file)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_init_io(png, file);
    png_set_sig_bytes(png, 8);
    png_set_user_limits(png, kMivoMaxImageSide, kMivoMaxImageSide);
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
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    return true;
}

bool readRows(png_structp png, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    return true;
}

bool bindWriter(png_structp png, FILE* file)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_init_io(png, file);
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
    FILE* file = fopen(path.c_str(), "rb");
    if (!file)
    {
        logError("image does not exist :" + path);
        return nullptr;
    }
    const bool isPng = hasPngSignature(file);
    fclose(file);
    if (!isPng)
        return nullptr;
    mivoPNGImage* image = new mivoPNGImage(path);
    if (!image->loadImage())
    {
        delete image;
        return nullptr;
    }
    return image;
}

mivoImage* mivoPNGImage::loadImage()
{
    if (m_name.empty())
        return nullptr;
    FILE* file = fopen(m_name.c_str(), "rb");
    if (!file)
    {
        logError("mivoPNGImage::loadImage(): image does not exist :" + m_name);
        return nullptr;
    }
    if (!hasPngSignature(file))
    {
        logError("mivoPNGImage::loadImage(): file is not a PNG image.");
        fclose(file);
        return nullptr;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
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
    if (!readHeader(png, info, file))
    {
        logError("mivoPNGImage::loadImage(): init_io failed.");
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(file);
        return nullptr;
    }
    const uint32_t width = png_get_image_width(png, info);
    const uint32_t height = png_get_image_height(png, info);
    const int32_t components = png_get_channels(png, info);
    if (!imageSizeSane(width, height, uint64_t(components)) ||
        png_get_rowbytes(png, info) != size_t(width) * components)
    {
        logError("mivoPNGImage::loadImage(): read_image failed.");
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(file);
        return nullptr;
    }
    allocate(width, height, 1, components, UNCOMPRESSED_BYTES, false, 1);
    std::vector<png_bytep> rows(height);
    const size_t rowBytes = size_t(width) * components;
    for (uint32_t i = 0; i < height; ++i)
        rows[i] = m_pixels.get() + size_t(height - 1 - i) * rowBytes;
    const bool read = readRows(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(file);
    if (!read)
    {
        logError("mivoPNGImage::loadImage(): read_image failed.");
        return nullptr;
    }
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
    FILE* file = fopen(m_name.c_str(), "wb");
    if (!file)
    {
        logError("mivoPNGImage::saveImage(): could not create file :" + m_name);
        return;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
    {
        logError("mivoPNGImage::saveImage(): could not create png write structure.");
        fclose(file);
        return;
    }
    png_infop info = png_create_info_struct(png);
    if (!info)
    {
        logError("mivoPNGImage::saveImage(): could not create png info structure.");
        png_destroy_write_struct(&png, nullptr);
        fclose(file);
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
    png_destroy_write_struct(&png, &info);
    fclose(file);
}
