/*
 * Checks the PNG and JPEG loaders and savers and the row-by-row PNG writer through real files with
 * relative names. Input comes from two helpers that call libpng and libjpeg directly, from a
 * stored fixture picture, or from a picture saved a moment earlier and then damaged. Loaded texels
 * are held bottom row first, while the files and the writer take the top row first, so the
 * expected tables are turned over. Failure tests look at the returned value, the log and what is
 * left on disk.
 */
#include "media/mivoJPEGImage.h"
#include "media/mivoPNGImage.h"
#include "media/mivoPNGWriter.h"
#include "tests/support/mivoMediaFixture.h"
#include "tests/support/mivoTestDirectory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <map>
#include <memory>
#include <png.h>
#include <string>
#include <vector>

namespace
{
class mivoPNGJPEGImageTest : public mivoTestFixture
{
};

// A tRNS chunk: the palette entries' alphas, or the one colour of a grey or
// RGB file that stands for transparent.
struct RawPngTransparency
{
    // Holds the alphas from palette entry 0 on and may be shorter than the palette: the entries
    // past its end are opaque. When it is not empty, writeRawPng writes it and ignores the key.
    std::vector<png_byte> paletteAlpha;
    // Read only when keyed is set. Its numbers are in the file's own bit depth, so a 2-bit grey
    // file is keyed with 0 to 3 and not with the widened byte.
    png_color_16 key{};
    // Needed beside the key because black is a legal key, so the key's own numbers cannot tell
    // whether there is one.
    bool keyed = false;
};

// Writes a PNG straight through libpng, rows top first, so the readers are
// checked against files they did not write.
void writeRawPng(const std::string& path, uint32_t width, uint32_t height, int colourType, int bitDepth,
                 const std::vector<uint8_t>& bytes, const std::vector<png_color>& palette = {},
                 const RawPngTransparency& transparency = {})
{
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error in the later calls by jumping back to this line. The helper has no
    // result to pass it on with, so the process ends rather than go on with half a file.
    if (setjmp(png_jmpbuf(png)))
        std::abort();
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, bitDepth, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // A palette picture needs its entries set before png_write_info, where libpng raises an error
    // if they are missing.
    if (!palette.empty())
        png_set_PLTE(png, info, palette.data(), int(palette.size()));
    if (!transparency.paletteAlpha.empty())
        png_set_tRNS(png, info, transparency.paletteAlpha.data(), int(transparency.paletteAlpha.size()), nullptr);
    else if (transparency.keyed)
        png_set_tRNS(png, info, nullptr, 0, &transparency.key);
    png_write_info(png, info);
    // The stride follows from the data, not from the colour type: 12 bytes in 2 rows of RGB give
    // 6, and 2 bytes in 2 rows of 1-bit indices give 1. The byte count must therefore be a
    // multiple of the height, and the height above zero.
    const size_t rowBytes = bytes.size() / height;
    for (uint32_t y = 0; y < height; ++y)
        png_write_row(png, bytes.data() + y * rowBytes);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    fclose(file);
}

// Writes a CMYK JPEG straight through libjpeg, every component at full
// resolution and quality 100. With adobe set the file carries Adobe's marker
// and, as Adobe's files do, inverted inks (255 - ink).
void writeRawCmykJpeg(const std::string& path, uint32_t width, uint32_t height, std::vector<uint8_t> inks, bool adobe)
{
    // The inks come in by value, so inverting them below leaves the caller's vector as it was; the
    // CMYK test passes the same one twice.
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    // The defaults depend on in_color_space, so this comes after it. They also switch the Adobe
    // marker on for CMYK, which is why write_Adobe_marker is set further down and not before.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    for (int c = 0; c < 4; ++c)
        info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    info.write_Adobe_marker = adobe ? TRUE : FALSE;
    // An ink of 40 goes into the file as 215. Marker and inversion change together, since the
    // marker is what tells the two kinds of file apart.
    if (adobe)
        for (uint8_t& ink : inks)
            ink = uint8_t(255 - ink);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < height)
    {
        // libjpeg advances next_scanline itself as it takes rows, so it is both loop counter and
        // row index: at 16 pixels a row, row 3 starts at byte 3 * 16 * 4 = 192.
        JSAMPROW row = inks.data() + size_t(info.next_scanline) * width * 4;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    fclose(file);
}

// Reads the header and text chunks back through libpng alone. png_read_info stops at the first
// pixel data, so text stored after the pixels would not appear. If the file cannot be opened, the
// map is empty and width and colourType keep the caller's values; of two chunks with one key, the
// later wins.
std::map<std::string, std::string> readPngText(const std::string& path, uint32_t& width, int& colourType)
{
    std::map<std::string, std::string> result;
    FILE* file = fopen(path.c_str(), "rb");
    if (!file)
        return result;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)))
        std::abort();
    png_init_io(png, file);
    png_read_info(png, info);
    png_textp text = nullptr;
    int count = 0;
    // The array and its strings belong to info, so the loop copies them into the map before
    // png_destroy_read_struct frees them.
    png_get_text(png, info, &text, &count);
    for (int i = 0; i < count; ++i)
        result[text[i].key] = text[i].text;
    width = png_get_image_width(png, info);
    colourType = png_get_color_type(png, info);
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(file);
    return result;
}

