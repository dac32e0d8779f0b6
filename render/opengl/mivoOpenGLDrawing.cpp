/*
 * Draws a vertex array through the renderer's primitive helper and a text panel in immediate mode.
 * The panel's quad goes first, so that its text lies over it. Each paragraph is then split at
 * white space and refilled into lines by measured width, and each line is aligned inside the panel
 * and printed at the raster position. The line counter and paragraph offset run on through the
 * whole panel, so where a line lands depends on the lines before it.
 */
#include "core/mivoLog.h"
#include "render/mivoPassLog.h"
#include "render/mivoRendererPrimitives.h"
#include "render/mivoTextDescriptionDocument.h"
#include "render/mivoVertexArray.h"
#include "render/opengl/mivoOpenGLRenderer.h"

#include <GL/gl.h>
#include <sstream>
#include <vector>

namespace
{
std::vector<std::string> splitWords(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream stream(text);
    for (std::string word; stream >> word;)
        words.push_back(word);
    return words;
}

int32_t measuredWidth(const mivoTextFont& font, const std::string& text)
{
    int32_t width = 0;
    int32_t height = 0;
    font.measure(text, width, height);
    return width;
}
} // namespace

// Hands the array's data to the helper that fits its kind. Only a polygon has a varying number of
// vertices, so only that call passes the count. Without the helper nothing is drawn or logged.
void mivoOpenGLRenderer::drawVertexArray(const mivoVertexArray& array)
{
    if (!m_primitives)
        return;
    const float* data = array.data();
    switch (array.kind())
    {
    case eMivoPoints:
        m_primitives->drawPoint(data, array.format());
        break;
    case eMivoLines:
        m_primitives->drawLine(data, array.format());
        break;
    case eMivoTriangles:
        m_primitives->drawTriangle(data, array.format());
        break;
    case eMivoQuads:
        m_primitives->drawQuad(data, array.format());
        break;
    case eMivoPolygon:
        m_primitives->drawPolygon(data, array.vertexCount(), array.format());
        break;
    default:
        logError("rendering of unsupported primtive");
        break;
    }
}

// The modelview matrix is replaced, not pushed, and the colour and raster position stay changed,
// so later drawing must set its own.
void mivoOpenGLRenderer::drawTextPanel(const mivoTextRegion& panel)
{
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor4f(panel.r, panel.g, panel.b, 0.0f);
    beforeDrawing();
    glBegin(GL_QUADS);
    glVertex2i(panel.posX, panel.posY);
    glVertex2i(panel.posX, panel.posY + panel.height);
    glVertex2i(panel.posX + panel.width, panel.posY + panel.height);
    glVertex2i(panel.posX + panel.width, panel.posY);
    glEnd();
    mivoPassLog::drew();
    // OpenGL latches the colour into the raster state at glRasterPos, so this has to come before
    // the first one below.
    glColor4f(panel.r, panel.g, panel.b, 1.0f);

    static const mivoTextFont kDefaultFont;
    // Counts lines across all paragraphs, from 1, and does not restart with a new one.
    int32_t line = 1;
    int32_t paragraphOffset = 0;
    for (const mivoTextParagraph& paragraph : panel.paragraphs)
    {
        const mivoTextFont& font = paragraph.font ? *paragraph.font : kDefaultFont;
        const std::vector<std::string> words = splitWords(paragraph.text);
        size_t next = 0;
        while (next < words.size())
        {
            // A line takes at least one word, so a panel narrower than a word still ends.
            const size_t first = next;
            // Words join while the line stays strictly narrower than the panel: at width 100, a
            // candidate measuring 100 starts a new line.
            std::string text = words[next++];
            while (next < words.size() && measuredWidth(font, text + " " + words[next]) < panel.width)
                text += " " + words[next++];

            const int32_t y = panel.posY + (paragraph.rowAlignment - font.height()) * line + paragraphOffset;
            const int32_t lineWidth = measuredWidth(font, text);
            switch (paragraph.alignment)
            {
            case mivoTextParagraph::kLeft:
                glRasterPos2i(panel.posX, y);
                font.print(text);
                break;
            case mivoTextParagraph::kRight:
                glRasterPos2i(panel.posX + panel.width - lineWidth, y);
                font.print(text);
                break;
            case mivoTextParagraph::kCenter:
                glRasterPos2i(panel.posX + (panel.width - lineWidth) / 2, y);
                font.print(text);
                break;
            case mivoTextParagraph::kJustify:
            {
                int32_t wordsWidth = 0;
                std::vector<int32_t> widths;
                for (size_t i = first; i < next; ++i)
                {
                    widths.push_back(measuredWidth(font, words[i]));
                    wordsWidth += widths.back();
                }
                const int32_t gaps = static_cast<int32_t>(widths.size()) - 1;
                // Widths 20, 30 and 20 in a panel of 100 leave 30 for two gaps, so the words start
                // at 0, 35 and 80. The division drops any remainder, and a lone word stays at the
                // left. A paragraph's last line is stretched too.
                const int32_t spacing = gaps > 0 ? (panel.width - wordsWidth) / gaps : 0;
                int32_t x = panel.posX;
                for (size_t i = first; i < next; ++i)
                {
                    glRasterPos2i(x, y);
                    font.print(words[i]);
                    x += widths[i - first] + spacing;
                }
                break;
            }
            default:
                break;
            }
            ++line;
        }
        // Half a line of extra space after each paragraph; one without words takes no line but
        // still adds this.
        paragraphOffset -= font.height() / 2;
    }
}
