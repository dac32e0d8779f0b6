/*
 * These tests check the BMP, TGA and HDR image classes against files in a test directory. Some
 * pictures are saved by the classes and read back; others are built byte by byte with the header
 * helpers, so that a single field can be wrong. A load goes through a create function, which
 * yields null for a refused file, and the log is then searched for the reason. The last test
 * reaches the BMP reader through the image manager, which needs the loaders registered first and
 * cleared afterwards.
 */
#include "media/mivoBMPImage.h"
#include "media/mivoHDRImage.h"
#include "media/mivoImageLoaders.h"
#include "media/mivoImageManager.h"
#include "media/mivoTGAImage.h"
#include "tests/support/mivoMediaFixture.h"
#include "tests/support/mivoTestDirectory.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace
{
class mivoBMPTGAHDRImageTest : public mivoTestFixture
{
};

// Writes the low byte first. The casts drop all higher bits, which lets le32 pass its whole value
// for the lower half: 100000 is 0x000186A0 and becomes A0 86 01 00.
std::string le16(uint32_t v)
{
    return std::string{char(v), char(v >> 8)};
}

std::string le32(uint32_t v)
{
    return le16(v) + le16(v >> 16);
}

// Builds the 18-byte targa header: eight bytes up to the origin, four 16-bit values, then depth
// and descriptor. Braced lists are used because a string literal would end at its first zero byte.
// In the descriptor the low four bits count alpha bits, 0x10 means right to left, 0x20 means top
// row first, and the top two bits mean interleaving. An id of idLength bytes must be appended by
// the caller.
std::string tgaHeader(uint8_t type, uint16_t width, uint16_t height, uint8_t bits, uint8_t descriptor,
                      uint8_t idLength = 0)
{
    return std::string{char(idLength), 0, char(type), 0, 0, 0, 0, 0} + le16(0) + le16(0) + le16(width) + le16(height) +
           std::string{char(bits), char(descriptor)};
}

std::vector<uint8_t> pixels(const mivoImage& image)
{
    return std::vector<uint8_t>(image.levelData(0, 0), image.levelData(0, 0) + image.dataSize());
}

// Since 13 is odd, the pattern repeats only after 256 bytes. The largest picture filled here has
// 48, so all its bytes differ and a swapped channel, texel or row shows up in a comparison.
void fill(mivoImage& image)
{
    for (size_t i = 0; i < image.dataSize(); ++i)
        image.levelData(0, 0)[i] = uint8_t(i * 13 + 5);
}

TEST_F(mivoBMPTGAHDRImageTest, BmpAndTgaRoundTripPerLayout)
{
    struct Case
    {
        uint32_t width, height;
        int32_t components;
        size_t bmpSize;
    };
    // A bitmap has 54 header bytes and rows padded to a multiple of 4. Five texels of 3 bytes make
    // 15, so one byte is added per row; the other two cases have rows of 12 bytes and need none.
    const Case cases[] = {{5, 3, 3, 54 + 3 * (15 + 1)}, {4, 2, 3, 54 + 2 * 12}, {3, 3, 4, 54 + 36}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.width * 10 + c.components);
        mivoBMPImage bmp("out.bmp");
        bmp.allocate(c.width, c.height, 1, c.components, UNCOMPRESSED_BYTES_BGRA, false, 1);
        fill(bmp);
        bmp.saveImage();
        EXPECT_EQ(readFile("out.bmp").size(), c.bmpSize);
        ImagePtr bmpBack(createBMPImage("out.bmp"));
        ASSERT_NE(bmpBack, nullptr);
        EXPECT_EQ(bmpBack->typeName(), "BMP");
        EXPECT_EQ(bmpBack->format(), UNCOMPRESSED_BYTES_BGRA);
        EXPECT_EQ(bmpBack->componentCount(), c.components);
        EXPECT_EQ(pixels(*bmpBack), pixels(bmp));

        mivoTGAImage tga("out.tga");
        tga.allocate(c.width, c.height, 1, c.components, UNCOMPRESSED_BYTES_BGRA, false, 1);
        fill(tga);
        tga.saveImage();
        // Targa rows are not padded, so the 5 x 3 picture at 3 bytes takes 18 + 45 = 63 bytes.
        EXPECT_EQ(readFile("out.tga").size(), 18 + c.width * c.height * c.components);
        ImagePtr tgaBack(createTGAImage("out.tga"));
        ASSERT_NE(tgaBack, nullptr);
        EXPECT_EQ(tgaBack->typeName(), "TGA");
        EXPECT_EQ(pixels(*tgaBack), pixels(tga));
    }
}

