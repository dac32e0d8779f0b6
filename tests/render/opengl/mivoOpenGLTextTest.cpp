/*
 * Draws text into a real OpenGL window and judges it by the pixels, display lists and GL state
 * left behind. One test follows a mivoOpenGLFont from creation through measuring and printing to
 * the release of its lists; the others send whole text panels through the renderer. A test that
 * draws calls screenState first, which sets the projection and clears to black, so that later
 * pixel reads have a known background.
 */
#include "render/mivoTextDescriptionDocument.h"
#include "render/opengl/mivoOpenGLFont.h"
#include "tests/support/mivoGLDrawing.h"
#include "tests/support/mivoGLTestFixture.h"

#include <GL/gl.h>
#include <array>
#include <memory>
#include <vector>

namespace
{
using Pixel = std::array<uint8_t, 4>;

class mivoOpenGLTextTest : public mivoGLAppTestFixture
{
protected:
    // Pixel coordinates with y down, as the text panel lays them out.
    void screenState()
    {
        mivoGLDrawing::plainState(renderer(), kWidth, kHeight);
        renderer().multOrtho(mivoRenderer::kProjection, 0, kWidth, kHeight, 0, -1, 1);
        renderer().setClearColor(0, 0, 0, 1);
        renderer().clear(1);
    }

    static int litPixels()
    {
        std::vector<uint8_t> rgba(kWidth * kHeight * 4);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        int lit = 0;
        // Steps over whole RGBA pixels and looks at red alone, so white and red pixels count while
        // the black background does not.
        for (size_t i = 0; i < rgba.size(); i += 4)
            lit += rgba[i] > 128 ? 1 : 0;
        return lit;
    }
};

TEST_F(mivoOpenGLTextTest, FontBecomesDisplayListsOfGlyphBitmaps)
{
    std::unique_ptr<mivoOpenGLFont> font(static_cast<mivoOpenGLFont*>(renderer().createFont()));
    mivoStatus status;
    font->create(status, "DejaVu Sans", 24, 700, false, true, false);
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(font->faceName(), "DejaVu Sans");
    EXPECT_EQ(font->weight(), 700);
    EXPECT_TRUE(font->italic());
    // Kept in a local because the font is gone when the lists are checked again. The lists run
    // from first to first + kListCount - 1.
    const uint32_t first = font->firstList();
    ASSERT_NE(first, 0u);
    for (uint32_t list = first; list < first + mivoOpenGLFont::kListCount; ++list)
        ASSERT_TRUE(glIsList(list)) << list;

    int32_t narrowWidth = 0, wideWidth = 0, height = 0;
    font->measure(narrowWidth, height, "il");
    font->measure(wideWidth, height, "MW");
    EXPECT_GT(narrowWidth, 0);
    EXPECT_GT(wideWidth, narrowWidth);
    EXPECT_GE(height, 20);
    EXPECT_LE(height, 26);

    screenState();
    // The colour must be set before the raster position: glRasterPos takes the current colour
    // along, and bitmaps are drawn in that one, whatever glColor sets afterwards.
    glColor4f(1, 1, 1, 1);
    glRasterPos2i(4, 40);
    font->print("HH");
    EXPECT_GT(litPixels(), 20);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    font.reset();
    for (uint32_t list = first; list < first + mivoOpenGLFont::kListCount; ++list)
        ASSERT_FALSE(glIsList(list)) << list;
}

TEST_F(mivoOpenGLTextTest, PanelDrawsItsBackgroundAndLaysOutEveryParagraph)
{
    screenState();
    mivoTextFont font;
    mivoTextRegion panel;
    panel.posX = 8;
    panel.posY = 8;
    panel.width = 32;
    panel.height = 16;
    panel.r = 1.0f;
    for (int32_t alignment = 0; alignment < 5; ++alignment)
    {
        mivoTextParagraph paragraph;
        paragraph.alignment = alignment;
        paragraph.rowAlignment = 40;
        // Paragraphs 1 and 3 carry a font, 0, 2 and 4 have none, so layout runs with both. The
        // text adds a double space and a tab to the word breaks.
        paragraph.font = alignment % 2 ? &font : nullptr;
        paragraph.text = "words  spread over\tlines";
        panel.paragraphs.push_back(paragraph);
    }
    renderer().drawTextPanel(panel);

    Pixel inside{}, outside{};
    // glReadPixels counts rows from the bottom, so kHeight - 1 - 16 is row 16 from the top. The
    // panel covers x 8 to 39 and y 8 to 23: x = 20 lies inside it and x = 50 to its right.
    glReadPixels(20, kHeight - 1 - 16, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, inside.data());
    glReadPixels(50, kHeight - 1 - 16, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, outside.data());
    // The window has no alpha channel to keep the background's alpha of 0.
    EXPECT_EQ(inside, (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(outside, (Pixel{0, 0, 0, 255}));
    GLfloat color[4] = {};
    glGetFloatv(GL_CURRENT_COLOR, color);
    // The background's alpha of 0 must not stay behind as the current colour, or later blended
    // drawing could vanish.
    EXPECT_EQ(color[3], 1.0f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(mivoOpenGLTextTest, PanelWithoutWidthStillEnds)
{
    screenState();
    mivoTextRegion panel;
    mivoTextParagraph paragraph;
    paragraph.text = "each word needs a line of its own here";
    for (int32_t alignment : {mivoTextParagraph::kLeft, mivoTextParagraph::kJustify, mivoTextParagraph::kCenter})
    {
        paragraph.alignment = alignment;
        panel.paragraphs.push_back(paragraph);
    }
    // Returning from this call is the main check. The panel's width is left unset, so a line
    // breaker that waits for a word to fit would loop for ever.
    renderer().drawTextPanel(panel);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
} // namespace
