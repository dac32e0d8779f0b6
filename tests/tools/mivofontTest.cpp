/*
 * Runs the font tool as a child process, then reads its files back through the text resource and
 * the image loaders to check them. The description holds positions as fractions of the picture, so
 * the tests first read the picture size from its head and multiply by it to get back to texels.
 * From there they check that cells stay apart, that the ink lies inside them, that equal arguments
 * give equal bytes and that bad arguments leave no folder. Each run replaces the captured output,
 * so a run's messages must be read before the next one starts.
 */
#include "media/mivoDDSImage.h"
#include "media/mivoImage.h"
#include "media/mivoPNGImage.h"
#include "render/mivoTextResource.h"
#include "tests/support/mivoTestDirectory.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

const char* const kOutputs[] = {"fonts.fdes", "fonts.dds", "fonts.png", "fonts-LICENSE.txt"};

// A glyph's cell in texels, from the top left of the picture.
struct Cell
{
    int x, y, w, h;
};

class MivofontTest : public mivoTestFixture
{
protected:
    // The arguments go to the shell unquoted: spaces separate them, and a path with a space would
    // become two. The result is the tool's exit code, or -1 when the process did not exit
    // normally, so a crash cannot pass for one of the expected codes.
    static int run(const std::string& arguments)
    {
        const std::string command = std::string(MIVO_FONT_TOOL) + " " + arguments + " > printed.txt 2> errors.txt";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The picture size written at the head of a description.
    static void atlasSize(const std::string& description, int& width, int& height)
    {
        // Callers start both numbers at 0, and an empty description leaves them there.
        std::istringstream text(readFile(description));
        text >> width >> height;
    }

    // Rounds rather than truncates, as a fraction read back as a float can land just under its
    // texel: 36.9999 has to give 37, not 36.
    static Cell cellOf(const mivoGlyph& glyph, int width, int height)
    {
        // The first four values are x / W, y / H, w / W and h / H.
        return {int(std::lround(glyph.s0 * width)), int(std::lround(glyph.t0 * height)),
                int(std::lround(glyph.s1 * width)), int(std::lround(glyph.t1 * height))};
    }

    static mivoImage* load(mivoImage* (*loader)(const std::string&), const std::string& path) { return loader(path); }
};

TEST_F(MivofontTest, DescribesEveryPrintableGlyphInCellsOfOneLineHeightTheTextResourceReads)
{
    ASSERT_EQ(run("font --size 32"), 0) << readFile("errors.txt");
    for (const char* output : kOutputs)
        EXPECT_TRUE(fs::exists(fs::path("font") / output)) << output;
    int width = 0;
    int height = 0;
    atlasSize("font/fonts.fdes", width, height);
    // Fatal, because the width sizes the grid below and scales every cell.
    ASSERT_GT(width, 0);

    mivoTextResource font;
    ASSERT_TRUE(font.loadFile("font/fonts.fdes").ok());
    // Codes 33 ('!') to 126 ('~') make 126 - 33 + 1 = 94. With the count and both ends right, no
    // character in between can be missing.
    ASSERT_EQ(font.glyphs().size(), 94u);
    EXPECT_EQ(font.glyphs().begin()->first, '!');
    EXPECT_EQ(font.glyphs().rbegin()->first, '~');
    EXPECT_EQ(font.glyphs().count(' '), 0u) << "a space cannot be written; layout uses the width of '0'";

    // Advances (the seventh value, w / H) and the common line height (the
    // eighth, h / H) as text layout uses them.
    const mivoGlyph& zero = font.glyphs().at('0');
    const float lineHeight = zero.y1;
    EXPECT_NEAR(lineHeight * height, 38.0, 2.0) << "a 32-pixel font's line";
    EXPECT_GT(font.glyphs().at('W').x1, 2.0f * font.glyphs().at('i').x1);
    // The factor 0.99 lets digits of equal width pass in spite of rounding in the stored values.
    EXPECT_GT(zero.x1, font.glyphs().at('1').x1 * 0.99f);
    EXPECT_GT(zero.x1, 0.0f);

    // One flag per texel, row by row, set by the first cell that claims it.
    std::vector<bool> taken(size_t(width) * height, false);
    for (const auto& [character, glyph] : font.glyphs())
    {
        SCOPED_TRACE(std::string(1, char(character)));
        EXPECT_FLOAT_EQ(glyph.y1, lineHeight);
        // Horizontal values are in units of the picture's height, like the vertical ones, so a
        // glyph keeps its shape in a picture that is not square. A cell 32 texels wide in a
        // 1024x256 picture has s1 = 0.03125 and x1 = 0.03125 * 1024 / 256 = 0.125.
        EXPECT_FLOAT_EQ(glyph.x0, glyph.s0 * width / height);
        EXPECT_FLOAT_EQ(glyph.x1, glyph.s1 * width / height);
        const Cell cell = cellOf(glyph, width, height);
        EXPECT_GE(cell.x, 2);
        EXPECT_GE(cell.y, 2);
        EXPECT_LE(cell.x + cell.w + 2, width);
        EXPECT_LE(cell.y + cell.h + 2, height);
        // Cells grown by one texel on every side still do not touch: two
        // texels of nothing lie between neighbours.
        for (int y = std::max(cell.y - 1, 0); y < std::min(cell.y + cell.h + 1, height); ++y)
            for (int x = std::max(cell.x - 1, 0); x < std::min(cell.x + cell.w + 1, width); ++x)
            {
                // The margin checks above do not end the test when they fail, so the clamped loop
                // bounds are what keep this index inside the grid.
                ASSERT_FALSE(taken[size_t(y) * width + x]) << "at " << x << ", " << y;
                taken[size_t(y) * width + x] = true;
            }
    }
}

TEST_F(MivofontTest, ThePictureLoadsThroughTheEngineWithEveryGlyphInsideItsCell)
{
    ASSERT_EQ(run("font"), 0) << readFile("errors.txt");
    int width = 0;
    int height = 0;
    atlasSize("font/fonts.fdes", width, height);
    EXPECT_EQ(width, height);
    // A power of two shares no bit with the number below it: 256 & 255 is 0, while 384 & 383 is
    // 256.
    EXPECT_EQ(width & (width - 1), 0) << "a power-of-two square by default";
    mivoTextResource font;
    ASSERT_TRUE(font.loadFile("font/fonts.fdes").ok());

    mivoImage* dds = createDDSImage("font/fonts.dds");
    mivoImage* png = createPNGImage("font/fonts.png");
    ASSERT_NE(dds, nullptr);
    ASSERT_NE(png, nullptr);
    for (mivoImage* image : {dds, png})
    {
        EXPECT_EQ(image->width(), uint32_t(width));
        EXPECT_EQ(image->height(), uint32_t(height));
        EXPECT_EQ(image->componentCount(), 4);
        EXPECT_EQ(image->format(), UNCOMPRESSED_BYTES);
    }
    const size_t bytes = size_t(width) * height * 4;
    const uint8_t* texels = dds->levelData(0, 0);
    // Fatal, since the loop below reads only the DDS texels and its findings hold for the PNG
    // through this equality.
    ASSERT_TRUE(std::equal(texels, texels + bytes, png->levelData(0, 0))) << "both pictures hold the same texels";

    // The picture is stored bottom row first, so texture coordinate t is
    // block row t x H, and a glyph's quad samples rows from 1 - (v + h) to
    // 1 - v. Return the texel of column x of such a row.
    auto texel = [&](int x, int row) { return texels + (size_t(row) * width + x) * 4; };
    for (const auto& [character, glyph] : font.glyphs())
    {
        SCOPED_TRACE(std::string(1, char(character)));
        const Cell cell = cellOf(glyph, width, height);
        // With a height of 256, a cell at y = 2 that is 38 high gives (1 - 40 / 256) * 256 = 216,
        // so its rows are 216 to 253.
        const int bottom = int(std::lround((1.0f - (glyph.t0 + glyph.t1)) * height));
        int inked = 0;
        int firstInkedRow = -1;
        int lastInkedRow = -1;
        for (int row = bottom - 1; row <= bottom + cell.h; ++row)
            for (int x = cell.x - 1; x <= cell.x + cell.w; ++x)
            {
                const uint8_t* t = texel(x, row);
                EXPECT_TRUE(t[0] == t[3] && t[1] == t[3] && t[2] == t[3]) << "white scaled by coverage";
                // The loops run one texel past the cell on each side; that ring must be empty.
                const bool border = row < bottom || row >= bottom + cell.h || x < cell.x || x >= cell.x + cell.w;
                if (border)
                    ASSERT_EQ(t[3], 0) << "nothing for bilinear sampling to bleed in, at " << x << ", " << row;
                else if (t[3] >= 192)
                {
                    // Only coverage of about three quarters or more counts as ink, so faint
                    // smoothed edges do not shift the first and last rows.
                    ++inked;
                    // Rows are visited from the bottom up: the first hit is the lowest inked row
                    // and is kept, while the last one is overwritten until the highest remains.
                    firstInkedRow = firstInkedRow < 0 ? row : firstInkedRow;
                    lastInkedRow = row;
                }
            }
        EXPECT_GT(inked, 0);
        // Low and high marks sit where the picture shows them.
        if (character == '_')
        {
            // The highest ink of the underscore must be in the bottom third. Together with the
            // check below, this fails for a picture stored upside down.
            EXPECT_LT(lastInkedRow - bottom, cell.h / 3);
        }
        if (character == '^' || character == '\'')
        {
            EXPECT_GT(firstInkedRow - bottom, cell.h / 2);
        }
    }
    // texel() reads through a pointer obtained from this image, so the release waits until the
    // loop is done.
    dds->release();
    png->release();
}

TEST_F(MivofontTest, WritesTheSameBytesEachTimeAndScalesWithTheSize)
{
    ASSERT_EQ(run("first --size 16"), 0) << readFile("errors.txt");
    ASSERT_EQ(run("second --size 16"), 0) << readFile("errors.txt");
    for (const char* output : kOutputs)
        EXPECT_EQ(readFile(std::string("first/") + output), readFile(std::string("second/") + output)) << output;

    ASSERT_EQ(run("large --size 32 --atlas 1024x256"), 0) << readFile("errors.txt");
    int width = 0;
    int height = 0;
    atlasSize("large/fonts.fdes", width, height);
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 256);
    mivoTextResource small;
    mivoTextResource large;
    ASSERT_TRUE(small.loadFile("first/fonts.fdes").ok());
    ASSERT_TRUE(large.loadFile("large/fonts.fdes").ok());
    int smallWidth = 0;
    int smallHeight = 0;
    atlasSize("first/fonts.fdes", smallWidth, smallHeight);
    const Cell w16 = cellOf(small.glyphs().at('W'), smallWidth, smallHeight);
    const Cell w32 = cellOf(large.glyphs().at('W'), width, height);
    // Cells are whole texels, so doubling the size need not double them exactly: heights of 19 and
    // 37 give 1.95, which passes.
    EXPECT_NEAR(double(w32.h) / w16.h, 2.0, 0.2);
    EXPECT_NEAR(double(w32.w) / w16.w, 2.0, 0.2);