TEST_F(mivoBMPTGAHDRImageTest, RefusedSavesKeepTheExistingFile)
{
    mivoBMPImage bmp("old.bmp");
    mivoTGAImage tga("old.tga");
    const struct
    {
        mivoImage* image;
        const char* file;
        const char* message;
    } cases[] = {
        {&bmp, "old.bmp", "only 32- and 24-bits bitmaps are supported"},
        {&tga, "old.tga", "only 24- and 32-bits images can be saved in targa format."},
    };
    for (const auto& c : cases)
    {
        // The file must exist before the save: a writer that opened it for writing before checking
        // the component count would already have emptied it.
        writeFile(c.file, "old picture");
        c.image->allocate(2, 2, 1, 2, UNCOMPRESSED_BYTES, false, 1);
        c.image->saveImage();
        EXPECT_EQ(logCount(c.message), 1) << c.file;
        EXPECT_EQ(readFile(c.file), "old picture") << c.file;
    }
}

TEST_F(mivoBMPTGAHDRImageTest, BrokenBmpHeadersAreRefused)
{
    mivoBMPImage bmp("good.bmp");
    bmp.allocate(4, 4, 1, 3, UNCOMPRESSED_BYTES_BGRA, false, 1);
    fill(bmp);
    bmp.saveImage();
    const std::string good = readFile("good.bmp");
    struct Case
    {
        const char* name;
        size_t offset;
        std::string bytes;
        const char* message;
    };
    // Each case overwrites one field of the good file: the signature at 0, the offset of the pixel
    // data at 10, the size of the info header at 14, width at 18, height at 22, bits per pixel at
    // 28 and compression at 30.
    const Case cases[] = {
        {"v4.bmp", 14, le32(108), "unsupported version"},
        {"bits.bmp", 28, le16(16), "unsupported bits-per-pixel rate"},
        {"rle.bmp", 30, le32(1), "unsupported compression method"},
        {"magic.bmp", 0, "XX", "incorrect header"},
        {"topdown.bmp", 22, le32(uint32_t(-4)), "refused: its width or height is negative (a top-down bitmap)"},
        {"wide.bmp", 18, le32(100000), "refused: its 100000 x 4 texels pass the largest side"},
        {"offset.bmp", 10, le32(0x7FFFFFFF), "refused: its body is shorter than its header claims"},
        {"zero.bmp", 18, le32(0), "incorrect header"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string bytes = good;
        // The replacement is as long as what it replaces, so the later fields keep their offsets
        // and the file its size.
        bytes.replace(c.offset, c.bytes.size(), c.bytes);
        writeFile(c.name, bytes);
        // Two cases share the message "incorrect header", so the test looks for a rise by one
        // instead of a total.
        const int before = logCount(c.message);
        EXPECT_EQ(createBMPImage(c.name), nullptr);
        EXPECT_EQ(logCount(c.message), before + 1);
    }
    // The good file has 54 + 48 = 102 bytes. This cut leaves the headers whole and the body five
    // bytes short; the next one, at 30 bytes, ends inside the info header.
    writeFile("short.bmp", good.substr(0, good.size() - 5));
    EXPECT_EQ(createBMPImage("short.bmp"), nullptr);
    writeFile("header.bmp", good.substr(0, 30));
    EXPECT_EQ(createBMPImage("header.bmp"), nullptr);
}

TEST_F(mivoBMPTGAHDRImageTest, TgaRunLengthAndTopLeftOrigin)
{
    // 2 x 3 at 32 bits, top-left origin: rows come top first and are flipped.
    std::string rle = tgaHeader(10, 2, 3, 32, 0x28, 2) + "id";
    // The top bit of a packet byte marks a run and the low seven bits hold the count less one, so
    // 0x83 repeats one texel 4 times. With rows of 2 texels this run crosses a row end. The two id
    // bytes before it must be skipped, or every packet would be misread.
    rle += std::string{char(0x83), 1, 2, 3, 4};                // run of 4 texels
    rle += std::string{char(0x01), 5, 6, 7, 8, 9, 10, 11, 12}; // raw of 2 texels
    writeFile("rle.tga", rle);
    ImagePtr image(createTGAImage("rle.tga"));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->componentCount(), 4);
    // The file holds two rows of the run and then the raw row. Flipped to bottom first, the raw
    // texels lead.
    const std::vector<uint8_t> expected = {5, 6, 7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4};
    EXPECT_EQ(pixels(*image), expected);
}