TEST_F(mivoPNGJPEGImageTest, PngLayoutsLoadBottomRowFirst)
{
    struct Case
    {
        int colourType, bitDepth;
        std::vector<uint8_t> fileBytes; // 2 x 2, top row first
        int32_t components;
        std::vector<uint8_t> stored; // bottom row first
    };
    const std::vector<png_color> palette = {{10, 20, 30}, {40, 50, 60}};
    // In the last case 0x40 starts with the bits 01, so the top row has the indices 0 and 1, and
    // 0x80 gives 1 and 0 for the bottom row. Stored bottom first, that is entry 1, entry 0, entry
    // 0, entry 1.
    const Case cases[] = {
        {PNG_COLOR_TYPE_GRAY, 8, {1, 2, 3, 4}, 1, {3, 4, 1, 2}},
        {PNG_COLOR_TYPE_GRAY_ALPHA, 8, {1, 9, 2, 9, 3, 8, 4, 8}, 2, {3, 8, 4, 8, 1, 9, 2, 9}},
        {PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 3, {7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6}},
        {PNG_COLOR_TYPE_RGB_ALPHA,
         8,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
         4,
         {9, 10, 11, 12, 13, 14, 15, 16, 1, 2, 3, 4, 5, 6, 7, 8}},
        // 16-bit grey keeps the high byte of each sample.
        {PNG_COLOR_TYPE_GRAY, 16, {0x11, 0xFF, 0x22, 0xFF, 0x33, 0, 0x44, 0}, 1, {0x33, 0x44, 0x11, 0x22}},
        // Palette indices at 1 bit per pixel become RGB texels.
        {PNG_COLOR_TYPE_PALETTE, 1, {0x40, 0x80}, 3, {40, 50, 60, 10, 20, 30, 10, 20, 30, 40, 50, 60}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.colourType * 100 + c.bitDepth);
        writeRawPng("in.png", 2, 2, c.colourType, c.bitDepth, c.fileBytes,
                    c.colourType == PNG_COLOR_TYPE_PALETTE ? palette : std::vector<png_color>{});
        ImagePtr image(createPNGImage("in.png"));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->typeName(), "PNG");
        EXPECT_EQ(image->componentCount(), c.components);
        EXPECT_EQ(image->format(), UNCOMPRESSED_BYTES);
        // Fatal, because the next line reads as many bytes as the table expects and would run past
        // a smaller image.
        ASSERT_EQ(image->dataSize(), c.stored.size());
        EXPECT_EQ(std::vector<uint8_t>(image->levelData(0, 0), image->levelData(0, 0) + c.stored.size()), c.stored);
    }
}

