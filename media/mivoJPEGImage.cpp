#include "media/mivoJPEGImage.h"

#include "core/mivoLog.h"
#include "core/mivoStdioFile.h"
#include "media/mivoImageLimits.h"
#include "media/mivoImageLoaders.h"

#include <csetjmp>
#include <cstdio>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

namespace
{
constexpr size_t kBufferSize = 4096;

struct mivoJpegSource
{
    jpeg_source_mgr pub;
    mivoStdioFile* file;
    JOCTET* buffer;
    boolean startOfFile;
};

struct mivoJpegDestination
{
    jpeg_destination_mgr pub;
    mivoStdioFile* file;
    JOCTET* buffer;
};

// The standard error manager, with the exit replaced by a jump back.
struct mivoJpegError
{
    jpeg_error_mgr pub;
    jmp_buf jump;
};

void jumpingErrorExit(j_common_ptr info)
{
    (*info->err->output_message)(info);
    longjmp(reinterpret_cast<mivoJpegError*>(info->err)->jump, 1);
}

void initSource(j_decompress_ptr info)
{
    reinterpret_cast<mivoJpegSource*>(info->src)->startOfFile = TRUE;
}

boolean fillInput(j_decompress_ptr info)
{
    mivoJpegSource* source = reinterpret_cast<mivoJpegSource*>(info->src);
    size_t count = stdioRead(source->buffer, 1, kBufferSize, source->file);
    if (count == 0)
    {
        if (source->startOfFile)
            ERREXIT(info, JERR_INPUT_EMPTY);
        WARNMS(info, JWRN_JPEG_EOF);
        source->buffer[0] = 0xFF;
        source->buffer[1] = JPEG_EOI;
        count = 2;
    }
    source->pub.next_input_byte = source->buffer;
    source->pub.bytes_in_buffer = count;
    source->startOfFile = FALSE;
    return TRUE;
}

void skipInput(j_decompress_ptr info, long count)
{
    jpeg_source_mgr* source = info->src;
    if (count <= 0)
        return;
    while (count > long(source->bytes_in_buffer))
    {
        count -= long(source->bytes_in_buffer);
        fillInput(info);
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= size_t(count);
}

void termSource(j_decompress_ptr) {}

void useStdioSource(j_decompress_ptr info, mivoStdioFile* file)
{
    mivoJpegSource* source = static_cast<mivoJpegSource*>(
        (*info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, sizeof(mivoJpegSource)));
    source->buffer = static_cast<JOCTET*>(
        (*info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, kBufferSize));
    source->pub.init_source = initSource;
    source->pub.fill_input_buffer = fillInput;
    source->pub.skip_input_data = skipInput;
    source->pub.resync_to_restart = jpeg_resync_to_restart;
    source->pub.term_source = termSource;
    source->pub.bytes_in_buffer = 0;
    source->pub.next_input_byte = nullptr;
    source->file = file;
    info->src = &source->pub;
}

void initDestination(j_compress_ptr info)
{
    mivoJpegDestination* destination = reinterpret_cast<mivoJpegDestination*>(info->dest);
    destination->buffer =
        static_cast<JOCTET*>((*info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE, kBufferSize));
    destination->pub.next_output_byte = destination->buffer;
    destination->pub.free_in_buffer = kBufferSize;
}

boolean emptyOutput(j_compress_ptr info)
{
    mivoJpegDestination* destination = reinterpret_cast<mivoJpegDestination*>(info->dest);
    if (stdioWrite(destination->buffer, 1, kBufferSize, destination->file) != kBufferSize)
        ERREXIT(info, JERR_FILE_WRITE);
    destination->pub.next_output_byte = destination->buffer;
    destination->pub.free_in_buffer = kBufferSize;
    return TRUE;
}

void termDestination(j_compress_ptr info)
{
    mivoJpegDestination* destination = reinterpret_cast<mivoJpegDestination*>(info->dest);
    const size_t count = kBufferSize - destination->pub.free_in_buffer;
    if (count > 0 && stdioWrite(destination->buffer, 1, count, destination->file) != count)
        ERREXIT(info, JERR_FILE_WRITE);
}

void useStdioDestination(j_compress_ptr info, mivoStdioFile* file)
{
    mivoJpegDestination* destination = static_cast<mivoJpegDestination*>(
        (*info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, sizeof(mivoJpegDestination)));
    destination->pub.init_destination = initDestination;
    destination->pub.empty_output_buffer = emptyOutput;
    destination->pub.term_destination = termDestination;
    destination->file = file;
    info->dest = &destination->pub;
}

// One row of C, M, Y, K texels to R, G, B: each colour is what its ink and
// the black ink leave of full intensity. Inverted rows hold 255 - ink.
void cmykToRgb(const uint8_t* inks, uint8_t* rgb, uint32_t width, bool inverted)
{
    for (uint32_t x = 0; x < width; ++x, inks += 4, rgb += 3)
    {
        const uint32_t white = inverted ? inks[3] : 255u - inks[3];
        for (int c = 0; c < 3; ++c)
        {
            const uint32_t left = inverted ? inks[c] : 255u - inks[c];
            rgb[c] = uint8_t((left * white + 127) / 255);
        }
    }
}

// Reads the header and starts decompression; false on any libjpeg error.
// With image set the scanlines are read into it bottom-up as well.
bool decode(mivoStdioFile* file, mivoImage* image, uint8_t* (*prepare)(mivoImage*, uint32_t, uint32_t, int32_t))
{
    jpeg_decompress_struct info;
    mivoJpegError error;
    info.err = jpeg_std_error(&error.pub);
    error.pub.error_exit = jumpingErrorExit;
    if (setjmp(error.jump))
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    useStdioSource(&info, file);
    jpeg_read_header(&info, TRUE);
    // A lying frame header must not make libjpeg allocate for it.
    if (!imageSizeSane(info.image_width, info.image_height, uint64_t(info.num_components)))
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_start_decompress(&info);
    if (image)
    {
        // CMYK (and YCCK, which libjpeg turns into CMYK) arrives as four
        // components and becomes R, G, B; Adobe's files store it inverted.
        const bool cmyk = info.out_color_space == JCS_CMYK && info.output_components == 4;
        const int32_t components = cmyk ? 3 : info.output_components;
        uint8_t* pixels = prepare(image, info.output_width, info.output_height, components);
        if (!pixels)
        {
            jpeg_destroy_decompress(&info);
            return false;
        }
        const size_t rowBytes = size_t(info.output_width) * size_t(components);
        // From libjpeg's pool: an error jumps past any destructor here.
        JSAMPARRAY inks = cmyk ? (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                                           info.output_width * 4, 1)
                               : nullptr;
        while (info.output_scanline < info.output_height)
        {
            uint8_t* destination = pixels + size_t(info.output_height - 1 - info.output_scanline) * rowBytes;
            JSAMPROW row = cmyk ? inks[0] : destination;
            jpeg_read_scanlines(&info, &row, 1);
            if (cmyk)
                cmykToRgb(inks[0], destination, info.output_width, info.saw_Adobe_marker);
        }
        jpeg_finish_decompress(&info);
    }
    jpeg_destroy_decompress(&info);
    return true;
}

uint8_t* allocateFor(mivoImage* image, uint32_t width, uint32_t height, int32_t components)
{
    if (!imageSizeSane(width, height, uint64_t(components)))
        return nullptr;
    image->allocate(width, height, 1, components, UNCOMPRESSED_BYTES, false, 1);
    return image->levelData(0, 0);
}

bool encode(mivoStdioFile* file, uint32_t width, uint32_t height, const uint8_t* pixels)
{
    jpeg_compress_struct info;
    mivoJpegError error;
    info.err = jpeg_std_error(&error.pub);
    error.pub.error_exit = jumpingErrorExit;
    if (setjmp(error.jump))
    {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    useStdioDestination(&info, file);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    const size_t rowBytes = size_t(width) * 3;
    while (info.next_scanline < height)
    {
        JSAMPROW row = const_cast<uint8_t*>(pixels) + size_t(height - 1 - info.next_scanline) * rowBytes;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}
} // namespace

mivoImage* createJPEGImage(const std::string& path)
{
    return loadImageOfFormat(
        path, [](mivoStdioFile* file) { return decode(file, nullptr, nullptr); },
        [](const std::string& name) -> mivoImage* { return new mivoJPEGImage(name); });
}

mivoImage* mivoJPEGImage::loadImage()
{
    mivoStdioFile* file = stdioOpenModeFirst("rb", m_name.c_str());
    if (!file)
    {
        logError("image does not exist :" + m_name);
        return nullptr;
    }
    const bool read = decode(file, this, allocateFor);
    stdioClose(file);
    if (!read)
    {
        logError("an error occured while reading JPEG :" + m_name);
        return nullptr;
    }
    return this;
}

void mivoJPEGImage::saveImage()
{
    if (m_name.empty())
        return;
    // Refuse before opening: opening for writing empties an existing file.
    if (m_components != 3 || m_format != UNCOMPRESSED_BYTES || !m_pixels)
    {
        logError("mivoJPEGImage::saveImage(): only 3-component output image is supported for JPEG format!");
        return;
    }
    mivoStdioFile* file = stdioOpenModeFirst("wb", m_name.c_str());
    if (!file)
    {
        logError("mivoJPEGImage::saveImage(): could not create file :" + m_name);
        return;
    }
    if (!encode(file, width(), height(), m_pixels.get()))
        logError("mivoJPEGImage::saveImage(): an error occured while writing JPEG :" + m_name);
    stdioClose(file);
}