TEST_F(mivoBMPTGAHDRImageTest, BrokenTgaFilesAreRefused)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        const char* message;
    };
    const std::string texel24 = {1, 2, 3};
    // The first two cases have alpha bits that contradict the depth: none at 32 bits, eight at 24.
    // In overrun.tga, 0x82 asks for 3 texels where the picture has 2. The body of truncated.tga
    // has 3 of 48 bytes, and in rletrunc.tga the raw packet 0x05 promises 6 texels, or 18 bytes,
    // but 2 follow.
    const Case cases[] = {
        {"broken.tga", tgaHeader(2, 1, 1, 32, 0x20) + "abcd", "has a broken header"},
        {"alpha24.tga", tgaHeader(2, 1, 1, 24, 0x08) + texel24, "has a broken header"},
        {"mapped.tga", tgaHeader(1, 1, 1, 24, 0) + texel24, "only unmapped rgb (2)"},
        {"bits.tga", tgaHeader(2, 1, 1, 16, 0) + "ab", "only 24-bit RGB or 32-bit RGBA"},
        {"interleaved.tga", tgaHeader(2, 1, 1, 24, 0x40) + texel24, "interleaving is not supported"},
        {"overrun.tga", tgaHeader(10, 2, 1, 24, 0) + std::string{char(0x82), 1, 2, 3},
         "picture \"overrun.tga\" refused: mivoTGAImage::loadImage(): internal targa loading error. (a run-length "
         "packet passes the picture's last texel)"},
        {"truncated.tga", tgaHeader(2, 4, 4, 24, 0) + texel24,
         "\"truncated.tga\" refused: its body is shorter than its header claims"},
        {"rletrunc.tga", tgaHeader(10, 4, 4, 24, 0) + std::string{char(0x05), 1, 2},
         "\"rletrunc.tga\" refused: its body is shorter than its header claims"},
        {"empty.tga", tgaHeader(2, 0, 5, 24, 0), "has a broken header"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        writeFile(c.name, c.bytes);
        const int before = logCount(c.message);
        EXPECT_EQ(createTGAImage(c.name), nullptr);
        EXPECT_EQ(logCount(c.message), before + 1);
    }
    std::string mapped = tgaHeader(2, 1, 1, 24, 0) + texel24;
    // Byte 1 is the color map flag, which tgaHeader leaves at zero. The picture type stays 2, so
    // the flag alone must cause the refusal.
    mapped[1] = 1;
    writeFile("palette.tga", mapped);
    EXPECT_EQ(createTGAImage("palette.tga"), nullptr);
    EXPECT_EQ(logCount("color-mapped targa files are not supported"), 1);

    // A picture stored right to left is read left to right, with a warning
    // that names it (from the format check and from the read alike).
    writeFile("mirrored.tga", tgaHeader(2, 1, 1, 24, 0x10) + texel24);
    ImagePtr mirrored(createTGAImage("mirrored.tga"));
    EXPECT_NE(mirrored, nullptr);
    EXPECT_GE(logCount("WARNING: mivoTGAImage:loadImage(): possible internal targa loading error. ./mirrored.tga is "
                       "stored right to left, and is read left to right"),
              1);
}

TEST_F(mivoBMPTGAHDRImageTest, HdrRunLengthAndFlatScanlines)
{
    // 8 wide, 2 high, new-style: per scanline a marker then four channels.
    std::string rle = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 8\n";
    for (int y = 0; y < 2; ++y)
    {
        // The marker is 2, 2 and then the scanline width, high byte first. It has to match the
        // width of 8 in the header.
        rle += std::string{2, 2, 0, 8};
        // A count above 128 is a run of count - 128 equal bytes; a smaller one is followed by that
        // many literals. Red depends on y, so the two rows can be told apart.
        rle += std::string{char(128 + 8), char(10 + y)};         // R: a run
        rle += std::string{8, 1, 2, 3, 4, 5, 6, 7, 8};           // G: literals
        rle += std::string{char(128 + 4), 9, 4, 20, 21, 22, 23}; // B: run then literals
        rle += std::string{char(128 + 8), char(128)};            // E
    }
    writeFile("rle.hdr", rle);
    ImagePtr image(createHDRImage("rle.hdr"));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->typeName(), "HDR");
    EXPECT_EQ(image->width(), 8u);
    EXPECT_EQ(image->height(), 2u);
    EXPECT_EQ(image->componentCount(), 4);
    const uint8_t* row1 = image->levelData(0, 0) + 8 * 4;
    // The last texel of the second row takes the eighth byte of each channel: red 10 + 1, green 8,
    // blue 23 and exponent 128. This shows that the separate channels are interleaved again.
    EXPECT_EQ(std::vector<uint8_t>(row1 + 7 * 4, row1 + 8 * 4), (std::vector<uint8_t>{11, 8, 23, 128}));

    // The body does not begin with the 2, 2 marker, so its 16 bytes are taken as four plain texels
    // in file order.
    writeFile("flat.hdr", std::string("-Y 1 +X 4\n") + "abcdefghijklmnop");
    ImagePtr flat(createHDRImage("flat.hdr"));
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(flat->levelData(0, 0)), 16), "abcdefghijklmnop");

    // Texels the file lacks are black, all of them without pixel data.
    for (const auto& [text, expected] :
         {std::pair{std::string("-Y 1 +X 4\n"), std::vector<uint8_t>(16, 0)},
          std::pair{std::string("-Y 1 +X 2\nabc"), std::vector<uint8_t>{'a', 'b', 'c', 0, 0, 0, 0, 0}}})
    {
        // In the second case two texels need 8 bytes and the file has 3, so five zeros follow the
        // letters.
        writeFile("short.hdr", text);
        ImagePtr image(createHDRImage("short.hdr"));
        ASSERT_NE(image, nullptr) << text;
        EXPECT_EQ(pixels(*image), expected) << text;
    }

    // Runs past the scanline, zero counts, early ends and absurd sizes fail,
    // each with its cause; a negative size is no HDR header at all.
    for (const auto& [bad, cause] :
         {std::pair{std::string("-Y 1 +X 8\n") + std::string{2, 2, 0, 8, char(128 + 9), 1},
                    "a run-length packet is empty or passes the end of its scanline"},
          std::pair{std::string("-Y 1 +X 8\n") + std::string{2, 2, 0, 8, 0, 1},
                    "a run-length packet is empty or passes the end of its scanline"},
          std::pair{std::string("-Y 1 +X 8\n") + std::string{2, 2, 0, 8, 8, 1, 2},
                    "its body is shorter than its header claims: the run-length scanlines end before row 1"},
          std::pair{std::string("-Y 99999 +X 99999\n"), "its 99999 x 99999 texels pass the largest side"},
          std::pair{std::string("-Y -4 +X 8\n"), ""}})
    {
        SCOPED_TRACE(bad);
        // Two cases expect the same cause, so the log is emptied to let each one count from zero.
        clearLog();
        writeFile("bad.hdr", bad);
        EXPECT_EQ(createHDRImage("bad.hdr"), nullptr);
        // Without a cause, the load must still give null, but no log line may name the picture.
        if (*cause)
        {
            EXPECT_EQ(logCount(std::string("picture \"bad.hdr\" refused: ") + cause), 1) << logText();
        }
        else
        {
            EXPECT_EQ(logCount("picture \"bad.hdr\""), 0) << logText();
        }
    }
    writeFile("nox.hdr", "-Y 4 \n");
    EXPECT_EQ(createHDRImage("nox.hdr"), nullptr);
}