// A colour key keeps the header's channels and the texels as they are; a
// palette's alphas come along as a fourth component.
TEST_F(mivoPNGJPEGImageTest, PngColourKeysAddNoAlphaAndPaletteAlphaStays)
{
    struct Case
    {
        const char* what;
        int colourType, bitDepth;
        std::vector<uint8_t> fileBytes; // 2 x 1
        RawPngTransparency transparency;
        int32_t components;
        std::vector<uint8_t> stored;
    };
    png_color_16 rgbKey{};
    rgbKey.red = 1;
    rgbKey.green = 2;
    rgbKey.blue = 3;
    png_color_16 greyKey{};
    greyKey.gray = 7;
    // In the 2-bit case 0x70 is binary 01 11 00 00, so its two pixels are 1 and 3. Widening
    // multiplies by 85, which gives 0x55 and 0xFF; the key matches the first pixel as 1, before
    // widening.
    png_color_16 twoBitKey{};
    twoBitKey.gray = 1;
    // Both palette cases use the indices 1 and 0, so the second entry's colour comes first. In the
    // last one the alpha list stops after entry 0, and entry 1 has to come out with 255.
    const Case cases[] = {
        {"RGB keyed on its first texel",
         PNG_COLOR_TYPE_RGB,
         8,
         {1, 2, 3, 4, 5, 6},
         {{}, rgbKey, true},
         3,
         {1, 2, 3, 4, 5, 6}},
        {"grey keyed on its first texel", PNG_COLOR_TYPE_GRAY, 8, {7, 9}, {{}, greyKey, true}, 1, {7, 9}},
        {"2-bit grey keyed, widened to bytes", PNG_COLOR_TYPE_GRAY, 2, {0x70}, {{}, twoBitKey, true}, 1, {0x55, 0xFF}},
        {"palette with alphas",
         PNG_COLOR_TYPE_PALETTE,
         8,
         {1, 0},
         {{128, 255}, {}, false},
         4,
         {40, 50, 60, 255, 10, 20, 30, 128}},
        {"palette with the first entry's alpha only",
         PNG_COLOR_TYPE_PALETTE,
         8,
         {1, 0},
         {{0}, {}, false},
         4,
         {40, 50, 60, 255, 10, 20, 30, 0}},
    };
    const std::vector<png_color> palette = {{10, 20, 30}, {40, 50, 60}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        writeRawPng("keyed.png", 2, 1, c.colourType, c.bitDepth, c.fileBytes,
                    c.colourType == PNG_COLOR_TYPE_PALETTE ? palette : std::vector<png_color>{}, c.transparency);
        ImagePtr image(createPNGImage("keyed.png"));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->componentCount(), c.components);
        ASSERT_EQ(image->dataSize(), c.stored.size());
        EXPECT_EQ(std::vector<uint8_t>(image->levelData(0, 0), image->levelData(0, 0) + c.stored.size()), c.stored);
    }
}

TEST_F(mivoPNGJPEGImageTest, PngRoundTripsRgbAndRgba)
{
    for (int32_t components : {3, 4})
    {
        mivoPNGImage source("out.png");
        source.allocate(3, 2, 1, components, UNCOMPRESSED_BYTES, false, 1);
        // The largest index is 23, which gives 162, so no value wraps and no two bytes are alike:
        // a swapped row or channel cannot pass the comparison.
        for (size_t i = 0; i < source.dataSize(); ++i)
            source.levelData(0, 0)[i] = uint8_t(i * 7 + 1);
        source.saveImage();
        ImagePtr loaded(createPNGImage("out.png"));
        ASSERT_NE(loaded, nullptr);
        ASSERT_EQ(loaded->componentCount(), components);
        EXPECT_EQ(loaded->width(), 3u);
        EXPECT_EQ(loaded->height(), 2u);
        EXPECT_EQ(0, memcmp(loaded->levelData(0, 0), source.levelData(0, 0), source.dataSize()));
    }
}

TEST_F(mivoPNGJPEGImageTest, BrokenPngFilesFailWithoutCrashing)
{
    writeRawPng("good.png", 4, 4, PNG_COLOR_TYPE_RGB, 8, std::vector<uint8_t>(48, 5));
    const std::string good = readFile("good.png");
    writeFile("truncated.png", good.substr(0, good.size() / 2));
    std::string lying = good;
    // Byte 16 is the top byte of the big-endian width, after 8 bytes of signature, 4 of chunk
    // length and 4 of chunk type. The width of 4 becomes 0x7F000004.
    lying[16] = char(0x7F); // width far beyond any limit (the CRC no longer matches either)
    writeFile("lying.png", lying);
    writeFile("signature.png", good.substr(0, 8));
    // Each refusal names the file and its cause.
    for (const auto& [name, cause] :
         {std::pair{"truncated.png", "its header is cut short: the file ends before its first pixels"},
          std::pair{"lying.png", "its header does not read (libpng: IHDR: CRC error)"},
          std::pair{"signature.png", "its header is cut short: the file ends before its first pixels"}})
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(createPNGImage(name), nullptr);
        EXPECT_EQ(logCount(std::string("picture \"") + name + "\" refused: " + cause), 1) << logText();
    }
    writeFile("text.png", "not a png at all");
    EXPECT_EQ(createPNGImage("text.png"), nullptr);
    EXPECT_EQ(createPNGImage("missing.png"), nullptr);
    EXPECT_EQ(logCount("image does not exist :missing.png"), 1);
}

