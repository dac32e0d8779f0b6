// mivofont: renders the glyph atlas of the production's text and writes its
// font description:
//
//   mivofont <out folder> [--size <pixels>] [--atlas <width>x<height>]
//
// The font is "DejaVu Sans", found through fontconfig (Debian's
// fonts-dejavu-core) and rendered with FreeType, anti-aliased. Written into
// the folder:
//   fonts.fdes         the font description the engine's text resource reads:
//                      "W H N", then per glyph "c x y w h", the glyph's cell
//                      in pixels from the picture's top left
//   fonts.dds          the atlas as an uncompressed 32-bit DDS (readable from
//                      a pack), rows in the engine's bottom-up order
//   fonts.png          the same picture as a PNG (read from the disk only)
//   fonts-LICENSE.txt  the font's licence
//
// Every printable character but the space (33 to 126) gets a cell: the space
// cannot be written in the description, and text layout advances by the
// width of '0' for it. A cell is as wide as the glyph's advance and as high
// as the font's line, with the baseline at the same height in every cell, so
// glyph quads laid side by side line up. Cells are two pixels apart and from
// the edges, on transparent texels, so bilinear sampling never reaches a
// neighbour. Texels are white in all four channels scaled by coverage: a
// shader may read the glyph from alpha or from any colour channel.
//
// Without --atlas the picture is the smallest power-of-two square that holds
// every cell. The same FreeType and font give the same bytes.
#include "core/mivoLog.h"
#include "media/mivoPNGImage.h"
#include "tools/mivoToolArguments.h"
#include "tools/mivoToolDds.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fontconfig/fontconfig.h>
#include <fstream>
#include <ft2build.h>
#include <sstream>
#include <string>
#include <vector>
#include FT_FREETYPE_H

namespace
{
constexpr int kFirst = 33;
constexpr int kLast = 126;
constexpr int kPadding = 2;
constexpr const char* kFamily = "DejaVu Sans";

struct Glyph
{
    int character;
    int advance; // the cell's width
    int x = 0;   // the cell's place in the atlas
    int y = 0;
    std::vector<uint8_t> coverage; // advance x line height, top row first
};

struct Font
{
    std::string file;
    int ascender = 0;
    int lineHeight = 0;
    std::vector<Glyph> glyphs;
};

int fail(const std::string& message)
{
    std::fprintf(stderr, "mivofont: %s\n", message.c_str());
    return 1;
}

// The regular face of the family, or an empty path when fontconfig offers
// only a substitute.
std::string findFont()
{
    std::string path;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans:style=Book"));
    if (!pattern)
        return path;
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcChar8* family = nullptr;
    FcChar8* file = nullptr;
    if (match && FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch &&
        FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
        std::string(reinterpret_cast<const char*>(family)) == kFamily)
        path = reinterpret_cast<const char*>(file);
    if (match)
        FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return path;
}

// Renders every glyph into its cell. Ink that would stick out of the cell
// sideways is moved in; only a glyph wider than its advance loses columns.
bool renderGlyphs(FT_Face face, int size, Font& font, std::string& error)
{
    if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(size)) != 0)
    {
        error = "FreeType cannot set the size " + std::to_string(size);
        return false;
    }
    const FT_Size_Metrics& metrics = face->size->metrics;
    font.ascender = int((metrics.ascender + 63) >> 6);
    const int descender = int(-((-metrics.descender + 63) >> 6));
    font.lineHeight = font.ascender - descender;
    for (int character = kFirst; character <= kLast; ++character)
    {
        if (FT_Load_Char(face, FT_ULong(character), FT_LOAD_RENDER) != 0)
        {
            error = "FreeType cannot render '" + std::string(1, char(character)) + "'";
            return false;
        }
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        Glyph glyph{character, std::max(1, int((slot->advance.x + 32) >> 6)), 0, 0, {}};
        glyph.coverage.assign(size_t(glyph.advance) * font.lineHeight, 0);
        const int width = int(bitmap.width);
        int left = slot->bitmap_left;
        if (left + width > glyph.advance)
            left = glyph.advance - width;
        left = std::max(left, 0);
        const int top = font.ascender - slot->bitmap_top;
        for (int row = 0; row < int(bitmap.rows); ++row)
        {
            const int y = top + row;
            if (y < 0 || y >= font.lineHeight)
                continue;
            const uint8_t* source = bitmap.buffer + row * bitmap.pitch;
            for (int column = 0; column < width && left + column < glyph.advance; ++column)
                glyph.coverage[size_t(y) * glyph.advance + left + column] = source[column];
        }
        font.glyphs.push_back(std::move(glyph));
    }
    return true;
}