TEST_F(mivoBMPTGAHDRImageTest, HdrMipmapsAverageInFloatingPoint)
{
    mivoHDRImage image("mip.hdr");
    image.allocate(2, 1, 1, 4, UNCOMPRESSED_BYTES, false, 1);
    // A channel is its byte / 256 x 2^(exponent - 128), so 128 with exponent 129 is 1 and with
    // exponent 128 is 0.5. Averaging the raw bytes would give a red of 128 for the smaller level,
    // where the true mean needs 192.
    const uint8_t texels[] = {128, 64, 0, 129, 128, 0, 0, 128}; // (1, 0.5, 0) and (0.5, 0, 0)
    memcpy(image.levelData(0, 0), texels, 8);
    EXPECT_TRUE(image.createMipmaps().ok());
    ASSERT_EQ(image.levelCount(), 2);
    EXPECT_EQ(std::vector<uint8_t>(texels, texels + 8),
              std::vector<uint8_t>(image.levelData(0, 0), image.levelData(0, 0) + 8));
    // Average (0.75, 0.25, 0): mantissa 0.75 x 2^0 -> bytes 192, 64, 0, exponent 128.
    EXPECT_EQ(std::vector<uint8_t>(image.levelData(0, 1), image.levelData(0, 1) + 4),
              (std::vector<uint8_t>{192, 64, 0, 128}));
}

TEST_F(mivoBMPTGAHDRImageTest, ManagerTriesEveryFormatInOrder)
{
    registerImageLoaders();
    mivoBMPImage bmp("mivo/texturesWIN32/wall.bmp");
    // The directory has to exist before saveImage() writes the file into it. The manager is later
    // asked for the bare name and must find the picture there.
    std::filesystem::create_directories("mivo/texturesWIN32");
    bmp.allocate(2, 2, 1, 3, UNCOMPRESSED_BYTES_BGRA, false, 1);
    fill(bmp);
    bmp.saveImage();
    {
        // The inner scope ends the manager's life before the loaders are cleared.
        mivoImageManager manager;
        mivoImage* image = manager.getImage("wall.bmp", false);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->typeName(), "BMP");
        // The targa reader looked at it before the bitmap reader took it, and
        // said nothing: only a reader that knows a file for its own speaks.
        EXPECT_EQ(logLinesWithoutLocalReads(), std::vector<std::string>{});
        // The picture came from getImage(), so it is given back by name and not held in an
        // ImagePtr as in the other tests.
        manager.releaseImage("wall.bmp");
    }
    // The loaders are shared by all managers, so they are cleared to keep the registration from
    // reaching later tests.
    mivoImageManager::clearLoaders();
}
} // namespace