TEST_F(mivoPNGJPEGImageTest, JpegRoundTripKeepsSizeAndApproximateColours)
{
    mivoJPEGImage source("photo.jpg");
    source.allocate(16, 8, 1, 3, UNCOMPRESSED_BYTES, false, 1);
    // Bottom half red, top half blue in picture terms.
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 16; ++x)
        {
            uint8_t* texel = source.levelData(0, 0) + (y * 16 + x) * 3;
            texel[0] = y < 4 ? 200 : 0;
            texel[1] = 0;
            texel[2] = y < 4 ? 0 : 200;
        }
    source.saveImage();
    const std::string bytes = readFile("photo.jpg");
    ASSERT_GE(bytes.size(), 2u);
    // FF D8 is the marker that starts a JPEG. The cast is needed because char may be signed, and
    // 0xFF would then compare as -1.
    EXPECT_EQ(uint8_t(bytes[0]), 0xFF);
    EXPECT_EQ(uint8_t(bytes[1]), 0xD8);
    ImagePtr loaded(createJPEGImage("photo.jpg"));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->typeName(), "JPG");
    ASSERT_EQ(loaded->componentCount(), 3);
    EXPECT_EQ(loaded->width(), 16u);
    EXPECT_EQ(loaded->height(), 8u);
    const uint8_t* first = loaded->levelData(0, 0);
    // The last texel of the top row, (7 * 16 + 15) * 3 = 381 bytes in. JPEG is lossy, so this
    // texel and the first are compared with a tolerance of 12, and both lie in corners away from
    // the colour border.
    const uint8_t* last = first + (7 * 16 + 15) * 3;
    EXPECT_NEAR(first[0], 200, 12);
    EXPECT_NEAR(first[2], 0, 12);
    EXPECT_NEAR(last[0], 0, 12);
    EXPECT_NEAR(last[2], 200, 12);
}

TEST_F(mivoPNGJPEGImageTest, CmykJpegBecomesRgb)
{
    // ImageMagick's CMYK file (YCCK with Adobe's marker) of a 3 x 2 picture,
    // and the colours ImageMagick itself converts it to, top row first.
    writeFile("magick.jpg", mivoMediaFixture("cmyk.jpg"));
    const uint8_t magickRgb[] = {255, 0, 0, 11, 200, 30, 1, 2, 3, 40, 50, 60, 0, 0, 254, 250, 128, 7};
    ImagePtr magick(createJPEGImage("magick.jpg"));
    ASSERT_NE(magick, nullptr);
    EXPECT_EQ(magick->componentCount(), 3);
    ASSERT_EQ(magick->width(), 3u);
    ASSERT_EQ(magick->height(), 2u);
    const uint8_t* rows = magick->levelData(0, 0);
    // A row is 3 texels of 3 bytes, so byte 9 starts the second stored row, which is the picture's
    // top row and goes with the first half of the table.
    EXPECT_EQ(std::vector<uint8_t>(rows + 9, rows + 18), std::vector<uint8_t>(magickRgb, magickRgb + 9));
    EXPECT_EQ(std::vector<uint8_t>(rows, rows + 9), std::vector<uint8_t>(magickRgb + 9, magickRgb + 18));

    // Two flat 8 x 8 blocks, which decode to exactly their inks: with and
    // without Adobe's inverted inks.
    struct Ink
    {
        uint8_t cmyk[4];
        uint8_t rgb[3];
    };
    const Ink left = {{0, 255, 255, 0}, {255, 0, 0}};
    // The expected channels are (255 - ink) * (255 - black) / 255: 215 * 127 / 255 = 107, 155 *
    // 127 / 255 = 77 and 255 * 127 / 255 = 127.
    const Ink right = {{40, 100, 0, 128}, {107, 77, 127}};
    std::vector<uint8_t> inks;
    // The colour changes at x = 8, on a border of JPEG's 8 x 8 blocks, so no block mixes two
    // colours.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            inks.insert(inks.end(), (x < 8 ? left : right).cmyk, (x < 8 ? left : right).cmyk + 4);
    // Both kinds of file must give the same colours, so a loader that inverted in both cases, or
    // in neither, would fail one of the runs.
    for (const bool adobe : {true, false})
    {
        SCOPED_TRACE(adobe ? "Adobe" : "plain");
        writeRawCmykJpeg("cmyk.jpg", 16, 8, inks, adobe);
        ImagePtr image(createJPEGImage("cmyk.jpg"));
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(image->componentCount(), 3);
        ASSERT_EQ(image->dataSize(), 16u * 8 * 3);
        const uint8_t* texels = image->levelData(0, 0);
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(std::vector<uint8_t>(texels + x * 3, texels + x * 3 + 3),
                      std::vector<uint8_t>((x < 8 ? left : right).rgb, (x < 8 ? left : right).rgb + 3))
                << x;
    }
}