// Places the cells in rows, in character order; false when they do not fit.
bool place(Font& font, int width, int height)
{
    int x = kPadding;
    int y = kPadding;
    for (Glyph& glyph : font.glyphs)
    {
        if (x + glyph.advance + kPadding > width)
        {
            x = kPadding;
            y += font.lineHeight + kPadding;
        }
        if (x + glyph.advance + kPadding > width || y + font.lineHeight + kPadding > height)
            return false;
        glyph.x = x;
        glyph.y = y;
        x += glyph.advance + kPadding;
    }
    return true;
}

// The picture's coverage, top row first.
std::vector<uint8_t> paint(const Font& font, int width, int height)
{
    std::vector<uint8_t> picture(size_t(width) * height, 0);
    for (const Glyph& glyph : font.glyphs)
        for (int row = 0; row < font.lineHeight; ++row)
            std::copy_n(glyph.coverage.begin() + ptrdiff_t(row) * glyph.advance, glyph.advance,
                        picture.begin() + ptrdiff_t(glyph.y + row) * width + glyph.x);
    return picture;
}

// White texels scaled by coverage, in the engine's row order (bottom row
// first).
std::vector<uint8_t> texels(const std::vector<uint8_t>& picture, int width, int height)
{
    std::vector<uint8_t> rgba(picture.size() * 4);
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
        {
            const uint8_t value = picture[size_t(row) * width + column];
            std::fill_n(rgba.begin() + (ptrdiff_t(height - 1 - row) * width + column) * 4, 4, value);
        }
    return rgba;
}

bool writePng(const std::string& path, const std::vector<uint8_t>& rgba, int width, int height)
{
    mivoPNGImage image(path);
    image.allocate(uint32_t(width), uint32_t(height), 1, 4, UNCOMPRESSED_BYTES, false, 1);
    std::copy(rgba.begin(), rgba.end(), image.levelData(0, 0));
    const mivoLogReports before = mivoLogThreadReports();
    image.saveImage();
    return mivoLogThreadReports().errors == before.errors;
}

bool writeDescription(const std::string& path, const Font& font, int width, int height)
{
    std::ostringstream text;
    text << width << ' ' << height << ' ' << font.glyphs.size() << '\n';
    for (const Glyph& glyph : font.glyphs)
        text << char(glyph.character) << ' ' << glyph.x << ' ' << glyph.y << ' ' << glyph.advance << ' '
             << font.lineHeight << '\n';
    const std::string bytes = text.str();
    return mivoWriteWholeFile(path, bytes.data(), bytes.size(), "mivofont: cannot write ");
}

