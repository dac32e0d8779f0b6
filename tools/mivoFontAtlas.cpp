/*
 * Renders a run of characters of one font into a single coverage picture, and writes that atlas to
 * a folder or reads it back. Rendering finds the font file, draws each character into a cell of
 * its own, places the cells and paints them, and fills the caller's atlas only once the cells fit.
 * In memory the coverage is one byte per texel, top row first, while the image buffers hold four
 * bytes per texel, bottom row first, so writing turns the rows over and reading turns them back.
 * Rendering and reading return false with the cause in the error string.
 */
#include "tools/mivoFontAtlas.h"

#include "core/mivoLog.h"
#include "media/mivoPNGImage.h"
#include "platform/mivoWholeFileWriter.h"
#include "tools/mivoToolDds.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fontconfig/fontconfig.h>
#include <fstream>
#include <ft2build.h>
#include <sstream>
#include FT_FREETYPE_H

namespace
{
constexpr int kFirst = kMivoFontFirst;
constexpr int kLast = kMivoFontLast;
// Empty texels kept between neighbouring cells and along the picture's edges, so that no two cells
// touch.
constexpr int kPadding = 2;
constexpr const char* kFamily = "DejaVu Sans";

// A glyph is filled in two steps: renderGlyphs sets the character, advance and coverage, and place
// sets x and y later, so paint and describe need both to have run.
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
    // Texel rows from the top of a cell down to the baseline, the same for each glyph.
    int ascender = 0;
    int lineHeight = 0;
    std::vector<Glyph> glyphs;
};

