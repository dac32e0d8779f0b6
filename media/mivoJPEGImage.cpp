#include "media/mivoJPEGImage.h"

#include "core/mivoEngineServices.h"
#include "core/mivoLog.h"
#include "core/mivoStdioFile.h"
#include "media/mivoImageLimits.h"
#include "media/mivoImageLoaders.h"
#include "media/mivoImageRefusal.h"

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdio>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

namespace
{
constexpr size_t kBufferSize = 4096;
// libjpeg's small allocations (its tables, control blocks and row pointers)
// come out of pools of 16000 bytes and more, which it counts whole; each row
// of samples it allocates is padded to 64 bytes for its SIMD code.
constexpr uint64_t kJpegPoolBytes = 24 * 1024;
constexpr uint64_t kJpegPoolBytesPerComponent = 2 * 1024;
constexpr uint64_t kJpegRowAlignment = 64;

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

// The standard error manager, with the exit replaced by a jump back. The
// message of the error that ended the decoding, or of the engine's own
// refusal from the progress monitor, is kept as the cause.
struct mivoJpegError
{
    jpeg_error_mgr pub;
    jmp_buf jump;
    mivoImageRefusalKind kind;
    bool fromLibrary; // the cause is libjpeg's own message
    char cause[512];
};

[[noreturn]] void jumpBack(mivoJpegError* error)
{
    longjmp(error->jump, 1);
}

void jumpingErrorExit(j_common_ptr info)
{
    mivoJpegError* error = reinterpret_cast<mivoJpegError*>(info->err);
    (*info->err->format_message)(info, error->cause);
    error->kind = mivoImageRefusalKind::kDamaged;
    error->fromLibrary = true;
    jumpBack(error);
}

// The decoder's progress: the scans counted so far and the blocks they
// decode, against every block of the picture.
struct mivoJpegProgress
{
    jpeg_progress_mgr pub;
    int scan;
    uint64_t blocks;
    uint64_t decoded;
};

[[noreturn]] void refuseWhileDecoding(mivoJpegError* error, mivoImageRefusalKind kind, const char* cause)
{
    error->kind = kind;
    std::snprintf(error->cause, sizeof error->cause, "%s", cause);
    jumpBack(error);
}

// Looked at once per row of blocks while the scans are read and once per
// row while the picture is written out: a stop asked for ends the decoding.
// So does a file whose scans go past what any encoder writes, counted before
// each scan is decoded: every scan is a pass over the blocks of its
// components, so their number is what a file of empty scans uses against
// the decoder.
void watchDecoding(j_common_ptr common)
{
    j_decompress_ptr info = reinterpret_cast<j_decompress_ptr>(common);
    mivoJpegError* error = reinterpret_cast<mivoJpegError*>(info->err);
    mivoJpegProgress* progress = reinterpret_cast<mivoJpegProgress*>(info->progress);
    if (mivoEngineServices::isQuitRequested())
        refuseWhileDecoding(error, mivoImageRefusalKind::kStopped, "");
    if (info->input_scan_number == progress->scan)
        return;
    progress->scan = info->input_scan_number;
    if (progress->scan > kMivoMaxJpegScans)
    {
        char cause[128];
        std::snprintf(cause, sizeof cause, "it has more than %d scans, more than any encoder writes",
                      kMivoMaxJpegScans);
        refuseWhileDecoding(error, mivoImageRefusalKind::kDamaged, cause);
    }
    for (int c = 0; c < info->comps_in_scan && c < MAX_COMPS_IN_SCAN; ++c)
        if (const jpeg_component_info* component = info->cur_comp_info[c])
            progress->decoded += uint64_t(component->width_in_blocks) * component->height_in_blocks;
    if (progress->decoded > kMivoMaxJpegPassesPerBlock * progress->blocks)
    {
        char cause[160];
        std::snprintf(cause, sizeof cause,
                      "its %d scans decode its blocks more than %d times over, more than any encoder writes",
                      progress->scan, kMivoMaxJpegPassesPerBlock);
        refuseWhileDecoding(error, mivoImageRefusalKind::kDamaged, cause);
    }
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
} // namespace

uint64_t jpegDecoderBytes(const jpeg_decompress_struct& info)
{
    if (!info.progressive_mode && info.comps_in_scan >= info.num_components)
        return 0;
    const auto roundUp = [](uint64_t value, uint64_t step) { return step ? (value + step - 1) / step * step : value; };
    const uint64_t maxH = uint64_t(std::max(info.max_h_samp_factor, 1));
    const uint64_t maxV = uint64_t(std::max(info.max_v_samp_factor, 1));
    // Smooth upsampling of a component of half the vertical resolution reads
    // a row group above and below, which two more groups in each row buffer hold.
    bool contextRows = false;
    for (int c = 0; c < info.num_components; ++c)
        contextRows = contextRows || uint64_t(info.comp_info[c].v_samp_factor) * 2 == maxV;
    // The tables and control blocks, in libjpeg's pools.
    uint64_t bytes = kJpegPoolBytes;
    for (int c = 0; c < info.num_components; ++c)
    {
        const jpeg_component_info& component = info.comp_info[c];
        const uint64_t h = uint64_t(component.h_samp_factor);
        const uint64_t v = uint64_t(component.v_samp_factor);
        // Every coefficient block of the component, kept until its last scan.
        bytes += roundUp(component.width_in_blocks, h) * roundUp(component.height_in_blocks, v) * sizeof(JBLOCK);
        // The rows decoded from a row of blocks, each row padded for SIMD.
        bytes += roundUp(uint64_t(component.width_in_blocks) * DCTSIZE, kJpegRowAlignment) * v *
                 (contextRows ? DCTSIZE + 2 : DCTSIZE);
        // A component sampled below the largest factors is upsampled into rows of its own.
        if (h != maxH || v != maxV)
            bytes += roundUp(roundUp(info.output_width, maxH), kJpegRowAlignment) * maxV;
        bytes += kJpegPoolBytesPerComponent;
    }
    return bytes;
}

namespace
{
// Allocates the image's block for the header's picture within the budget,
// counting libjpeg's own buffers; false with the cause in error when it is
// refused. The cause lives here, out of reach of libjpeg's jumps.
bool allocateWithinBudget(mivoImage& image, const mivoImageShape& shape, uint64_t decoderBytes, mivoJpegError& error)
{
    const std::string refusal = image.allocateWithinBudget(shape, decoderBytes);
    if (refusal.empty())
        return true;
    error.kind = mivoImageRefusalKind::kOverBudget;
    std::snprintf(error.cause, sizeof error.cause, "%s", refusal.c_str());
    return false;
}

// Reads the whole file into image, bottom row first; false after filling
// error with the cause on any libjpeg error or refusal. Nothing with a
// destructor lives here across a libjpeg call: an error jumps back.
bool decode(mivoStdioFile* file, mivoImage* image, mivoJpegError& error)
{
    jpeg_decompress_struct info;
    info.err = jpeg_std_error(&error.pub);
    error.pub.error_exit = jumpingErrorExit;
    mivoJpegProgress progress = {};
    progress.pub.progress_monitor = watchDecoding;
    if (setjmp(error.jump))
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    info.progress = &progress.pub;
    useStdioSource(&info, file);
    jpeg_read_header(&info, TRUE);
    jpeg_calc_output_dimensions(&info);
    // CMYK (and YCCK, which libjpeg turns into CMYK) arrives as four
    // components and becomes R, G, B; Adobe's files store it inverted.
    const bool cmyk = info.out_color_space == JCS_CMYK && info.output_components == 4;
    const int32_t components = cmyk ? 3 : info.output_components;
    const mivoImageShape shape{.width = info.output_width,
                               .height = info.output_height,
                               .format = UNCOMPRESSED_BYTES,
                               .components = components};
    for (int c = 0; c < info.num_components; ++c)
        progress.blocks += uint64_t(info.comp_info[c].width_in_blocks) * info.comp_info[c].height_in_blocks;
    // A lying frame header must not make libjpeg, or the image, allocate for it.
    if (!allocateWithinBudget(*image, shape, jpegDecoderBytes(info), error))
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    // What is left of the budget once the pixels are counted bounds libjpeg's
    // own allocations too, whatever its environment (JPEGMEM) says: past it
    // libjpeg fails rather than allocating. An admitted picture's decoder
    // bytes, counted as libjpeg counts them, stay within it.
    const uint64_t pixels = imageCost(shape).pixels;
    info.mem->max_memory_to_use = long(std::min<uint64_t>(kMivoImageBudgetBytes - pixels, LONG_MAX));
    uint8_t* pixelRows = image->levelData(0, 0);
    jpeg_start_decompress(&info);
    const size_t rowBytes = size_t(info.output_width) * size_t(components);
    // From libjpeg's pool: an error jumps past any destructor here.
    JSAMPARRAY inks =
        cmyk ? (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE, info.output_width * 4, 1)
             : nullptr;
    while (info.output_scanline < info.output_height)
    {
        uint8_t* destination = pixelRows + size_t(info.output_height - 1 - info.output_scanline) * rowBytes;
        JSAMPROW row = cmyk ? inks[0] : destination;
        jpeg_read_scanlines(&info, &row, 1);
        if (cmyk)
            cmykToRgb(inks[0], destination, info.output_width, info.saw_Adobe_marker);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

bool encode(mivoStdioFile* file, uint32_t width, uint32_t height, const uint8_t* pixels, mivoJpegError& error)
{
    jpeg_compress_struct info;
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
    // The start-of-image marker and the next marker's first byte: the probe
    // reads no more, and the load reads the header and the scans once.
    return loadImageOfFormat(
        path,
        [](mivoStdioFile* file)
        {
            uint8_t signature[3] = {};
            return stdioRead(signature, 1, 3, file) == 3 && signature[0] == 0xFF && signature[1] == 0xD8 &&
                   signature[2] == 0xFF;
        },
        [](const std::string& name) -> mivoImage* { return new mivoJPEGImage(name); });
}

mivoImage* mivoJPEGImage::loadImage()
{
    mivoStdioFile* file = openImageFile(m_name, "image does not exist :");
    if (!file)
        return nullptr;
    mivoJpegError error = {};
    const bool read = decode(file, this, error);
    stdioClose(file);
    if (!read)
    {
        // A picture left half decoded is no picture.
        m_pixels.reset();
        refuseImage(m_name, error.kind,
                    error.fromLibrary ? "an error occured while reading JPEG: " + std::string(error.cause)
                                      : std::string(error.cause));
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
    mivoJpegError error = {};
    if (encode(file, width(), height(), m_pixels.get(), error))
    {
        stdioClose(file);
        return;
    }
    logError("mivoJPEGImage::saveImage(): an error occured while writing JPEG :" + m_name + " (" + error.cause + ")");
    stdioDiscard(file);
}
