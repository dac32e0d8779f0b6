/*
 * Builds a bitmap font out of OpenGL display lists and prints text by calling them. Creation asks
 * fontconfig for a file, lets FreeType render each character code to one bit per pixel, and
 * compiles every bitmap into the list at first list plus code. The advance compiled into a list is
 * also kept in a table, so measuring needs no OpenGL and agrees with what printing moves. Creation
 * must have succeeded before text is printed or measured.
 */
#include "render/opengl/mivoOpenGLFont.h"

#include "core/mivoLog.h"
#include "render/mivoRenderer.h"

#include <GL/gl.h>
#include <cstdlib>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include <vector>
#include FT_FREETYPE_H

namespace
{
// The font file and face index fontconfig chooses for the description.
bool findFontFile(const std::string& family, bool italic, std::string& file, int& index)
{
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_THIN);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    bool found = false;
    FcChar8* path = nullptr;
    if (match && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch)
    {
        // The path belongs to the match, so it is copied before the match is destroyed.
        file = reinterpret_cast<const char*>(path);
        index = 0;
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        found = true;
    }
    if (match)
        FcPatternDestroy(match);
    return found;
}

// Compiles one glyph's bitmap into a display list; FreeType's rows run top
// down, glBitmap's bottom up.
void compileGlyph(GLuint list, FT_GlyphSlot glyph)
{
    const FT_Bitmap& bitmap = glyph->bitmap;
    // Rounded up to whole bytes: 9 pixels take 2. FreeType's own rows may be padded further, which
    // is why the source steps by its pitch.
    const int rowBytes = (static_cast<int>(bitmap.width) + 7) / 8;
    std::vector<GLubyte> bits(static_cast<size_t>(rowBytes) * bitmap.rows);
    for (unsigned row = 0; row < bitmap.rows; ++row)
    {
        const unsigned char* source = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
        std::copy(source, source + rowBytes, bits.begin() + static_cast<ptrdiff_t>(bitmap.rows - 1 - row) * rowBytes);
    }
    glNewList(list, GL_COMPILE);
    // With 10 rows and a top of 8, the origin is 2 rows up, so 2 rows hang below the baseline.
    // Advances are in 1/64 pixel: 640 moves 10. An empty glyph, such as a space, passes no bits
    // but still advances.
    glBitmap(static_cast<GLsizei>(bitmap.width), static_cast<GLsizei>(bitmap.rows),
             static_cast<GLfloat>(-glyph->bitmap_left),
             static_cast<GLfloat>(static_cast<int>(bitmap.rows) - glyph->bitmap_top),
             static_cast<GLfloat>(glyph->advance.x >> 6), 0.0f, bits.empty() ? nullptr : bits.data());
    glEndList();
}
} // namespace

mivoOpenGLFont::mivoOpenGLFont(mivoRenderer* renderer) : m_renderer(renderer) {}

mivoOpenGLFont::~mivoOpenGLFont()
{
    if (m_firstList)
        glDeleteLists(m_firstList, kListCount);
}

void mivoOpenGLFont::create(mivoStatus& status, const std::string& faceName, int32_t height, int32_t weight,
                            bool underline, bool italic, bool strikeout)
{
    mivoFont::create(status, faceName, height, weight, underline, italic, strikeout);
    std::string file;
    int index = 0;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (!findFontFile(faceName, italic, file, index) || FT_Init_FreeType(&library) != 0 ||
        FT_New_Face(library, file.c_str(), index, &face) != 0)
    {
        logError("mivoOpenGLFont::create(): no font for " + faceName);
        // Still null when no file was found, as FreeType is then not started.
        if (library)
            FT_Done_FreeType(library);
        status.set(mivoStatus::kFailure);
        return;
    }
    FT_Size_RequestRec request{};
    request.type = height >= 0 ? FT_SIZE_REQUEST_TYPE_REAL_DIM : FT_SIZE_REQUEST_TYPE_NOMINAL;
    // FreeType takes 1/64 pixel, so 12 becomes 768. The zero width follows the height.
    request.height = static_cast<FT_Long>(std::abs(height)) << 6;
    FT_Request_Size(face, &request);
    // The descender is negative below the baseline: 768 - (-256) is 1024, or 16 pixels.
    m_cellHeight = static_cast<int32_t>((face->size->metrics.ascender - face->size->metrics.descender) >> 6);

    // Display lists belong to a context, so the font's renderer must be current while they are
    // deleted and made. A failure above returns before this and leaves earlier lists in place.
    m_renderer->makeCurrent();
    if (m_firstList)
        glDeleteLists(m_firstList, kListCount);
    m_firstList = glGenLists(kListCount);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    // Rows are packed without padding, and FreeType puts the leftmost pixel in the highest bit.
    // glBitmap unpacks while the list is compiled, so these settings matter only here and are
    // restored afterwards.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
    for (int32_t code = 0; code < kListCount; ++code)
    {
        m_advances[code] = 0;
        if (FT_Load_Char(face, static_cast<FT_ULong>(code),
                         FT_LOAD_RENDER | FT_LOAD_MONOCHROME | FT_LOAD_TARGET_MONO) == 0)
        {
            m_advances[code] = static_cast<int32_t>(face->glyph->advance.x >> 6);
            compileGlyph(m_firstList + code, face->glyph);
        }
        else
        {
            // A code that fails to load draws nothing and moves nothing, matching its advance of
            // 0.
            glNewList(m_firstList + code, GL_COMPILE);
            glEndList();
        }
    }
    glPopClientAttrib();
    m_renderer->restoreContext();

    FT_Done_Face(face);
    FT_Done_FreeType(library);
    status.set(mivoStatus::kSuccess);
}

void mivoOpenGLFont::print(const std::string& text)
{
    // The list base is shared OpenGL state; saving it keeps other users of glCallLists unaffected.
    glPushAttrib(GL_LIST_BIT);
    glListBase(m_firstList);
    glCallLists(static_cast<GLsizei>(text.size()), GL_UNSIGNED_BYTE, text.data());
    glPopAttrib();
}

void mivoOpenGLFont::measure(int32_t& width, int32_t& height, const std::string& text)
{
    width = 0;
    // Unsigned, so bytes from 128 up do not become negative indices. Code 255 lies past the table
    // and counts as 0.
    for (unsigned char code : text)
        width += code < kListCount ? m_advances[code] : 0;
    height = m_cellHeight;
}