// The licence of the font, quoted from the package's copyright file where
// the system keeps it.
bool writeLicence(const std::string& path, const std::string& fontFile)
{
    std::ostringstream text;
    text << "The glyphs in fonts.dds and fonts.png are rendered from the font \"DejaVu Sans\"\n"
            "(file "
         << std::filesystem::path(fontFile).filename().string()
         << ", Debian package fonts-dejavu-core, https://dejavu-fonts.github.io/).\n\n"
            "Licence: the Bitstream Vera Fonts licence; DejaVu changes are in the public domain.\n"
            "Copyright (c) 2003 by Bitstream, Inc. All Rights Reserved. Bitstream Vera is a\n"
            "trademark of Bitstream, Inc.\n";
    std::ifstream copyright("/usr/share/doc/fonts-dejavu-core/copyright");
    bool quoting = false;
    for (std::string line; std::getline(copyright, line);)
    {
        if (line.rfind("Files:", 0) == 0)
        {
            if (quoting)
                break;
            quoting = line == "Files: *";
            if (quoting)
                text << "\nThe licence as the package states it:\n\n";
        }
        if (quoting)
            text << line << '\n';
    }
    const std::string bytes = text.str();
    return mivoWriteWholeFile(path, bytes.data(), bytes.size(), "mivofont: cannot write ");
}

} // namespace

int main(int argc, char** argv)
{
    std::string folder;
    int size = 48;
    int width = 0;
    int height = 0;
    mivoToolArguments arguments("mivofont", "Renders the glyph atlas of the production's text in DejaVu Sans and "
                                            "writes its font description: fonts.fdes, fonts.dds, fonts.png and "
                                            "fonts-LICENSE.txt.");
    arguments.operand("out folder", "the folder the font is written into", mivoToolArguments::text(folder));
    arguments.option("--size", "<pixels>", "the glyphs' size", "48 when left out",
                     mivoToolArguments::wholeNumber(size, 6, 256));
    arguments.option("--atlas", "<width>x<height>", "the atlas's size in texels",
                     "when left out, the smallest power-of-two square that holds every glyph",
                     mivoToolArguments::size(width, height, 16, 8192));
    if (const std::optional<int> end = arguments.read(argc, argv))
        return *end;
    // A file that cannot be written is named, with the cause, by its writer.
    mivoLogSetConsoleOpen(true);

    const std::string fontFile = findFont();
    FcFini();
    if (fontFile.empty())
        return fail(std::string("fontconfig finds no \"") + kFamily + "\" (Debian package fonts-dejavu-core)");

    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return fail("FreeType does not start");
    FT_Face face = nullptr;
    Font font;
    font.file = fontFile;
    std::string error;
    bool rendered = FT_New_Face(library, fontFile.c_str(), 0, &face) == 0;
    if (!rendered)
        error = "FreeType cannot open " + fontFile;
    else
        rendered = renderGlyphs(face, size, font, error);
    FT_Int major = 0, minor = 0, patch = 0;
    FT_Library_Version(library, &major, &minor, &patch);
    if (face)
        FT_Done_Face(face);
    FT_Done_FreeType(library);
    if (!rendered)
        return fail(error);

    if (width == 0)
    {
        for (width = 64; width <= 4096 && !place(font, width, width); width *= 2)
        {
        }
        height = width;
        if (width > 4096)
            return fail("the glyphs do not fit into 4096 x 4096 texels");
    }
    else if (!place(font, width, height))
        return fail("the glyphs of size " + std::to_string(size) + " do not fit into " + std::to_string(width) + " x " +
                    std::to_string(height) + " texels");

    std::error_code made;
    std::filesystem::create_directories(folder, made);
    const std::filesystem::path out(folder);
    const std::vector<uint8_t> rgba = texels(paint(font, width, height), width, height);
    if (!writeDescription((out / "fonts.fdes").string(), font, width, height) ||
        !mivoToolDds::write((out / "fonts.dds").string(), rgba, width, height) ||
        !writePng((out / "fonts.png").string(), rgba, width, height) ||
        !writeLicence((out / "fonts-LICENSE.txt").string(), fontFile))
        return fail("cannot write into " + folder);

    std::printf("font %s, %d pixels, line %d, ascender %d, FreeType %d.%d.%d\n", fontFile.c_str(), size,
                font.lineHeight, font.ascender, int(major), int(minor), int(patch));
    std::printf("atlas %d x %d, %zu glyphs '%c' to '%c'\n", width, height, font.glyphs.size(), char(kFirst),
                char(kLast));
    return 0;
}
