#include "render/mivoTextDescriptionDocument.h"

#include "render/mivoTextResource.h"
#include "tests/support/mivoTestDirectory.h"

#include <gtest/gtest.h>

namespace
{
class mivoTextDescriptionDocumentTest : public mivoTestFixture
{
};

const char* kDocument = R"(<?xml version="1.0"?>
<Document width="800" height="600">
  <Font name="title" family="Arial" weight="bold" height="48" underlined="true" italic="TRUE"/>
  <Font name="body" weight="semibold" strikeout="true"/>
  <Page number="3">
    <TextRegion posX="10" posY="20" height="100" width="300" r="0.5" g="0.25" b="1">
      <p font="title" alignment="center" rowAlignment="12">Glass  Harbour</p>
      <p font="body" alignment="justify">second</p>
      <q font="ignored">not a paragraph</q>
      <p alignment="middle"></p>
    </TextRegion>
    <TextRegion posX="5"/>
  </Page>
  <Page/>
</Document>)";

TEST_F(mivoTextDescriptionDocumentTest, ParsesFontsPagesRegionsAndParagraphs)
{
    mivoTextDescriptionDocument document;
    EXPECT_EQ(document.width(), 1024);
    ASSERT_TRUE(document.parse(kDocument).ok());
    EXPECT_TRUE(document.isValid());
    EXPECT_EQ(document.width(), 800);
    EXPECT_EQ(document.height(), 600);

    ASSERT_EQ(document.fonts().size(), 2u);
    const mivoTextFont& title = document.fonts()[0];
    EXPECT_EQ(title.name(), "title");
    EXPECT_EQ(title.family(), "Arial");
    EXPECT_EQ(title.weight(), mivoTextFont::kBold);
    EXPECT_EQ(title.height(), 48);
    EXPECT_TRUE(title.underline());
    EXPECT_FALSE(title.italic()); // the comparison with "true" is exact
    const mivoTextFont& body = document.fonts()[1];
    EXPECT_EQ(body.family(), "Times New Roman");
    EXPECT_EQ(body.height(), 34);
    EXPECT_EQ(body.weight(), mivoTextFont::kNormal);
    EXPECT_TRUE(body.strikeout());

    ASSERT_EQ(document.pages().size(), 2u);
    const mivoTextPage& page = document.pages()[0];
    EXPECT_EQ(page.number, 3);
    ASSERT_EQ(page.regions.size(), 2u);
    const mivoTextRegion& region = page.regions[0];
    EXPECT_EQ(region.posX, 10);
    EXPECT_EQ(region.posY, 20);
    EXPECT_EQ(region.height, 100);
    EXPECT_EQ(region.width, 300);
    EXPECT_FLOAT_EQ(region.r, 0.5f);
    EXPECT_FLOAT_EQ(region.g, 0.25f);
    EXPECT_FLOAT_EQ(region.b, 1.0f);

    ASSERT_EQ(region.paragraphs.size(), 3u);
    EXPECT_EQ(region.paragraphs[0].fontName, "title");
    EXPECT_EQ(region.paragraphs[0].alignment, mivoTextParagraph::kCenter);
    EXPECT_EQ(region.paragraphs[0].rowAlignment, 12);
    EXPECT_EQ(region.paragraphs[0].text, "Glass  Harbour");
    EXPECT_EQ(region.paragraphs[0].font, nullptr);
    EXPECT_EQ(region.paragraphs[1].alignment, mivoTextParagraph::kJustify);
    EXPECT_EQ(region.paragraphs[1].rowAlignment, 0);
    EXPECT_EQ(region.paragraphs[2].alignment, mivoTextParagraph::kLeft);
    EXPECT_EQ(region.paragraphs[2].text, "");

    const mivoTextRegion& bare = page.regions[1];
    EXPECT_EQ(bare.posX, 5);
    EXPECT_EQ(bare.width, 0);
    EXPECT_EQ(bare.r, 0.0f);
    EXPECT_TRUE(bare.paragraphs.empty());
    EXPECT_EQ(document.pages()[1].number, 0);

    const std::string log = logText();
    EXPECT_NE(log.find("WARNING: mivoTextDescriptionDocument::mivoTextDescriptionDocument(): no font weight attribute "
                       "defined for font body"),
              std::string::npos);
    EXPECT_NE(log.find("WARNING: mivoTextDescriptionDocument::mivoTextDescriptionDocument(): no alignment defined. "
                       "Using default."),
              std::string::npos);
    EXPECT_NE(log.find("ERROR: mivoTextDescriptionDocument::mivoTextDescriptionDocument(): page was not numbered."),
              std::string::npos);

    // The document is a value.
    const mivoTextDescriptionDocument copy = document;
    EXPECT_EQ(copy.pages()[0].regions[0].paragraphs[0].text, "Glass  Harbour");
}

TEST_F(mivoTextDescriptionDocumentTest, EveryParseStartsFromTheLargeEmptyPage)
{
    mivoTextDescriptionDocument document;
    ASSERT_TRUE(document.parse("<Document/>").ok());
    EXPECT_EQ(document.width(), 2048);
    EXPECT_EQ(document.height(), 2048);
    EXPECT_TRUE(document.fonts().empty());

    ASSERT_TRUE(document.parse("<Layout width=\"5\"><Font name=\"x\"/></Layout>").ok());
    EXPECT_TRUE(document.isValid());
    EXPECT_EQ(document.width(), 2048);
    EXPECT_TRUE(document.fonts().empty());
}

