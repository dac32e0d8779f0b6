#include "media/mivoImageLimits.h"

#include "media/mivoBMPImage.h"
#include "media/mivoDDSImage.h"
#include "media/mivoHDRImage.h"
#include "media/mivoJPEGImage.h"
#include "media/mivoPNGImage.h"
#include "media/mivoTGAImage.h"
#include "tests/support/mivoHandMadeDds.h"
#include "tests/support/mivoHandMadeJpeg.h"
#include "tests/support/mivoMediaFixture.h"
#include "tests/support/mivoQuitSignalWatch.h"
#include "tests/support/mivoTestApp.h"
#include "tests/support/mivoTestDirectory.h"

#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <optional>
#include <png.h>
#include <string>
#include <vector>
#include <zlib.h>

namespace mivoImageLimitsFiles
{
std::string le16(uint32_t value)
{
    return std::string{char(value), char(value >> 8)};
}

std::string le32(uint32_t value)
{
    return le16(value) + le16(value >> 16);
}

// A DDS header of uncompressed texels of `bits`, with the full chain or none.
std::string dds(uint32_t width, uint32_t height, uint32_t bits, bool chain)
{
    uint32_t levels = 1;
    for (uint32_t side = std::max(width, height); side > 1; side >>= 1)
        ++levels;
    return mivoDdsHeader(width, height, chain ? levels : 0, 0, bits);
}

std::string bmp(uint32_t width, uint32_t height, uint32_t bits)
{
    return "BM" + le32(0) + le32(0) + le32(54) + le32(40) + le32(width) + le32(height) + le16(1) + le16(bits) +
           le32(0) + std::string(20, '\0');
}

std::string tga(uint32_t width, uint32_t height, uint32_t bits)
{
    return std::string{0, 0, 2, 0, 0, 0, 0, 0} + le16(0) + le16(0) + le16(width) + le16(height) +
           std::string{char(bits), char(bits == 32 ? 8 : 0)};
}

// A run-length HDR header and the start of a first scanline.
std::string hdr(uint32_t width, uint32_t height)
{
    return "#?RADIANCE\n\n-Y " + std::to_string(height) + " +X " + std::to_string(width) + "\n" +
           std::string{2, 2, 0, 8, char(128 + 8), 1};
}

std::string be32(uint32_t value)
{
    return std::string{char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}

std::string pngChunk(const char* type, const std::string& data)
{
    const std::string typed = type + data;
    return be32(static_cast<uint32_t>(data.size())) + typed +
           be32(static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), typed.size())));
}