    const std::string licence = readFile("first/fonts-LICENSE.txt");
    for (const char* words : {"DejaVu Sans", "Bitstream Vera", "fonts-dejavu-core"})
        EXPECT_NE(licence.find(words), std::string::npos) << words;
}

TEST_F(MivofontTest, RefusesBadArgumentsAndAtlasesTooSmallWritingNothing)
{
    struct Case
    {
        const char* arguments;
        int exitCode;
        const char* message;
    };
    // A command line the tool cannot accept exits with 2 and the usage text; a well-formed one
    // whose glyphs exceed the atlas exits with 1.
    const Case cases[] = {
        {"", 2, "usage"},
        {"out --size", 2, "usage"},
        {"out --size 0", 2, "usage"},
        {"out --size big", 2, "usage"},
        {"out --atlas 256", 2, "usage"},
        {"out --atlas 256x", 2, "usage"},
        {"out --colour red", 2, "usage"},
        {"out other", 2, "usage"},
        {"out --size 48 --atlas 256x64", 1, "do not fit"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.arguments);
        EXPECT_EQ(run(c.arguments), c.exitCode);
        EXPECT_NE(readFile("errors.txt").find(c.message), std::string::npos) << readFile("errors.txt");
        // Every row that names a folder uses this one, so a folder left by one case would fail the
        // later ones too.
        EXPECT_FALSE(fs::exists("out"));
    }
}
} // namespace