TEST_F(mivoTextDescriptionDocumentTest, BrokenXmlFailsAndLeavesAnEmptyInvalidDocument)
{
    mivoTextDescriptionDocument document;
    ASSERT_TRUE(document.parse(kDocument).ok());
    const std::string broken[] = {"", "<Document><Page></Document>", "<Document width=\"3>",
                                  // A NUL inside the text would hide what follows it.
                                  std::string("<Document/>\0<x", 14),
                                  // Cut short inside a value, by a byte that leads a UTF-8 sequence.
                                  "<Document><Page><TextRegion><p>caf\xf0"};
    for (const std::string& text : broken)
    {
        const int errors = logCount("mivoTextDescriptionDocument::parse()");
        EXPECT_TRUE(document.parse(text).failed()) << text;
        EXPECT_EQ(logCount("mivoTextDescriptionDocument::parse()"), errors + 1) << text;
        EXPECT_FALSE(document.isValid());
        EXPECT_TRUE(document.pages().empty());
        EXPECT_TRUE(document.fonts().empty());
    }

    // The error names the source it is given, and the line.
    EXPECT_TRUE(document.parse("<Document>\n<Page>\n</Document>", "text/title.xml of title").failed());
    EXPECT_EQ(logCount("mivoTextDescriptionDocument::parse(): text/title.xml of title: line 3: "), 1) << logText();
}

// Latin-1 and Windows-1252 documents are read a byte a character, as the
// glyph table is keyed: bytes that would lead, or break, a UTF-8 sequence
// are characters like any other, up to the very end of the text.
TEST_F(mivoTextDescriptionDocumentTest, TextThatIsNotUtf8IsReadAByteACharacter)
{
    struct Case
    {
        const char* what;
        std::string paragraph;
        std::string fontName;
    };
    const Case cases[] = {
        {"Latin-1 letters",
         "Caf\xe9 \xfc"
         "ber \xc0",
         "na\xef"
         "ve"},
        {"Windows-1252 quotes and the euro sign", "\x93\x80 5\x94", "\x85"},
        {"lead bytes with nothing after them", "\xc3", "\xf0\xf0\xf0"},
        {"an overlong sequence and a lone continuation byte", "\xc0\xaf \x80", "\xbf"},
    };
    mivoTextDescriptionDocument document;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string text = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Document><Font name=\"" +
                                 c.fontName + "\"/><Page number=\"1\"><TextRegion><p>" + c.paragraph +
                                 "</p></TextRegion></Page></Document>";
        ASSERT_TRUE(document.parse(text).ok()) << logText();
        ASSERT_EQ(document.fonts().size(), 1u);
        EXPECT_EQ(document.fonts()[0].name(), c.fontName);
        EXPECT_EQ(document.pages().at(0).regions.at(0).paragraphs.at(0).text, c.paragraph);
    }
    // A character reference names the byte of the glyph.
    ASSERT_TRUE(
        document.parse("<Document><Page number=\"2\"><TextRegion><p>\xe9&#233;</p></TextRegion></Page></Document>")
            .ok());
    EXPECT_EQ(document.pages().at(0).regions.at(0).paragraphs.at(0).text, "\xe9\xe9");
    EXPECT_EQ(logCount("ERROR: "), 0) << logText();
}

TEST_F(mivoTextDescriptionDocumentTest, Utf8TextIsKept)
{
    mivoTextDescriptionDocument document;
    ASSERT_TRUE(document.parse("<Document><Font name=\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8c\x8a\"/></Document>").ok());
    ASSERT_EQ(document.fonts().size(), 1u);
    EXPECT_EQ(document.fonts()[0].name(), "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8c\x8a");
}

TEST_F(mivoTextDescriptionDocumentTest, FontDescriptionGivesGlyphRectangles)
{
    writeFile("font.txt", "256 128 3\nA 0 0 16 32\nB 16 0 32 32\nA 0 0 16 32 \n");
    writeFile("repeat.txt", "256 128 2 A 1 1 2 2 A 0 0 16 32");
    mivoTextResource resource;
    ASSERT_TRUE(resource.loadFile("font.txt").ok());
    EXPECT_TRUE(resource.isLoaded());
    ASSERT_EQ(resource.glyphs().size(), 2u);
    const mivoGlyph& a = resource.glyphs().at('A');
    EXPECT_FLOAT_EQ(a.s0, 0.0f);
    EXPECT_FLOAT_EQ(a.t0, 0.0f);
    EXPECT_FLOAT_EQ(a.s1, 0.0625f);
    EXPECT_FLOAT_EQ(a.t1, 0.25f);
    EXPECT_FLOAT_EQ(a.x0, 0.0f);
    EXPECT_FLOAT_EQ(a.y0, 0.0f);
    EXPECT_FLOAT_EQ(a.x1, 0.125f);
    EXPECT_FLOAT_EQ(a.y1, 0.25f);

    ASSERT_TRUE(resource.loadFile("repeat.txt").ok());
    ASSERT_EQ(resource.glyphs().size(), 1u);
    EXPECT_FLOAT_EQ(resource.glyphs().at('A').s1, 0.0625f);
}

TEST_F(mivoTextDescriptionDocumentTest, MissingOrBrokenFontDescriptionFails)
{
    writeFile("font.txt", "256 128 1 A 0 0 16 32");
    writeFile("short.txt", "256 128 2 A 0 0 16 32 B 1");
    writeFile("zero.txt", "0 128 1 A 0 0 16 32");
    mivoTextResource resource;
    ASSERT_TRUE(resource.loadFile("font.txt").ok());
    for (const char* path : {"missing.txt", "short.txt", "zero.txt"})
    {
        EXPECT_TRUE(resource.loadFile(path).failed()) << path;
        EXPECT_FALSE(resource.isLoaded());
        EXPECT_TRUE(resource.glyphs().empty());
    }
}
} // namespace