TEST_F(mivoPNGJPEGImageTest, BrokenJpegFilesFailInsteadOfEndingTheProcess)
{
    mivoJPEGImage source("good.jpg");
    source.allocate(64, 64, 1, 3, UNCOMPRESSED_BYTES, false, 1);
    for (size_t i = 0; i < source.dataSize(); ++i)
        source.levelData(0, 0)[i] = uint8_t(i * 31);
    source.saveImage();
    const std::string good = readFile("good.jpg");

    // A truncated file decodes with its end supplied as an end-of-image marker.
    writeFile("truncated.jpg", good.substr(0, good.size() * 3 / 4));
    ImagePtr truncated(createJPEGImage("truncated.jpg"));
    EXPECT_NE(truncated, nullptr);

    writeFile("empty.jpg", "");
    EXPECT_EQ(createJPEGImage("empty.jpg"), nullptr);
    mivoJPEGImage empty("empty.jpg");
    // libjpeg's standard handler would end the process on this error, so a null result shows that
    // the loader does not rely on it. The count below covers both attempts on the file, and
    // together they must leave one line.
    EXPECT_EQ(empty.loadImage(), nullptr);
    EXPECT_EQ(logCount("picture \"empty.jpg\" refused: an error occured while reading JPEG: Empty input file"), 1);

    std::string lying = good;
    // The frame header's height and width (after FF C0, length, precision).
    const size_t frame = lying.find("\xFF\xC0");
    // Counted from the marker, the length is at 2 and 3, the precision at 4, the height at 5 and 6
    // and the width at 7 and 8. Both sides become 65535, above the limit of 65500.
    ASSERT_NE(frame, std::string::npos);
    lying[frame + 5] = char(0xFF);
    lying[frame + 6] = char(0xFF);
    lying[frame + 7] = char(0xFF);
    lying[frame + 8] = char(0xFF);
    writeFile("lying.jpg", lying);
    mivoJPEGImage huge("lying.jpg");
    EXPECT_EQ(huge.loadImage(), nullptr);
    EXPECT_EQ(logCount("picture \"lying.jpg\" refused: an error occured while reading JPEG: Maximum supported image "
                       "dimension is 65500 pixels"),
              1)
        << logText();

    // A PNG is not taken by the JPEG loader, and silently so.
    writeRawPng("picture.png", 1, 1, PNG_COLOR_TYPE_GRAY, 8, {1});
    // Earlier steps have logged errors already, so the count before the call is the reference, not
    // zero.
    const int errors = logCount("ERROR");
    EXPECT_EQ(createJPEGImage("picture.png"), nullptr);
    EXPECT_EQ(logCount("ERROR"), errors);
}

TEST_F(mivoPNGJPEGImageTest, JpegSaveRefusesOtherComponentCountsAndKeepsTheOldFile)
{
    writeFile("four.jpg", "old picture");
    mivoJPEGImage source("four.jpg");
    source.allocate(2, 2, 1, 4, UNCOMPRESSED_BYTES, false, 1);
    source.saveImage();
    EXPECT_EQ(logCount("mivoJPEGImage::saveImage(): only 3-component output image is supported for JPEG format!"), 1);
    EXPECT_EQ(readFile("four.jpg"), "old picture");
}

