#include "nodes/geometry/mivoTextSurfaceNode.h"

#include "core/mivoLog.h"
#include "graph/mivoMesh.h"
#include "render/mivoIndexStream.h"
#include "render/mivoVertexStream.h"
#include "tests/support/mivoDagFixture.h"

#include <filesystem>
#include <string>
#include <vector>

namespace
{
// A 100 x 50 atlas: 'a' 10 wide, 'b' 20 wide, '0' 30 wide, all 25 high, so
// in atlas heights 'a' advances 0.2, 'b' 0.4, '0' 0.6, and a line is 0.5.
constexpr const char* kFont = "100 50 3\na 0 0 10 25\nb 10 0 20 25\n0 30 25 30 25\n";

std::string document(const std::vector<std::string>& paragraphs)
{
    std::string text = "<Document width=\"200\" height=\"100\"><Page number=\"1\"><TextRegion posX=\"20\" posY=\"50\">";
    for (const std::string& paragraph : paragraphs)
        text += "<p>" + paragraph + "</p>";
    return text + "</TextRegion></Page></Document>";
}

class TextSurfaceTest : public mivoDagFixture
{
protected:
    TextSurfaceTest()
    {
        writeFile("fonts/glyphs.fdes", kFont);
        m_node = add<mivoTextSurfaceNode>("title", m_world);
    }

    void setString(const char* attribute, const std::string& value)
    {
        mivoStatus status;
        mivoAttributeHandle plug = m_node->findAttribute(attribute);
        plug.setString(status, value);
        plug.propagateDirty();
    }

    void useText(const std::vector<std::string>& paragraphs, const std::string& file = "text/title.xml")
    {
        writeFile(file, document(paragraphs));
        setString("td", file);
        setString("fd", "fonts/glyphs.fdes");
    }

    static std::vector<float> elements(mivoMesh* mesh, const char* name)
    {
        mivoVertexStream* stream = mesh->findVertexStream(name);
        if (stream == nullptr || stream->count() == 0)
            return {};
        const float* data = stream->lock(stream->count(), false);
        return std::vector<float>(data, data + 4 * stream->count());
    }

    mivoTextSurfaceNode* m_node = nullptr;
};

TEST_F(TextSurfaceTest, TwoLettersASpaceAndALetterGiveThreeQuads)
{
    useText({"ab a"});
    mivoMesh* mesh = m_node->outputMesh();
    ASSERT_NE(mesh, nullptr);
    const std::vector<float> positions = elements(mesh, "position");
    ASSERT_EQ(positions.size(), 12u * 4);
    EXPECT_EQ(elements(mesh, "normal").size(), 12u * 4);
    EXPECT_EQ(elements(mesh, "texCoord0").size(), 12u * 4);
    mivoIndexStream* triangles = findIndexStream(mesh->firstIndexStreamSet(), "triangles");
    ASSERT_NE(triangles, nullptr);
    int32_t first = -1, end = -1, mode = -1;
    triangles->drawRange(first, end, mode);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(end, 18);
    EXPECT_EQ(mode, mivoIndexStream::kTriangles);
    EXPECT_TRUE(errorLines().empty());
    const uint32_t* indices = triangles->lock(18, false);
    EXPECT_EQ(std::vector<uint32_t>(indices + 12, indices + 18), (std::vector<uint32_t>{8, 9, 10, 8, 10, 11}));

    // The region starts at (20 / 200, 50 / 100); the space advances by '0'.
    const float lefts[] = {0.1f, 0.3f, 0.3f + 0.4f + 0.6f};
    for (int q = 0; q < 3; ++q)
    {
        SCOPED_TRACE(q);
        EXPECT_FLOAT_EQ(positions[16 * q], lefts[q]);
        EXPECT_FLOAT_EQ(positions[16 * q + 1], 0.5f);
        EXPECT_FLOAT_EQ(positions[16 * q + 9], 1.0f);
    }
    mivoVector4 low, high;
    m_node->ownBox().getMinMax(low, high);
    EXPECT_FLOAT_EQ(low.x, 0.1f);
    EXPECT_FLOAT_EQ(high.x, 1.5f);
    EXPECT_FLOAT_EQ(high.y, 1.0f);
}

TEST_F(TextSurfaceTest, EveryParagraphIsALineOneZeroLower)
{
    useText({"b", "a"});
    const std::vector<float> positions = elements(m_node->outputMesh(), "position");
    ASSERT_EQ(positions.size(), 8u * 4);
    EXPECT_FLOAT_EQ(positions[16], 0.1f);
    EXPECT_FLOAT_EQ(positions[17], 0.0f);
}

TEST_F(TextSurfaceTest, ChangingTheTextDescriptionReloadsIt)
{
    useText({"a"}, "text/one.xml");
    EXPECT_EQ(elements(m_node->outputMesh(), "position").size(), 4u * 4);
    writeFile("text/two.xml", document({"ab", "ba"}));
    setString("td", "text/two.xml");
    EXPECT_EQ(elements(m_node->outputMesh(), "position").size(), 16u * 4);
}

// Without a text or a font nothing is built and an older mesh stays.
TEST_F(TextSurfaceTest, WithoutBothFilesTheMeshIsLeftAlone)
{
    mivoMesh* mesh = m_node->outputMesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->findVertexStream("texCoord0"), nullptr);