// The regular face of the family, or an empty path when fontconfig offers
// only a substitute.
std::string findFont()
{
    std::string path;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans:style=Book"));
    if (!pattern)
        return path;
    // FcFontMatch expects a pattern that has been through both substitutions. It then gives the
    // nearest font installed, which may be another family, so the family's name is compared below
    // before the path is taken.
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
    // The family and file strings belong to the match, so the path has been copied out before the
    // match is destroyed.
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
    // FreeType counts in 64ths of a pixel. Both ends are rounded away from the baseline so that
    // the line covers them: an ascender of 950 gives 1013 >> 6 = 15, a descender of -300 gives
    // -(363 >> 6) = -5, and the line height is 20.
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
        // The slot belongs to the face and is reused by the next FT_Load_Char, so its texels are
        // copied into the glyph before the loop goes on.
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        // The advance is rounded to the nearest pixel, 610 giving 642 >> 6 = 10, and is at least
        // 1, so that no cell is empty.
        Glyph glyph{character, std::max(1, int((slot->advance.x + 32) >> 6)), 0, 0, {}};
        glyph.coverage.assign(size_t(glyph.advance) * font.lineHeight, 0);
        const int width = int(bitmap.width);
        int left = slot->bitmap_left;
        // With an advance of 10, ink 9 wide at left 2 would end at 11 and moves to 1. Ink 12 wide
        // would get -2, is held at 0 and loses its last two columns.
        if (left + width > glyph.advance)
            left = glyph.advance - width;
        left = std::max(left, 0);
        // bitmap_top counts upwards from the baseline: with an ascender of 15 and a bitmap_top of
        // 11 the ink starts in row 4 of the cell. Rows that fall outside the cell are dropped
        // below.
        const int top = font.ascender - slot->bitmap_top;
        for (int row = 0; row < int(bitmap.rows); ++row)
        {
            const int y = top + row;
            if (y < 0 || y >= font.lineHeight)
                continue;
            // Rows lie pitch bytes apart, which may be more than the width.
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
    // Each call starts afresh and overwrites earlier positions, so the same font can be tried at
    // several sizes; after a failure the positions are of no use.
    int x = kPadding;
    int y = kPadding;
    for (Glyph& glyph : font.glyphs)
    {
        if (x + glyph.advance + kPadding > width)
        {
            x = kPadding;
            y += font.lineHeight + kPadding;
        }
        // Checked again after the wrap: this catches a cell wider than a whole row as well as a
        // row that runs out of height. In a width of 64, cells of advance 10 start at 2, 14, 26,
        // 38 and 50, and the sixth wraps.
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
    // Cells are copied without blending or bounds checks, so the width and height must be those
    // place succeeded with.
    std::vector<uint8_t> picture(size_t(width) * height, 0);
    for (const Glyph& glyph : font.glyphs)
        for (int row = 0; row < font.lineHeight; ++row)
            std::copy_n(glyph.coverage.begin() + ptrdiff_t(row) * glyph.advance, glyph.advance,
                        picture.begin() + ptrdiff_t(glyph.y + row) * width + glyph.x);
    return picture;
}

// The first line holds the width, height and glyph count, which mivoReadFontAtlas parses; then
// comes a line for each glyph with its character, x, y, advance and line height.
std::string describe(const Font& font, int width, int height)
{
    std::ostringstream text;
    text << width << ' ' << height << ' ' << font.glyphs.size() << '\n';
    for (const Glyph& glyph : font.glyphs)
        text << char(glyph.character) << ' ' << glyph.x << ' ' << glyph.y << ' ' << glyph.advance << ' '
             << font.lineHeight << '\n';
    return text.str();
}

// The licence of the font, quoted from the package's copyright file where
// the system keeps it.
std::string licenceOf(const std::string& fontFile)
{
    std::ostringstream text;
    text << "The glyphs in fonts.dds and fonts.png are rendered from the font \"DejaVu Sans\"\n"
            "(file "
         << std::filesystem::path(fontFile).filename().string()
         << ", Debian package fonts-dejavu-core, https://dejavu-fonts.github.io/).\n\n"
            "Licence: the Bitstream Vera Fonts licence; DejaVu changes are in the public domain.\n"
            "Copyright (c) 2003 by Bitstream, Inc. All Rights Reserved. Bitstream Vera is a\n"
            "trademark of Bitstream, Inc.\n";
    // When the file cannot be opened the loop reads nothing, and the text is the notice above
    // alone.
    std::ifstream copyright("/usr/share/doc/fonts-dejavu-core/copyright");
    bool quoting = false;
    for (std::string line; std::getline(copyright, line);)
    {
        if (line.rfind("Files:", 0) == 0)
        {
            if (quoting)
                break;
            // Quoting starts with the "Files: *" line itself and ends at the next line that begins
            // with "Files:".
            quoting = line == "Files: *";
            if (quoting)
                text << "\nThe licence as the package states it:\n\n";
        }
        if (quoting)
            text << line << '\n';
    }
    return text.str();
}

bool readText(const std::filesystem::path& path, std::string& text, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    if (in)
        bytes << in.rdbuf();
    // Tells whether the file opened. An empty file fails the insertion into bytes, not the input
    // stream, and so reads as empty text.
    if (!in)
    {
        error = "cannot read " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    text = bytes.str();
    return true;
}
} // namespace

std::vector<uint8_t> mivoFontAtlas::texels() const
{
    std::vector<uint8_t> rgba(coverage.size() * 4);
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
        {
            // The coverage goes into all four channels alike. In a picture 64 high, row 0 lands in
            // row 63.
            const uint8_t value = coverage[size_t(row) * width + column];
            std::fill_n(rgba.begin() + (ptrdiff_t(height - 1 - row) * width + column) * 4, 4, value);
        }
    return rgba;
}

// A width of 0 asks for the smallest fitting square and ignores the height passed in; otherwise
// the glyphs must fit the given size.
bool mivoRenderFontAtlas(int size, int width, int height, mivoFontAtlas& atlas, std::string& error)
{
    const std::string fontFile = findFont();
    FcFini();
    if (fontFile.empty())
    {
        error = std::string("fontconfig finds no \"") + kFamily + "\" (Debian package fonts-dejavu-core)";
        return false;
    }
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
    {
        error = "FreeType does not start";
        return false;
    }
    FT_Face face = nullptr;
    Font font;
    font.file = fontFile;
    bool rendered = FT_New_Face(library, fontFile.c_str(), 0, &face) == 0;
    if (!rendered)
        error = "FreeType cannot open " + fontFile;
    else
        rendered = renderGlyphs(face, size, font, error);
    FT_Int major = 0, minor = 0, patch = 0;
    // Asked for while the library still exists, since the version is read through its handle.
    FT_Library_Version(library, &major, &minor, &patch);
    if (face)
        FT_Done_Face(face);
    FT_Done_FreeType(library);
    if (!rendered)
        return false;

    if (width == 0)
    {
        // Tries 64, 128 and so on up to 4096. Success leaves the loop before the doubling, so the
        // width matches the positions just placed; failure at 4096 leaves it at 8192, which the
        // test below detects.
        for (width = 64; width <= 4096 && !place(font, width, width); width *= 2)
        {
        }
        height = width;
        if (width > 4096)
        {
            error = "the glyphs do not fit into 4096 x 4096 texels";
            return false;
        }
    }
    else if (!place(font, width, height))
    {
        error = "the glyphs of size " + std::to_string(size) + " do not fit into " + std::to_string(width) + " x " +
                std::to_string(height) + " texels";
        return false;
    }
    atlas.fontFile = fontFile;
    atlas.freeType = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    atlas.size = size;
    atlas.lineHeight = font.lineHeight;
    atlas.ascender = font.ascender;
    atlas.width = width;
    atlas.height = height;
    atlas.glyphs = int(font.glyphs.size());
    atlas.description = describe(font, width, height);
    atlas.coverage = paint(font, width, height);
    atlas.licence = licenceOf(fontFile);
    return true;
}

bool mivoWriteFontAtlas(const mivoFontAtlas& atlas, const std::filesystem::path& folder)
{
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    if (made)
    {
        logError("cannot create " + folder.string() + ": " + made.message());
        return false;
    }
    const std::vector<uint8_t> rgba = atlas.texels();
    mivoPNGImage png((folder / "fonts.png").string());
    png.allocate(uint32_t(atlas.width), uint32_t(atlas.height), 1, 4, UNCOMPRESSED_BYTES, false, 1);
    std::copy(rgba.begin(), rgba.end(), png.levelData(0, 0));
    if (!mivoWriteWholeFile((folder / "fonts.fdes").string(), atlas.description.data(), atlas.description.size(),
                            "cannot write ") ||
        !mivoToolDds::write((folder / "fonts.dds").string(), rgba, atlas.width, atlas.height))
        return false;
    // The save is judged by whether this thread's error count rose, so the count is taken directly
    // before it. The licence is written only after a save without errors.
    const mivoLogReports before = mivoLogThreadReports();
    png.saveImage();
    return mivoLogThreadReports().errors == before.errors &&
           mivoWriteWholeFile((folder / "fonts-LICENSE.txt").string(), atlas.licence.data(), atlas.licence.size(),
                              "cannot write ");
}

// Only the description's first line is parsed, so the font file, FreeType version, size, line
// height and ascender keep the values the caller's atlas had. A failure can leave the atlas partly
// overwritten.
bool mivoReadFontAtlas(const std::filesystem::path& folder, mivoFontAtlas& atlas, std::string& error)
{
    const std::filesystem::path descriptionFile = folder / "fonts.fdes";
    if (!readText(descriptionFile, atlas.description, error) ||
        !readText(folder / "fonts-LICENSE.txt", atlas.licence, error))
        return false;
    std::istringstream description(atlas.description);
    description >> atlas.width >> atlas.height >> atlas.glyphs;
    if (!description || atlas.width <= 0 || atlas.height <= 0)
    {
        error = descriptionFile.string() + " is no font description";
        return false;
    }
    const std::filesystem::path pictureFile = folder / "fonts.png";
    mivoPNGImage image(pictureFile.string());
    const mivoLogReports before = mivoLogThreadReports();
    if (!image.loadImage() || mivoLogThreadReports().errors != before.errors)
    {
        error = "cannot read the atlas " + pictureFile.string();
        return false;
    }
    // The loop below indexes the texels by the described size and four bytes each, so a picture of
    // another shape must be turned away first.
    if (int(image.width()) != atlas.width || int(image.height()) != atlas.height || image.componentCount() != 4 ||
        image.format() != UNCOMPRESSED_BYTES)
    {
        error = "the atlas " + pictureFile.string() + " is not the " + std::to_string(atlas.width) + " x " +
                std::to_string(atlas.height) + " RGBA picture " + descriptionFile.string() + " describes";
        return false;
    }
    atlas.coverage.resize(size_t(atlas.width) * atlas.height);
    const uint8_t* texels = image.levelData(0, 0);
    // The fourth byte is enough, as texels() writes the same value to each channel. In a 64 x 64
    // atlas, x 5 of the top row is read from byte (63 * 64 + 5) * 4 + 3 = 16151.
    for (int y = 0; y < atlas.height; ++y)
        for (int x = 0; x < atlas.width; ++x)
            atlas.coverage[size_t(y) * atlas.width + x] =
                texels[(size_t(atlas.height - 1 - y) * atlas.width + x) * 4 + 3];
    return true;
}