TEST_F(mivoPNGJPEGImageTest, PhotoIsRgbWithTextChunksAndFirstRowOnTop)
{
    mivoPNGWriter writer;
    ASSERT_TRUE(writer.saveImage("dupa.png", 2, 2, 3, true).ok());
    const uint8_t top[] = {1, 2, 3, 99, 4, 5, 6, 99}; // B, G, R, filler
    const uint8_t bottom[] = {7, 8, 9, 99, 10, 11, 12, 99};
    EXPECT_TRUE(writer.writeRow(top).ok());
    EXPECT_TRUE(writer.writeRow(bottom).ok());
    EXPECT_TRUE(writer.close().ok());
    // After the first close no photo is open, so a second close and a further row are both
    // refused.
    EXPECT_TRUE(writer.close().failed());
    EXPECT_TRUE(writer.writeRow(top).failed());

    uint32_t width = 0;
    int colourType = -1;
    const auto text = readPngText("dupa.png", width, colourType);
    EXPECT_EQ(width, 2u);
    EXPECT_EQ(colourType, PNG_COLOR_TYPE_RGB);
    const std::map<std::string, std::string> expected = {
        {"Title", "Amber Causeway"}, {"Author", "Tamsel"}, {"Description", "Screenshot"}, {"Copyright", "Verrimo"}};
    EXPECT_EQ(text, expected);

    ImagePtr photo(createPNGImage("dupa.png"));
    ASSERT_NE(photo, nullptr);
    ASSERT_EQ(photo->componentCount(), 3);
    // Stored bottom row first: the last block row is the first row written, as R, G, B.
    const std::vector<uint8_t> stored(photo->levelData(0, 0), photo->levelData(0, 0) + 12);
    // The second row went in as 7, 8, 9 in the order B, G, R, so it is stored as 9, 8, 7.
    EXPECT_EQ(stored, (std::vector<uint8_t>{9, 8, 7, 12, 11, 10, 3, 2, 1, 6, 5, 4}));
}

// libpng's own complaints reach the log naming the photo, not standard
// error naming nothing; the photo that failed is dropped and the earlier one
// stays, with nothing beside it.
TEST_F(mivoPNGJPEGImageTest, ALibpngErrorNamesThePhotoAndKeepsTheEarlierOne)
{
    writeFile("dupa.png", "the earlier photo");
    mivoPNGWriter writer;
    ::testing::internal::CaptureStderr();
    // A width of 0 is not allowed in a PNG header, so libpng raises its error before a row exists.
    // Its default handler prints to standard error, which is why that stream is captured around
    // this call.
    const bool failed = writer.saveImage("dupa.png", 0, 1, 3, true).failed();
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(failed);
    EXPECT_EQ(errors.find("libpng"), std::string::npos) << errors;
    EXPECT_EQ(logCount("ERROR: libpng error writing dupa.png: "), 1) << logText();
    EXPECT_EQ(logCount("ERROR: mivoPNGWriter::saveImage(): error writing png header"), 1) << logText();
    EXPECT_EQ(readFile("dupa.png"), "the earlier photo");
    // A temporary file left behind by the failed save would make the count 3.
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 2u) << "the photo and the log only";
}

TEST_F(mivoPNGJPEGImageTest, PhotoWithFillerFirstAndFailedOpen)
{
    mivoPNGWriter writer;
    EXPECT_TRUE(writer.saveImage("no/such/folder/photo.png", 1, 1, 3, false).failed());
    EXPECT_EQ(logCount("mivoPNGWriter::saveImage(): could not create file :no/such/folder/photo.png"), 1);
    // The open failed, so the writer holds no photo and refuses a row and a close; the next open
    // on the same writer must still work.
    EXPECT_TRUE(writer.writeRow(reinterpret_cast<const uint8_t*>("abcd")).failed());
    EXPECT_TRUE(writer.close().failed());

    ASSERT_TRUE(writer.saveImage("rgb.png", 1, 1, 3, false).ok());
    const uint8_t row[] = {99, 1, 2, 3}; // filler, R, G, B
    EXPECT_TRUE(writer.writeRow(row).ok());
    EXPECT_TRUE(writer.close().ok());
    ImagePtr photo(createPNGImage("rgb.png"));
    ASSERT_NE(photo, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(photo->levelData(0, 0), photo->levelData(0, 0) + 3),
              (std::vector<uint8_t>{1, 2, 3}));
}
} // namespace