    useText({"ab"});
    EXPECT_EQ(elements(m_node->outputMesh(), "position").size(), 8u * 4);
    setString("td", "text/missing.xml");
    EXPECT_EQ(elements(m_node->outputMesh(), "position").size(), 8u * 4);
}

// The glyph table is keyed by a byte: a Latin-1 document's letters above
// 0x7f draw their own glyphs.
TEST_F(TextSurfaceTest, ALatin1DocumentLaysOutTheGlyphsOfItsHighBytes)
{
    // 'e' acute 40 wide, 'u' diaeresis 50 wide.
    writeFile("fonts/latin.fdes", "100 50 4\na 0 0 10 25\n\xe9 10 0 40 25\n\xfc 0 25 50 25\n0 30 25 30 25\n");
    writeFile("text/latin.xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + document({"\xe9 a\xfc"}));
    setString("td", "text/latin.xml");
    setString("fd", "fonts/latin.fdes");
    const std::vector<float> positions = elements(m_node->outputMesh(), "position");
    const std::vector<float> coordinates = elements(m_node->outputMesh(), "texCoord0");
    ASSERT_EQ(positions.size(), 12u * 4) << logText();
    // Advances 0.8, the space 0.6, then 0.2 and 1.0; 'u' diaeresis starts
    // half-way down the atlas, at u 0.
    const float lefts[] = {0.1f, 0.1f + 0.8f + 0.6f, 0.1f + 0.8f + 0.6f + 0.2f};
    const float rights[] = {lefts[0] + 0.8f, lefts[1] + 0.2f, lefts[2] + 1.0f};
    const float textureRights[] = {0.5f, 0.1f, 0.5f};
    const float textureTops[] = {1.0f, 1.0f, 0.5f};
    for (int q = 0; q < 3; ++q)
    {
        SCOPED_TRACE(q);
        EXPECT_FLOAT_EQ(positions[16 * q], lefts[q]);
        EXPECT_FLOAT_EQ(positions[16 * q + 4], rights[q]);
        EXPECT_FLOAT_EQ(coordinates[16 * q + 4], textureRights[q]);
        EXPECT_FLOAT_EQ(coordinates[16 * q + 13], textureTops[q]);
    }
    EXPECT_TRUE(errorLines().empty()) << logText();
}

// A file past its bound is refused before it is read, with an error naming
// it and the node; the text or font it would replace is gone, so the mesh is
// left as it was. Files of exactly the bound are read (these, all zeros, are
// then refused as text, naming the node).
TEST_F(TextSurfaceTest, AFilePastItsBoundIsRefusedUnreadNamingTheNode)
{
    struct Case
    {
        const char* attribute;
        uint32_t bound;
        const char* kind;
    };
    const Case cases[] = {
        {"td", mivoTextDescriptionDocument::kMaxFileBytes, "text description"},
        {"fd", mivoTextResource::kMaxFileBytes, "font description"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.attribute);
        useText({"ab"});
        ASSERT_EQ(elements(m_node->outputMesh(), "position").size(), 8u * 4);
        // Sparse: nothing is written to make them.
        for (const uint32_t size : {c.bound, c.bound + 1})
        {
            const std::string file = "large/" + std::to_string(size) + ".txt";
            writeFile(file, "");
            std::filesystem::resize_file(file, size);
        }
        clearLog();
        setString(c.attribute, "large/" + std::to_string(c.bound + 1) + ".txt");
        EXPECT_EQ(elements(m_node->outputMesh(), "position").size(), 8u * 4);
        EXPECT_EQ(logCount("large/" + std::to_string(c.bound + 1) + ".txt of node title refused: its " +
                           std::to_string(c.bound + 1) + " bytes pass the " + std::to_string(c.bound) + " bytes a " +
                           c.kind + " may have"),
                  1)
            << logText();
        EXPECT_EQ(logCount(std::string("ERROR: ") + c.kind + " "), 1) << logText();

        clearLog();
        setString(c.attribute, "large/" + std::to_string(c.bound) + ".txt");
        EXPECT_EQ(elements(m_node->outputMesh(), "position").size(), 8u * 4);
        EXPECT_EQ(logCount("refused"), 0) << logText();
        const std::string parseError =
            "large/" + std::to_string(c.bound) + ".txt of node title: the text holds a zero byte";
        const std::string fontError = "ERROR: mivoTextResource::loadFile(): broken font description ";
        EXPECT_EQ(logCount(c.attribute == std::string("td") ? parseError : fontError), 1) << logText();
    }
}

// A document that does not parse is named, with the node, in the error.
TEST_F(TextSurfaceTest, AParseErrorNamesTheFileAndTheNode)
{
    writeFile("fonts/glyphs.fdes", kFont);
    writeFile("text/broken.xml", "<Document>\n<Page>\n</Document>");
    setString("fd", "fonts/glyphs.fdes");
    setString("td", "text/broken.xml");
    m_node->outputMesh();
    EXPECT_EQ(logCount("ERROR: mivoTextDescriptionDocument::parse(): text description "), 1) << logText();
    EXPECT_EQ(logCount("text/broken.xml of node title: line 3: Error reading end tag."), 1) << logText();
}

// A character the font lacks leaves the gap of a space, and is named once a
// text, with the node and both files.
TEST_F(TextSurfaceTest, CharactersTheFontLacksAreNamedOnceATextAndLeaveAGap)
{
    useText({"ab Ga"});
    const std::vector<float> positions = elements(m_node->outputMesh(), "position");
    ASSERT_EQ(positions.size(), 16u * 4);
    // 'a' 0.2, 'b' 0.4, the space and the missing 'G' 0.6 each.
    EXPECT_FLOAT_EQ(positions[3 * 16], 0.1f + 0.2f + 0.4f + 0.6f + 0.6f);
    m_node->outputMesh();
    mivoLogFlush();
    EXPECT_EQ(logCount("WARNING: characters the font has no glyph for are drawn as gaps: U+0047 (G) in text "
                       "description ./text/title.xml of node title with font description ./fonts/glyphs.fdes<br>"),
              1)
        << logText();

    writeFile("text/two.xml", document({"G\xC3\xA9"}));
    setString("td", "text/two.xml");
    EXPECT_EQ(elements(m_node->outputMesh(), "position").size(), 8u * 4);
    mivoLogFlush();
    EXPECT_EQ(logCount("drawn as gaps: U+0047 (G), U+00E9 in text description ./text/two.xml of node title"), 1)
        << logText();
    EXPECT_EQ(logCount("drawn as gaps"), 2) << logText();
}

TEST_F(TextSurfaceTest, AnEmptyTextGivesAnEmptyMeshWithAnInvertedBox)
{
    useText({""});
    mivoMesh* mesh = m_node->outputMesh();
    EXPECT_TRUE(elements(mesh, "position").empty());
    int32_t first = -1, end = -1, mode = -1;
    findIndexStream(mesh->firstIndexStreamSet(), "triangles")->drawRange(first, end, mode);
    EXPECT_EQ(end, 0);
    mivoVector4 low, high;
    m_node->ownBox().getMinMax(low, high);
    EXPECT_FLOAT_EQ(high.x, -3.4028235e38f);
}
} // namespace
