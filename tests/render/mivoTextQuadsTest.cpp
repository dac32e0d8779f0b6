#include "render/mivoTextQuads.h"

#include "core/mivoLog.h"
#include "render/mivoTextDescriptionDocument.h"
#include "render/mivoTextResource.h"
#include "tests/support/mivoTestDirectory.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// A 100 x 50 atlas: 'A' 10 wide, '0' 20 wide, an e acute (0xE9) 30 wide,
// all 25 high.
class TextQuads : public mivoTestFixture
{
protected:
    void SetUp() override
    {
        writeFile("font.fdes", "100 50 3\nA 0 0 10 25\n0 20 25 20 25\n\xe9 40 0 30 25\n");
        ASSERT_TRUE(m_font.loadFile("font.fdes").ok());
    }

    // A document of one region at (x, y) of a 200 x 100 page with the paragraphs.
    static mivoTextDescriptionDocument document(int32_t x, int32_t y, const std::vector<std::string>& paragraphs)
    {
        mivoTextDescriptionDocument text;
        EXPECT_TRUE(text.parse("<Document width=\"200\" height=\"100\"><Page><TextRegion posX=\"" + std::to_string(x) +
                               "\" posY=\"" + std::to_string(y) + "\"/></Page></Document>")
                        .ok());
        for (const std::string& paragraph : paragraphs)
        {
            mivoTextParagraph p;
            p.text = paragraph;
            text.pages().at(0).regions.at(0).paragraphs.push_back(p);
        }
        return text;
    }

    mivoTextResource m_font;
    float m_positions[16 * 16] = {};
    float m_normals[16 * 16] = {};
    float m_coordinates[16 * 16] = {};
};

TEST_F(TextQuads, LettersAdvanceByTheirWidthSpacesByTheZeroAndLinesGoDown)
{
    const mivoTextDescriptionDocument text = document(0, 0, {"AA A", "0"});
    ASSERT_EQ(text.width(), 200);
    EXPECT_EQ(countTextCharacters(text), 5);
    int32_t quads = countTextCharacters(text);
    emitTextQuads(text, m_font, quads, m_positions, m_normals, m_coordinates);
    ASSERT_EQ(quads, 4);
    // Widths and heights in atlas heights: 'A' 0.2 x 0.5, '0' 0.4 x 0.5.
    const float lefts[] = {0.0f, 0.2f, 0.8f, 0.0f};
    const float bottoms[] = {0.0f, 0.0f, 0.0f, -0.5f};
    for (int q = 0; q < 4; ++q)
    {
        SCOPED_TRACE(q);
        EXPECT_FLOAT_EQ(m_positions[q * 16], lefts[q]);
        EXPECT_FLOAT_EQ(m_positions[q * 16 + 1], bottoms[q]);
        EXPECT_FLOAT_EQ(m_positions[q * 16 + 9] - m_positions[q * 16 + 1], 0.5f);
        EXPECT_FLOAT_EQ(m_normals[q * 16 + 2], 1.0f);
    }
    // The '0': from u 0.2 to 0.4, its rows 25 to 50 from the top are t 0 to 0.5.
    const float* zero = m_coordinates + 3 * 16;
    EXPECT_FLOAT_EQ(zero[0], 0.2f);
    EXPECT_FLOAT_EQ(zero[1], 0.0f);
    EXPECT_FLOAT_EQ(zero[4], 0.4f);
    EXPECT_FLOAT_EQ(zero[9], 0.5f);
}