// A PNG whose body ends after its first row: the header, then one IDAT
// chunk holding the start of the compressed rows.
std::string pngFirstRow(uint32_t width, uint32_t height, int colourType)
{
    const uint32_t channels = colourType == PNG_COLOR_TYPE_RGB ? 3 : colourType == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : 1;
    const std::string header = be32(width) + be32(height) + std::string{8, char(colourType), 0, 0, 0};
    std::string row(1 + size_t(width) * channels, char(7));
    row[0] = 0; // no filter
    z_stream stream = {};
    deflateInit(&stream, Z_BEST_SPEED);
    std::string packed(deflateBound(&stream, row.size()) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(row.data());
    stream.avail_in = static_cast<uInt>(row.size());
    stream.next_out = reinterpret_cast<Bytef*>(packed.data());
    stream.avail_out = static_cast<uInt>(packed.size());
    deflate(&stream, Z_SYNC_FLUSH);
    packed.resize(stream.total_out);
    deflateEnd(&stream);
    return std::string("\x89PNG\r\n\x1A\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", packed);
}

// A picture written by libjpeg itself: grey, YCbCr with the first component
// sampled lumaH x lumaV, or CMYK; progressive, or one scan per component.
std::string libjpegFile(uint32_t width, uint32_t height, int components, int lumaH, int lumaV, bool progressive)
{
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(&info);
    info.comp_info[0].h_samp_factor = lumaH;
    info.comp_info[0].v_samp_factor = lumaV;
    jpeg_scan_info scans[MAX_COMPS_IN_SCAN] = {};
    if (progressive)
        jpeg_simple_progression(&info);
    else
    {
        for (int c = 0; c < components; ++c)
        {
            scans[c].comps_in_scan = 1;
            scans[c].component_index[0] = c;
            scans[c].Se = DCTSIZE2 - 1;
        }
        info.scan_info = scans;
        info.num_scans = components;
    }
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> row(size_t(width) * size_t(components));
    while (info.next_scanline < height)
    {
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = uint8_t(i * 7 + info.next_scanline * 3);
        JSAMPROW rows = row.data();
        jpeg_write_scanlines(&info, &rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string bytes(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return bytes;
}

struct JumpingError
{
    jpeg_error_mgr pub;
    jmp_buf jump;
};

// Reads the header of bytes into info and computes its output size; false
// on any libjpeg error. Nothing with a destructor lives here: errors jump.
bool readJpegHeader(jpeg_decompress_struct& info, JumpingError& error, const std::string& bytes)
{
    info.err = jpeg_std_error(&error.pub);
    error.pub.error_exit = [](j_common_ptr common) { longjmp(reinterpret_cast<JumpingError*>(common->err)->jump, 1); };
    error.pub.emit_message = [](j_common_ptr, int) {};
    jpeg_create_decompress(&info);
    if (setjmp(error.jump))
        return false;
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    jpeg_calc_output_dimensions(&info);
    return true;
}

uint64_t decoderBytesOf(const std::string& bytes)
{
    jpeg_decompress_struct info;
    JumpingError error;
    const uint64_t bytesCounted = readJpegHeader(info, error, bytes) ? jpegDecoderBytes(info) : 0;
    jpeg_destroy_decompress(&info);
    return bytesCounted;
}

// Whether libjpeg starts decoding bytes with its memory limit at `limit`
// bytes: it then allocates every buffer it decodes with.
bool libjpegStarts(const std::string& bytes, long limit)
{
    jpeg_decompress_struct info;
    JumpingError error;
    bool started = false;
    if (readJpegHeader(info, error, bytes))
    {
        if (setjmp(error.jump) == 0)
        {
            info.mem->max_memory_to_use = limit;
            jpeg_start_decompress(&info);
            started = true;
        }
    }
    jpeg_destroy_decompress(&info);
    return started;
}
} // namespace mivoImageLimitsFiles

namespace
{
using Loader = mivoImage* (*)(const std::string&);

// One file handed to one reader, and what the log must then say: the
// cause of the refusal (as a warning for a picture over the budget, as an
// error otherwise), or nothing at all for a stop.
struct RefusalCase
{
    const char* name;
    Loader loader;
    std::string bytes;
    const char* cause; // empty: refused without a line
    bool warning;
};

class mivoImageLimitsTest : public mivoTestFixture
{
protected:
    static void expectRefusals(const std::vector<RefusalCase>& cases);
};

void mivoImageLimitsTest::expectRefusals(const std::vector<RefusalCase>& cases)
{
    for (const RefusalCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        writeFile(c.name, c.bytes);
        const std::vector<std::string> before = logLinesWithoutLocalReads();
        ImagePtr image(c.loader(c.name));
        EXPECT_EQ(image, nullptr);
        std::vector<std::string> lines = logLinesWithoutLocalReads();
        lines.erase(lines.begin(), lines.begin() + std::min(before.size(), lines.size()));
        if (!*c.cause)
        {
            EXPECT_TRUE(lines.empty()) << lines.front();
            continue;
        }
        ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
        EXPECT_EQ(lines[0],
                  std::string(c.warning ? "WARNING: " : "ERROR: ") + "picture \"" + c.name + "\" refused: " + c.cause);
    }
}

const char* const kOverBudget = "above the 512 MiB";

// What a picture costs is every copy of it at once: the block read, or the
// block with the mip chain a node builds and the driver's copy of every level
// beside it (three bytes a texel padded to four), whichever is more.
TEST_F(mivoImageLimitsTest, EveryCopyOfAPictureIsCounted)
{
    struct Case
    {
        const char* name;
        mivoImageShape shape;
        uint64_t decoder;
        uint64_t pixels, chain, driver, peak;
    };
    const auto shape =
        [](uint64_t w, uint64_t h, uint64_t d, int32_t faces, int32_t format, int32_t components, bool chain)
    {
        mivoImageShape s;
        s.width = w;
        s.height = h;
        s.depth = d;
        s.faces = faces;
        s.format = format;
        s.components = components;
        s.mipChain = chain;
        return s;
    };
    const Case cases[] = {
        // 4 x 4 RGB: 48 bytes, 48 + 12 + 3 with the chain, (16 + 4 + 1) x 4 in the driver.
        {"rgb", shape(4, 4, 1, 1, UNCOMPRESSED_BYTES, 3, false), 0, 48, 63, 84, 147},
        {"grey cube", shape(2, 2, 1, 6, UNCOMPRESSED_BYTES, 1, false), 0, 24, 30, 30, 60},
        // A stored chain of 4 x 4 DXT5: a block of 16 bytes a level, kept compressed.
        {"dxt5 chain", shape(4, 4, 1, 1, COMPRESSED_DXT5, 4, true), 0, 48, 48, 48, 96},
        {"dxt1 level", shape(4, 4, 1, 1, COMPRESSED_DXT1, 3, false), 0, 8, 8, 8, 16},
        // 4 x 2 x 2 floats of 16 bytes, then 2 x 1 x 1 and 1 x 1 x 1.
        {"float volume", shape(4, 2, 2, 1, UNCOMPRESSED_FLOAT32, 4, false), 0, 256, 304, 304, 608},
        // Shorts build no chain.
        {"shorts", shape(2, 2, 1, 1, UNCOMPRESSED_SHORTS, 4, false), 0, 16, 16, 16, 32},
        // The reader's buffers count while it reads, when the pixels are all there is.
        {"decoder", shape(4, 4, 1, 1, UNCOMPRESSED_BYTES, 1, false), 100, 16, 21, 21, 116},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const mivoImageCost cost = imageCost(c.shape, c.decoder);
        EXPECT_EQ(cost.pixels, c.pixels);
        EXPECT_EQ(cost.chain, c.chain);
        EXPECT_EQ(cost.driver, c.driver);
        EXPECT_EQ(cost.peak(), c.peak);
    }
    // Sizes no memory holds saturate instead of wrapping round to small ones.
    const mivoImageCost huge = imageCost(shape(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 6, UNCOMPRESSED_FLOAT32, 4, true));
    EXPECT_EQ(huge.peak(), UINT64_MAX);
}

// The largest picture of each kind fits the budget; one row more does not,
// and its refusal gives its size against the cap. Sides past the largest
// texture are refused whatever their bytes.
TEST_F(mivoImageLimitsTest, TheCapLiesWhereTheCostReachesTheBudget)
{
    struct Case
    {
        const char* name;
        int32_t format, components;
        bool chain;
        int32_t faces;
        uint64_t width, height; // the largest that fits
        uint64_t step = 1;      // a row of 4 x 4 blocks for the compressed ones
    };
    const Case cases[] = {
        {"grey", UNCOMPRESSED_BYTES, 1, false, 1, 14189, 14189},
        {"rgb", UNCOMPRESSED_BYTES, 3, false, 1, 8192, 7021},
        {"bgr", UNCOMPRESSED_BYTES_BGRA, 3, false, 1, 8192, 7021},
        {"rgba", UNCOMPRESSED_BYTES, 4, false, 1, 8192, 6144},
        {"rgba chain", UNCOMPRESSED_BYTES, 4, true, 1, 8192, 6144},
        {"dxt5 chain", COMPRESSED_DXT5, 4, true, 1, 14185, 14185, 4},
        {"rgb cube", UNCOMPRESSED_BYTES, 3, false, 6, 3096, 3096},
        {"float rgba", UNCOMPRESSED_FLOAT32, 4, false, 1, 4096, 3072},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        mivoImageShape shape;
        shape.format = c.format;
        shape.components = c.components;
        shape.mipChain = c.chain;
        shape.faces = c.faces;
        shape.width = c.width;
        shape.height = c.height;
        EXPECT_EQ(imageBudgetRefusal(shape), "");
        EXPECT_LE(imageCost(shape).peak(), kMivoImageBudgetBytes);
        shape.height += c.step;
        const std::string refusal = imageBudgetRefusal(shape);
        EXPECT_NE(refusal.find(std::to_string(c.width) + " x " + std::to_string(shape.height)), std::string::npos)
            << refusal;
        EXPECT_NE(refusal.find(kOverBudget), std::string::npos) << refusal;
    }
    // DXT1 with its chain never reaches the budget below the largest side.
    mivoImageShape dxt1;
    dxt1.format = COMPRESSED_DXT1;
    dxt1.components = 3;
    dxt1.mipChain = true;
    dxt1.width = dxt1.height = kMivoMaxImageSide;
    EXPECT_EQ(imageBudgetRefusal(dxt1), "");
    dxt1.width += 1;
    EXPECT_EQ(imageBudgetRefusal(dxt1), "its 16385 x 16384 texels pass the largest side a texture may have, 16384");
}

// Blocks decoded as they upload cost the blocks, one strip of decoded texels
// and the driver's copy of the whole chain at four bytes a texel (the driver
// builds a one-level picture's chain). Above the budget the cause names the
// picture's size and the cost.
TEST_F(mivoImageLimitsTest, ADecodeAtUploadCountsTheBlocksAStripAndTheDecodedChain)
{
    constexpr uint64_t kStrip = uint64_t(1) << 20;
    struct Case
    {
        const char* name;
        uint64_t width, height;
        int32_t faces, format;
        bool chain;
        uint64_t bytes;
    };
    const Case cases[] = {
        // 256 x 256 blocks of 8 bytes; 1024 x 1024 down to 1 x 1 texels of 4 bytes.
        {"dxt1 level", 1024, 1024, 1, COMPRESSED_DXT1, false, 524288 + kStrip + 4 * 1398101},
        // 4 x 1024 blocks; 16 x 4096, 8 x 2048, 4 x 1024, 2 x 512, then 1 wide.
        {"dxt1 tall", 16, 4096, 1, COMPRESSED_DXT1, false, 32768 + kStrip + 4 * 87551},
        // Six faces of 9 levels: 87408 bytes of blocks and 87381 texels each.
        {"dxt5 cube chain", 256, 256, 6, COMPRESSED_DXT5, true, 6 * 87408 + kStrip + 6 * 4 * 87381},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        mivoImageShape shape;
        shape.width = c.width;
        shape.height = c.height;
        shape.faces = c.faces;
        shape.format = c.format;
        shape.components = 4;
        shape.mipChain = c.chain;
        EXPECT_EQ(decodedUploadBytes(shape, kStrip), c.bytes);
        EXPECT_EQ(decodedUploadRefusal(shape, kStrip), "");
    }
    mivoImageShape large;
    large.width = 16384;
    large.format = COMPRESSED_DXT1;
    large.components = 3;
    large.height = 4096;
    EXPECT_EQ(decodedUploadRefusal(large, kStrip), "");
    large.height = 8192;
    const std::string refusal = decodedUploadRefusal(large, kStrip);
    EXPECT_NE(refusal.find("its 16384 x 8192 texels decoded to 4 bytes each would cost"), std::string::npos) << refusal;
    EXPECT_NE(refusal.find(kOverBudget), std::string::npos) << refusal;
    // What the reader admits as blocks may still be too much once decoded.
    large.mipChain = true;
    large.height = 16384;
    EXPECT_EQ(imageBudgetRefusal(large), "");
    EXPECT_GT(decodedUploadBytes(large, kStrip), kMivoImageBudgetBytes);
}

// Each reader, at its cap, above it, past the largest side and with a body
// shorter than its header claims. A picture at the cap is refused only for
// its short body: the budget let it through.
TEST_F(mivoImageLimitsTest, ReadersRefuseAboveTheCapAndShortBodiesWithTheirCause)
{
    const std::string shortBody = "its body is shorter than its header claims";
    const std::vector<RefusalCase> cases = {
        // DDS: RGBA with its whole chain.
        {"cap.dds", createDDSImage, mivoImageLimitsFiles::dds(8192, 6144, 32, true) + std::string(4096, 'x'),
         "its body is shorter than its header claims: 268435452 bytes of texels, 4096 in the file", false},
        {"above.dds", createDDSImage, mivoImageLimitsFiles::dds(8192, 6145, 32, true),
         "its 8192 x 6145 texels of 4 bytes would cost 536936440 bytes with its mip levels and the driver's copy, "
         "above the "
         "512 MiB (536870912 bytes) a picture may cost",
         true},
        {"side.dds", createDDSImage, mivoImageLimitsFiles::dds(16385, 4, 24, false),
         "its 16385 x 4 texels pass the largest side a texture may have, 16384", true},
        {"short.dds", createDDSImage, mivoImageLimitsFiles::dds(4, 4, 24, false) + std::string(47, 'x'),
         "its body is shorter than its header claims: 48 bytes of texels, 47 in the file", false},
        {"header.dds", createDDSImage, mivoImageLimitsFiles::dds(4, 4, 24, false).substr(0, 100),
         "its header is cut short: the file holds 100 of its 128 bytes", false},
        // BMP: 24-bit rows.
        {"cap.bmp", createBMPImage, mivoImageLimitsFiles::bmp(8192, 7021, 24) + std::string(100, 'x'),
         "its body is shorter than its header claims: 172548150 bytes, 154 in the file", false},
        {"above.bmp", createBMPImage, mivoImageLimitsFiles::bmp(8192, 7022, 24),
         "its 8192 x 7022 texels of 3 bytes would cost 536875017 bytes with its mip levels and the driver's copy, "
         "above the "
         "512 MiB (536870912 bytes) a picture may cost",
         true},
        {"side.bmp", createBMPImage, mivoImageLimitsFiles::bmp(100000, 1, 32),
         "its 100000 x 1 texels pass the largest side a texture may have, 16384", true},
        {"short.bmp", createBMPImage, mivoImageLimitsFiles::bmp(2, 2, 24) + std::string(15, 'x'),
         "its body is shorter than its header claims: 70 bytes, 69 in the file", false},
        // TGA: 32-bit texels.
        {"cap.tga", createTGAImage, mivoImageLimitsFiles::tga(8192, 6144, 32) + std::string(100, 'x'),
         "its body is shorter than its header claims: the file ends before its 50331648 texels do", false},
        {"above.tga", createTGAImage, mivoImageLimitsFiles::tga(8192, 6145, 32),
         "its 8192 x 6145 texels of 4 bytes would cost 536936440 bytes with its mip levels and the driver's copy, "
         "above the "
         "512 MiB (536870912 bytes) a picture may cost",
         true},
        {"side.tga", createTGAImage, mivoImageLimitsFiles::tga(20000, 1, 24),
         "its 20000 x 1 texels pass the largest side a texture may have, 16384", true},
        // HDR: R, G, B, E bytes.
        {"cap.hdr", createHDRImage, mivoImageLimitsFiles::hdr(8192, 6144),
         "its body is shorter than its header claims: the run-length scanlines end before row 6144", false},
        {"above.hdr", createHDRImage, mivoImageLimitsFiles::hdr(8192, 6145),
         "its 8192 x 6145 texels of 4 bytes would cost 536936440 bytes with its decoder's buffers, its mip levels and "
         "the "
         "driver's copy, above the 512 MiB (536870912 bytes) a picture may cost",
         true},
        {"side.hdr", createHDRImage, mivoImageLimitsFiles::hdr(99999, 99999),
         "its 99999 x 99999 texels pass the largest side a texture may have, 16384", true},
        // PNG: grey, and RGB.
        {"cap.png", createPNGImage, mivoImageLimitsFiles::pngFirstRow(14189, 14189, PNG_COLOR_TYPE_GRAY),
         "its body is shorter than its header claims: the file ends before its last row (libpng: Read Error)", false},
        {"above.png", createPNGImage, mivoImageLimitsFiles::pngFirstRow(14190, 14190, PNG_COLOR_TYPE_GRAY),
         "its 14190 x 14190 texels of 1 bytes would cost 536932036 bytes with its mip levels and the driver's copy, "
         "above "
         "the 512 MiB (536870912 bytes) a picture may cost",
         true},
        {"above-rgb.png", createPNGImage, mivoImageLimitsFiles::pngFirstRow(8192, 7022, PNG_COLOR_TYPE_RGB),
         "its 8192 x 7022 texels of 3 bytes would cost 536875017 bytes with its mip levels and the driver's copy, "
         "above the "
         "512 MiB (536870912 bytes) a picture may cost",
         true},
        {"side.png", createPNGImage, mivoImageLimitsFiles::pngFirstRow(30000, 30000, PNG_COLOR_TYPE_RGB),
         "its 30000 x 30000 texels pass the largest side a texture may have, 16384", true},
        // JPEG: grey, one scan.
        {"above.jpg", createJPEGImage, mivoHandMadeJpeg(14190, 14190, false, 1),
         "its 14190 x 14190 texels of 1 bytes would cost 536932036 bytes with its mip levels and the driver's copy, "
         "above "
         "the 512 MiB (536870912 bytes) a picture may cost",
         true},
        {"side.jpg", createJPEGImage, mivoHandMadeJpeg(65500, 65500, false, 1),
         "its 65500 x 65500 texels pass the largest side a texture may have, 16384", true},
    };
    expectRefusals(cases);
}

// The scans of a JPEG are counted before each is decoded: past 100 scans, or
// past 20 passes over its blocks, a file is refused whatever its size. A
// progressive file of the kind encoders write loads.
TEST_F(mivoImageLimitsTest, JpegScansAreCountedBeforeTheyAreDecoded)
{
    // One component: each scan is a pass over all of its blocks.
    const std::vector<RefusalCase> refused = {
        {"passes.jpg", createJPEGImage, mivoHandMadeJpeg(64, 64, true, kMivoMaxJpegPassesPerBlock + 1),
         "its 21 scans decode its blocks more than 20 times over, more than any encoder writes", false},
        // Three components, the later scans on the smallest: many scans, few passes.
        {"scans.jpg", createJPEGImage, mivoHandMadeJpeg(64, 64, true, kMivoMaxJpegScans + 1, 3),
         "it has more than 100 scans, more than any encoder writes", false},
        {"bomb.jpg", createJPEGImage, mivoHandMadeJpeg(2048, 2048, true, 3000),
         "its 21 scans decode its blocks more than 20 times over, more than any encoder writes", false},
    };
    expectRefusals(refused);
    for (const auto& [name, bytes] :
         {std::pair{"most-passes.jpg", mivoHandMadeJpeg(64, 64, true, kMivoMaxJpegPassesPerBlock)},
          std::pair{"most-scans.jpg", mivoHandMadeJpeg(64, 64, true, kMivoMaxJpegScans, 3)}})
    {
        SCOPED_TRACE(name);
        writeFile(name, bytes);
        ImagePtr image(createJPEGImage(name));
        ASSERT_NE(image, nullptr) << logText();
        EXPECT_EQ(image->width(), 64u);
    }

    // libjpeg's own progression, in all three colour components.
    writeFile("progressive.jpg", mivoImageLimitsFiles::libjpegFile(48, 32, 3, 2, 2, true));
    ImagePtr progressive(createJPEGImage("progressive.jpg"));
    ASSERT_NE(progressive, nullptr) << logText();
    EXPECT_EQ(progressive->componentCount(), 3);
    EXPECT_EQ(progressive->height(), 32u);
}

// What the budget counts for a JPEG decoder is what libjpeg's memory limit
// counts, or a few KiB more: a picture the budget admits always gets the
// memory its decoder asks for, and none is refused for bytes libjpeg would
// not use. Every layout libjpeg buffers differently: grey, colour at full or
// reduced resolution (rows upsampled, with a row group above and below at
// half the height), four components, progressive or a scan per component.
// Each is taller than the five rows of blocks libjpeg reads at once, under
// which it needs no limit at all.
TEST_F(mivoImageLimitsTest, JpegDecoderBytesCoverWhatLibjpegCounts)
{
    struct Case
    {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"grey, wide", mivoHandMadeJpeg(16384, 64, true, 2)},
        {"grey, narrow", mivoHandMadeJpeg(8, 200, true, 2)},
        {"4:2:0, an odd width", mivoHandMadeJpeg(4097, 100, true, 2, 3)},
        {"grey by libjpeg", mivoImageLimitsFiles::libjpegFile(600, 240, 1, 1, 1, true)},
        {"4:2:0 by libjpeg", mivoImageLimitsFiles::libjpegFile(600, 240, 3, 2, 2, true)},
        {"4:4:4 by libjpeg", mivoImageLimitsFiles::libjpegFile(600, 240, 3, 1, 1, true)},
        {"4:4:0 by libjpeg", mivoImageLimitsFiles::libjpegFile(600, 240, 3, 1, 2, true)},
        {"4:2:2, a scan per component", mivoImageLimitsFiles::libjpegFile(600, 240, 3, 2, 1, false)},
        {"cmyk by libjpeg", mivoImageLimitsFiles::libjpegFile(600, 240, 4, 1, 1, true)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const uint64_t counted = mivoImageLimitsFiles::decoderBytesOf(c.bytes);
        EXPECT_TRUE(mivoImageLimitsFiles::libjpegStarts(c.bytes, long(counted)))
            << "libjpeg needs more than " << counted;
        const long lower = std::max<long>(long(counted) - 16 * 1024, 1);
        EXPECT_FALSE(mivoImageLimitsFiles::libjpegStarts(c.bytes, lower)) << "libjpeg needs less than " << lower;
    }
}

// A progressive JPEG past the budget by libjpeg's rows and pools alone is
// refused by the budget's own warning, never by libjpeg: grey and 16384 x
// 10920, its coefficient blocks twice its pixels, it fits the budget with
// those two by 131072 bytes. The end is asked for, so that a picture let
// through would stop before its first scan.
TEST_F(mivoImageLimitsTest, AProgressiveJpegPastTheBudgetIsRefusedByTheBudget)
{
    const std::string over = mivoHandMadeJpeg(16384, 10920, true, 1);
    const std::string refusal =
        "its 16384 x 10920 texels of 1 bytes would cost " +
        std::to_string(uint64_t(16384) * 10920 + mivoImageLimitsFiles::decoderBytesOf(over)) +
        " bytes with its decoder's buffers, its mip levels and the driver's copy, above the 512 MiB (536870912 bytes) "
        "a picture may cost";
    mivoTestApp app;
    mivoQuitSignalWatch watch;
    std::raise(SIGTERM);
    clearLog();
    expectRefusals({{"over.jpg", createJPEGImage, over, refusal.c_str(), true}});
}

// libjpeg's memory limit is the one the budget leaves it, whatever its
// environment says (JPEGMEM, in thousands of bytes).
TEST_F(mivoImageLimitsTest, LibjpegsMemoryLimitIsTheBudgets)
{
    const char* set = std::getenv("JPEGMEM");
    const std::optional<std::string> previous = set ? std::optional<std::string>(set) : std::nullopt;
    setenv("JPEGMEM", "1", 1);
    writeFile("progressive.jpg", mivoHandMadeJpeg(256, 256, true, 10));
    ImagePtr image(createJPEGImage("progressive.jpg"));
    if (previous)
        setenv("JPEGMEM", previous->c_str(), 1);
    else
        unsetenv("JPEGMEM");
    ASSERT_NE(image, nullptr) << logText();
    EXPECT_EQ(image->width(), 256u);
}

// The committed inputs of the JPEG fuzz target are what the generator
// writes, and each is refused at once: the 16384 x 16384 one for its size,
// the smaller one for its scans.
TEST_F(mivoImageLimitsTest, ScanBombsOfTheFuzzTargetAreRefused)
{
    struct Case
    {
        const char* file;
        uint32_t side;
        const char* cause;
    };
    const Case cases[] = {
        {"scan-bomb-16384x16384-3000-scans.jpg", 16384, kOverBudget},
        {"scan-bomb-2048x2048-3000-scans.jpg", 2048, "more than 20 times over"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        const std::string bytes = mivoHandMadeJpeg(c.side, c.side, true, 3000);
        std::FILE* committed =
            std::fopen((std::string(MIVO_FUZZ_REGRESSIONS_DIR) + "/mivoJPEGImageFuzz/" + c.file).c_str(), "rb");
        ASSERT_NE(committed, nullptr);
        std::string stored(bytes.size() + 1, '\0');
        stored.resize(std::fread(stored.data(), 1, stored.size(), committed));
        std::fclose(committed);
        EXPECT_EQ(stored, bytes);

        writeFile("bomb.jpg", bytes);
        clearLog();
        EXPECT_EQ(createJPEGImage("bomb.jpg"), nullptr);
        EXPECT_NE(logText().find(c.cause), std::string::npos) << logText();
    }
}

// Once the end of the program is asked for, a reader stops at its next row
// and nothing is logged: a stop is no refusal. The largest pictures are
// stopped as well, after the budget let them through.
TEST_F(mivoImageLimitsTest, ReadersStopWhenTheEndIsAskedFor)
{
    // Whole files of every format, which load once the end is no longer asked for.
    const std::vector<RefusalCase> stopped = {
        {"cap.jpg", createJPEGImage, mivoHandMadeJpeg(14189, 14189, false, 1), "", false},
        {"progressive.jpg", createJPEGImage, mivoHandMadeJpeg(256, 256, true, 10), "", false},
        {"cap.png", createPNGImage, mivoImageLimitsFiles::pngFirstRow(14189, 14189, PNG_COLOR_TYPE_GRAY), "", false},
        {"whole.dds", createDDSImage, mivoImageLimitsFiles::dds(64, 64, 24, false) + std::string(64 * 64 * 3, 'd'), "",
         false},
        {"whole.bmp", createBMPImage, mivoImageLimitsFiles::bmp(64, 64, 24) + std::string(64 * 64 * 3, 'b'), "", false},
        {"whole.tga", createTGAImage, mivoImageLimitsFiles::tga(64, 64, 32) + std::string(64 * 64 * 4, 't'), "", false},
        {"whole.hdr", createHDRImage, "-Y 64 +X 64\n" + std::string(64 * 64 * 4, 'h'), "", false},
    };
    {
        mivoTestApp app;
        mivoQuitSignalWatch watch;
        std::raise(SIGTERM);
        clearLog();
        expectRefusals(stopped);
    }
    for (const RefusalCase& c : stopped)
        if (std::string(c.name).rfind("cap.", 0) != 0)
        {
            SCOPED_TRACE(c.name);
            ImagePtr image(c.loader(c.name));
            EXPECT_NE(image, nullptr) << logText();
        }
}
} // namespace
