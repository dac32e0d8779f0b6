#include "render/mivoTextQuads.h"

#include "render/mivoTextDescriptionDocument.h"
#include "render/mivoTextResource.h"
#include "tests/support/mivoTestDirectory.h"

#include <vector>

namespace
{
// A 100 x 50 atlas: 'A' 10 wide, '0' 20 wide, both 25 high.
class TextQuads : public mivoTestFixture
{
protected:
    void SetUp() override
    {
        writeFile("font.fdes", "100 50 2\nA 0 0 10 25\n0 20 25 20 25\n");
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
} // namespace