TEST_F(TextQuads, ARegionStartsAtItsPlaceOnThePageAndTheRoomIsNeverExceeded)
{
    const mivoTextDescriptionDocument text = document(50, 25, {"AAAA"});
    int32_t quads = 2;
    float guard[16 * 3] = {};
    emitTextQuads(text, m_font, quads, m_positions, m_normals, guard);
    EXPECT_EQ(quads, 2);
    EXPECT_FLOAT_EQ(m_positions[0], 0.25f);
    EXPECT_FLOAT_EQ(m_positions[1], 0.25f);
    // An unknown character gives an empty quad.
    const mivoTextDescriptionDocument unknown = document(0, 0, {"?"});
    quads = 1;
    emitTextQuads(unknown, m_font, quads, m_positions, m_normals, m_coordinates);
    ASSERT_EQ(quads, 1);
    EXPECT_FLOAT_EQ(m_positions[4], m_positions[0]);
}
// A text is walked by character: a UTF-8 e acute draws the font's 0xE9.
// A character the font lacks (a letter, a Windows-1252 byte, a control byte,
// a code point past the table's bytes) keeps an empty quad and advances as a
// space, by the width of '0' (0.4 atlas heights).
TEST_F(TextQuads, EveryCharacterTakesItsGlyphOrTheGapOfASpace)
{
    struct Case
    {
        const char* what;
        std::string text;
        std::vector<float> lefts;
        std::vector<float> widths;
    };
    const Case cases[] = {
        {"a UTF-8 e acute",
         "A\xC3\xA9"
         "A",
         {0.0f, 0.2f, 0.8f},
         {0.2f, 0.6f, 0.2f}},
        {"a Latin-1 e acute",
         "A\xE9"
         "A",
         {0.0f, 0.2f, 0.8f},
         {0.2f, 0.6f, 0.2f}},
        {"a letter the font lacks", "AGA", {0.0f, 0.2f, 0.6f}, {0.2f, 0.0f, 0.2f}},
        {"a Windows-1252 quote",
         "A\x93"
         "A",
         {0.0f, 0.2f, 0.6f},
         {0.2f, 0.0f, 0.2f}},
        {"a tab", "A\tA", {0.0f, 0.2f, 0.6f}, {0.2f, 0.0f, 0.2f}},
        {"a UTF-8 dash",
         "A\xE2\x80\x94"
         "A",
         {0.0f, 0.2f, 0.6f},
         {0.2f, 0.0f, 0.2f}},
        {"two missing and a space", "G\xC3\x9F A", {0.0f, 0.4f, 1.2f}, {0.0f, 0.0f, 0.2f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const mivoTextDescriptionDocument text = document(0, 0, {c.text});
        int32_t quads = countTextCharacters(text);
        emitTextQuads(text, m_font, quads, m_positions, m_normals, m_coordinates);
        EXPECT_EQ(quads, int32_t(c.lefts.size()));
        for (int32_t q = 0; q < std::min(quads, int32_t(c.lefts.size())); ++q)
        {
            SCOPED_TRACE(q);
            EXPECT_FLOAT_EQ(m_positions[q * 16], c.lefts[q]);
            EXPECT_NEAR(m_positions[q * 16 + 4] - m_positions[q * 16], c.widths[q], 1e-6f);
        }
    }
    EXPECT_EQ(countTextCharacters(document(0, 0, {"A\xC3\xA9\xE2\x80\x94", "\xE9\xE9"})), 5);

    // Without a '0' the gap is the font's mean advance: (0.2 + 0.6) / 2.
    writeFile("noZero.fdes", "100 50 2\nA 0 0 10 25\nB 0 0 30 25\n");
    mivoTextResource noZero;
    ASSERT_TRUE(noZero.loadFile("noZero.fdes").ok());
    int32_t quads = 3;
    emitTextQuads(document(0, 0, {"AGA"}), noZero, quads, m_positions, m_normals, m_coordinates);
    ASSERT_EQ(quads, 3);
    EXPECT_FLOAT_EQ(m_positions[2 * 16], 0.6f);
}

// The characters a text asks for and its font lacks are named once, in one
// line, with the text and the font.
TEST_F(TextQuads, TheCharactersTheFontLacksAreNamedInOneLine)
{
    const mivoTextDescriptionDocument text = document(0, 0, {"AGa\xE2\x80\x94 A", "aG\x01 0"});
    const mivoTextDescriptionDocument all = document(0, 0, {"A0 \xE9"});
    EXPECT_EQ(missingCharacters(text, m_font), (std::vector<uint32_t>{0x01, 0x47, 0x61, 0x2014}));
    const mivoLogReports before = mivoLogThreadReports();
    reportMissingCharacters(text, m_font, "text description t.xml of node title", "font description font.fdes");
    // A font that has them all is not named.
    reportMissingCharacters(all, m_font, "t", "f");
    EXPECT_EQ(mivoLogThreadReports().warnings, before.warnings + 1);
    EXPECT_EQ(logCount("WARNING: characters the font has no glyph for are drawn as gaps: U+0001, U+0047 (G), U+0061 "
                       "(a), U+2014 in text description t.xml of node title with font description font.fdes<br>"),
              1)
        << logText();

    // A text of many is cut short.
    // Bytes 0x80 to 0xC5, a Windows-1252 text.
    std::string many;
    for (int c = 0x80; c < 0x80 + 70; ++c)
        many.push_back(static_cast<char>(c));
    ASSERT_EQ(missingCharacters(document(0, 0, {many}), m_font).size(), 70u);
    reportMissingCharacters(document(0, 0, {many}), m_font, "t", "f");
    EXPECT_EQ(logCount(", U+00BE, U+00BF and 6 more in t with f<br>"), 1) << logText();
}
} // namespace
