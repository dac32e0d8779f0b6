/*
 * Feeds small texts to two readers and checks both what they hold afterwards and what they log.
 * The XML text description is parsed into fonts, pages, regions and paragraphs, and the font
 * description is loaded from a file into a table of glyph rectangles. Broken XML fails the call
 * and leaves an empty document, while a name or value the reader cannot use costs a log line and
 * the rest is still read. For the second group, variants of one sound title are built by text
 * replacement, flattened into a string and compared with the expected string. The wording, line
 * numbers and number of log lines are therefore part of what is tested.
 */
#include "render/mivoTextDescriptionDocument.h"

#include "core/mivoLog.h"
#include "render/mivoTextResource.h"
#include "tests/support/mivoProductionData.h"
#include "tests/support/mivoTestDirectory.h"

#include <gtest/gtest.h>
#include <vector>

namespace
{
// Adds nothing to mivoTestFixture; it gives the tests below a suite name of their own, which
// TEST_F takes from the class.
class mivoTextDescriptionDocumentTest : public mivoTestFixture
{
};

// The literal opens directly with the XML declaration, because XML allows nothing before it, not
// even a line break. Several values are wrong on purpose and must not fail the parse:
// italic="TRUE", the weight "semibold", the alignment "middle", the element <q> and a second
// <Page> without a number.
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
    // Three widths are in play: a document that has never parsed reports 1024, parse() starts
    // again from 2048, and the attribute then sets 800.
    EXPECT_EQ(document.width(), 1024);
    ASSERT_TRUE(document.parse(kDocument).ok());
    EXPECT_TRUE(document.isValid());
    EXPECT_EQ(document.width(), 800);
    EXPECT_EQ(document.height(), 600);

    // The sizes are asserted, not just expected, because the lines below index into the lists and
    // would read past the end if an entry were missing.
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
    // "semibold" is no weight the reader knows, so the font falls back to kNormal, with the
    // warning looked for further down. The family and the height, 34, are defaults as well, since
    // this font gives neither.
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

    // Four elements stand in the region but three paragraphs come out: <q> is dropped, while the
    // empty <p> is kept as a paragraph with empty text.
    ASSERT_EQ(region.paragraphs.size(), 3u);
    EXPECT_EQ(region.paragraphs[0].fontName, "title");
    EXPECT_EQ(region.paragraphs[0].alignment, mivoTextParagraph::kCenter);
    EXPECT_EQ(region.paragraphs[0].rowAlignment, 12);
    EXPECT_EQ(region.paragraphs[0].text, "Glass  Harbour");
    // Parsing stores only the font's name. The pointer stays null even though a font called
    // "title" was read from the same document.
    EXPECT_EQ(region.paragraphs[0].font, nullptr);
    EXPECT_EQ(region.paragraphs[1].alignment, mivoTextParagraph::kJustify);
    EXPECT_EQ(region.paragraphs[1].rowAlignment, 0);
    // "middle" is an unknown word and ends as kLeft, with a warning. It is not taken as kCenter.
    EXPECT_EQ(region.paragraphs[2].alignment, mivoTextParagraph::kLeft);
    EXPECT_EQ(region.paragraphs[2].text, "");

    const mivoTextRegion& bare = page.regions[1];
    EXPECT_EQ(bare.posX, 5);
    EXPECT_EQ(bare.width, 0);
    EXPECT_EQ(bare.r, 0.0f);
    EXPECT_TRUE(bare.paragraphs.empty());
    // The unnumbered page is kept with number 0. Its absence is logged as an ERROR, yet parse()
    // still returned ok, so a caller cannot learn of it from the status.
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
    // The root has no attributes, so what shows here is the starting size of a parse, 2048 x 2048,
    // and not the 1024 of a new document.
    ASSERT_TRUE(document.parse("<Document/>").ok());
    EXPECT_EQ(document.width(), 2048);
    EXPECT_EQ(document.height(), 2048);
    EXPECT_TRUE(document.fonts().empty());

    // A root with another name is well-formed XML, so the parse succeeds and the document is
    // valid, but nothing below or on that root is used: the width stays 2048 instead of 5 and the
    // font is not added.
    ASSERT_TRUE(document.parse("<Layout width=\"5\"><Font name=\"x\"/></Layout>").ok());
    EXPECT_TRUE(document.isValid());
    EXPECT_EQ(document.width(), 2048);
    EXPECT_TRUE(document.fonts().empty());
}

TEST_F(mivoTextDescriptionDocumentTest, BrokenXmlFailsAndLeavesAnEmptyInvalidDocument)
{
    mivoTextDescriptionDocument document;
    // A good parse comes first, so that the empty lists after the first broken text prove that a
    // failed parse drops what was held before.
    ASSERT_TRUE(document.parse(kDocument).ok());
    // The text with the NUL needs its length spelt out: 11 characters of "<Document/>", the NUL
    // and "<x" make 14. Built from the literal alone, the string would end at the NUL and be a
    // sound document.
    const std::string broken[] = {"", "<Document><Page></Document>", "<Document width=\"3>",
                                  // A NUL inside the text would hide what follows it.
                                  std::string("<Document/>\0<x", 14),
                                  // Cut short inside a value, by a byte that leads a UTF-8 sequence.
                                  "<Document><Page><TextRegion><p>caf\xf0"};
    for (const std::string& text : broken)
    {
        // The count is taken before each parse and compared with one more afterwards, so that
        // every broken text must add exactly one error, whatever the earlier ones left in the log.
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
    // Its line is the text's own, where LF CR ends two lines.
    EXPECT_TRUE(document.parse("<Document>\n\r<Page>\n\r</Document>", "t.xml").failed());
    EXPECT_EQ(logCount("mivoTextDescriptionDocument::parse(): t.xml: line 5: "), 1) << logText();
    // A zero byte is placed at its line.
    EXPECT_TRUE(document.parse(std::string("<Document>\n<p>a\0</p>\n</Document>", 26), "t.xml").failed());
    EXPECT_EQ(logCount("mivoTextDescriptionDocument::parse(): t.xml: the text holds a zero byte at line 2"), 1)
        << logText();
}

// Latin-1 and Windows-1252 documents are read a byte a character, as the
// glyph table is keyed: bytes that would lead, or break, a UTF-8 sequence
// are characters like any other, up to the very end of the text.
TEST_F(mivoTextDescriptionDocumentTest, TextThatIsNotUtf8IsReadAByteACharacter)
{
    // Each case puts such bytes in two places, the text of a paragraph and the value of an
    // attribute, so that both ways of reading are covered.
    struct Case
    {
        const char* what;
        std::string paragraph;
        std::string fontName;
    };
    // The literal is split after \xfc because a hex escape takes every hex digit that follows: in
    // "\xfcber" it would swallow the b and the e as well. Keep the split when editing these
    // strings.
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
        // The document is reused for all cases, so each parse must also replace the font and the
        // page of the one before; the font count of 1 would grow otherwise.
        ASSERT_TRUE(document.parse(text).ok()) << logText();
        ASSERT_EQ(document.fonts().size(), 1u);
        EXPECT_EQ(document.fonts()[0].name(), c.fontName);
        EXPECT_EQ(document.pages().at(0).regions.at(0).paragraphs.at(0).text, c.paragraph);
    }
    // A character reference names the byte of the glyph.
    ASSERT_TRUE(
        document.parse("<Document><Page number=\"2\"><TextRegion><p>\xe9&#233;</p></TextRegion></Page></Document>")
            .ok());
    // 233 is 0xE9, so the raw byte and the reference must give the same single byte, and not the
    // two bytes UTF-8 would use for that character. This text declares no encoding, unlike the
    // cases above, and is still read a byte a character.
    EXPECT_EQ(document.pages().at(0).regions.at(0).paragraphs.at(0).text, "\xe9\xe9");
    EXPECT_EQ(logCount("ERROR: "), 0) << logText();
}

TEST_F(mivoTextDescriptionDocumentTest, Utf8TextIsKept)
{
    mivoTextDescriptionDocument document;
    // The name holds sequences of two, three and four bytes. As the whole text is valid UTF-8,
    // they must come back byte for byte, neither split up nor turned into Latin-1.
    ASSERT_TRUE(document.parse("<Document><Font name=\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8c\x8a\"/></Document>").ok());
    ASSERT_EQ(document.fonts().size(), 1u);
    EXPECT_EQ(document.fonts()[0].name(), "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8c\x8a");
}

// What a document read, for comparing two readings: the page size, then
// each font, page, region and paragraph.
std::string contents(const mivoTextDescriptionDocument& document)
{
    // Weights and alignments are written as the numbers of their enumerators and floats with the
    // six decimals of std::to_string, so renumbering an enumerator changes the expected strings
    // below. Underline, italic, strikeout and the paragraph's font pointer are left out, and a
    // difference in them goes unseen here.
    std::string read = std::to_string(document.width()) + "x" + std::to_string(document.height());
    for (const mivoTextFont& font : document.fonts())
        read += " font " + font.name() + "/" + font.family() + "/" + std::to_string(font.height()) + "/" +
                std::to_string(font.weight());
    for (const mivoTextPage& page : document.pages())
    {
        read += " | page " + std::to_string(page.number);
        for (const mivoTextRegion& region : page.regions)
        {
            read += " region " + std::to_string(region.posX) + "," + std::to_string(region.posY) + " " +
                    std::to_string(region.width) + "x" + std::to_string(region.height) + " rgb " +
                    std::to_string(region.r) + "," + std::to_string(region.g) + "," + std::to_string(region.b) + ":";
            for (const mivoTextParagraph& p : region.paragraphs)
                read += " [" + p.fontName + " " + std::to_string(p.alignment) + " " + std::to_string(p.rowAlignment) +
                        "]'" + p.text + "'";
        }
    }
    return read;
}

// A title document, one element a line.
const std::string kTitle = "<Document width=\"1024\" height=\"1024\">\n"                    // 1
                           "  <Font name=\"title\" weight=\"bold\"/>\n"                     // 2
                           "  <Page number=\"1\">\n"                                        // 3
                           "    <TextRegion posX=\"0\" posY=\"0\">\n"                       // 4
                           "      <p font=\"title\" alignment=\"left\">Glass Harbour</p>\n" // 5
                           "      <p alignment=\"center\">by the sea</p>\n"                 // 6
                           "    </TextRegion>\n"                                            // 7
                           "  </Page>\n"                                                    // 8
                           "</Document>\n";                                                 // 9
// Read against kTitle: the font gets the default family and height 34, and bold prints as 2.
// "[title 1 0]" is the font name, the alignment left as 1 and the row alignment 0. In "[ 0 0]" the
// font name is empty and center prints as 0.
const std::string kTitleRead = "1024x1024 font title/Times New Roman/34/2 | page 1 region 0,0 0x0 rgb "
                               "0.000000,0.000000,0.000000: [title 1 0]'Glass Harbour' [ 0 0]'by the sea'";

// The text with its first `from`, or every one, replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to, bool every = false)
{
    // Guards the cases built from this: if kTitle changes and `from` is no longer in it, the test
    // fails here instead of quietly parsing the unchanged title.
    EXPECT_NE(text.find(from), std::string::npos) << from;
    // The next search starts behind the inserted text. Turning "\n" into "\n\r" would otherwise
    // find the same line feed again and never end. Without `every`, the position becomes npos
    // after one replacement and the loop stops.
    for (size_t at = text.find(from); at != std::string::npos; at = every ? text.find(from, at + to.size()) : text.npos)
        text.replace(at, from.size(), to);
    return text;
}

// Only the first match changes, which the callers count on: replacing "\"1024\"" alters the width
// and leaves the height at 1024.
std::string title(const std::string& from, const std::string& to)
{
    return replaced(kTitle, from, to);
}

// Every element, attribute and text the reader does not use is named once,
// with the text and its line, and the rest of the document reads as it would
// without it. A paragraph's text is all the text it holds.
TEST_F(mivoTextDescriptionDocumentTest, WhatTheReaderDoesNotUseIsNamedWithItsLine)
{
    // Ends every report, with the line number appended. The source named here must match the one
    // handed to parse() in the loop below.
    const std::string in = " in text description text/title.xml of node title line ";
    const std::string part = "mivoTextDescriptionDocument::mivoTextDescriptionDocument(): ";
    struct Case
    {
        const char* what;
        std::string text;
        std::string read; // what the document holds; the title's when empty
        // The complete list, since the loop also compares its size with the number of errors and
        // warnings logged. A case with no entries must log neither.
        std::vector<std::string> reports;
    };
    // A value that cannot be read leaves the default in place: width "1024x" gives 2048, and page
    // number "1.5" gives 0. That page counts as numbered all the same, as only the unreadable
    // value is reported, whereas the misspelt attribute "nr" brings both its own warning and the
    // "not numbered" error. Markup inside a paragraph loses its tags but keeps its text, so "Glass
    // Harbour" survives the nested elements, the comment and the empty section.
    const Case cases[] = {
        {"the title", kTitle, "", {}},
        {"a misnamed root",
         replaced(kTitle, "Document", "Documnt", true),
         "2048x2048",
         {"WARNING: the root <Documnt> is not a <Document>: nothing of it is read" + in + "1"}},
        {"a misnamed page",
         replaced(kTitle, "Page", "Pag", true),
         "1024x1024 font title/Times New Roman/34/2",
         {"WARNING: element <Pag> of <Document> is not read" + in + "3"}},
        {"a misnamed region",
         replaced(kTitle, "TextRegion", "TextRegon", true),
         "1024x1024 font title/Times New Roman/34/2 | page 1",
         {"WARNING: element <TextRegon> of <Page> is not read" + in + "4"}},
        {"a misnamed font",
         title("<Font", "<Fnt"),
         "1024x1024 | page 1 region 0,0 0x0 rgb 0.000000,0.000000,0.000000: [title 1 0]'Glass Harbour' [ 0 "
         "0]'by the sea'",
         {"WARNING: element <Fnt> of <Document> is not read" + in + "2"}},
        {"a second paragraph spelt P",
         title("<p alignment=\"center\">by the sea</p>", "<P>by the sea</P>"),
         "1024x1024 font title/Times New Roman/34/2 | page 1 region 0,0 0x0 rgb 0.000000,0.000000,0.000000: "
         "[title 1 0]'Glass Harbour'",
         {"WARNING: element <P> of <TextRegion> is not read" + in + "6"}},
        {"a first paragraph spelt P is a paragraph",
         title("<p font=\"title\" alignment=\"left\">Glass Harbour</p>",
               "<P font=\"title\" alignment=\"left\">Glass Harbour</P>"),
         "",
         {}},
        {"markup in a paragraph",
         title(">Glass Harbour<", "><b>Glass Harbour</b><"),
         "",
         {"WARNING: markup <b> of a paragraph is not read, only its text" + in + "5"}},
        {"markup, a comment and a section in a paragraph",
         title(">Glass Harbour<", ">Gl<i>as<b/>s</i> Harbour<!-- a note --><![CDATA[]]><"),
         "",
         {"WARNING: markup <i> of a paragraph is not read, only its text" + in + "5",
          "WARNING: markup <b> of a paragraph is not read, only its text" + in + "5"}},
        {"an attribute of the region",
         title("posY=\"0\"", "posY=\"0\" colour=\"red\""),
         "",
         {"WARNING: attribute \"colour\" of <TextRegion> is not read" + in + "4"}},
        {"an attribute on a line of its own",
         title("posY=\"0\"", "posY=\"0\"\n      colour=\"red\""),
         "",
         {"WARNING: attribute \"colour\" of <TextRegion> is not read" + in + "5"}},
        {"an attribute of each element",
         replaced(replaced(replaced(title("width", "widht"), "number", "nr"), "weight", "wieght"), "font=", "fnt="),
         "2048x1024 font title/Times New Roman/34/1 | page 0 region 0,0 0x0 rgb 0.000000,0.000000,0.000000: [ 1 "
         "0]'Glass Harbour' [ 0 0]'by the sea'",
         {"WARNING: attribute \"widht\" of <Document> is not read" + in + "1",
          "WARNING: attribute \"wieght\" of <Font> is not read" + in + "2",
          "WARNING: " + part + "no font weight attribute defined for font title" + in + "2",
          "WARNING: attribute \"nr\" of <Page> is not read" + in + "3",
          "ERROR: " + part + "page was not numbered." + in + "3",
          "WARNING: attribute \"fnt\" of <p> is not read" + in + "5"}},
        {"text outside a paragraph",
         title("<p font", "Glass Harbour<p font"),
         "",
         {"WARNING: text \"Glass Harbour\" of <TextRegion> is not read" + in + "5"}},
        {"an element after the root",
         kTitle + "<Document/>\n",
         "",
         {"WARNING: element <Document> after the root is not read" + in + "10"}},
        {"a value the reader knows no word for",
         title("alignment=\"center\"", "alignment=\"middle\""),
         "1024x1024 font title/Times New Roman/34/2 | page 1 region 0,0 0x0 rgb 0.000000,0.000000,0.000000: "
         "[title 1 0]'Glass Harbour' [ 1 0]'by the sea'",
         {"WARNING: " + part + "no alignment defined. Using default. (alignment \"middle\")" + in + "6"}},
        {"numbers with a tail",
         replaced(title("\"1024\"", "\"1024x\""), "\"1\"", "\"1.5\""),
         "2048x1024 font title/Times New Roman/34/2 | page 0 region 0,0 0x0 rgb 0.000000,0.000000,0.000000: "
         "[title 1 0]'Glass Harbour' [ 0 0]'by the sea'",
         {"ERROR: attribute \"width\" of <Document> is not read: \"1024x\" is a number with a tail" + in + "1",
          "ERROR: attribute \"number\" of <Page> is not read: \"1.5\" is no whole 32-bit integer" + in + "3"}},
        {"floats that are no finite number within the float range",
         replaced(title("posY=\"0\"", "posY=\"0\" r=\"nan\" g=\"1e-400\" b=\"1e400\""), "\"1\"", "\"inf\""),
         "1024x1024 font title/Times New Roman/34/2 | page 0 region 0,0 0x0 rgb 0.000000,0.000000,0.000000: "
         "[title 1 0]'Glass Harbour' [ 0 0]'by the sea'",
         {"ERROR: attribute \"number\" of <Page> is not read: \"inf\" is no whole 32-bit integer" + in + "3",
          "ERROR: attribute \"r\" of <TextRegion> is not read: \"nan\" is no finite number" + in + "4",
          "ERROR: attribute \"g\" of <TextRegion> is not read: \"1e-400\" rounds to zero" + in + "4",
          "ERROR: attribute \"b\" of <TextRegion> is not read: \"1e400\" is beyond the float range" + in + "4"}},
        {"numbers in every form",
         replaced(title("\"1024\"", "\" 1024e0 \""), "posY=\"0\"", "posY=\"2e1\" r=\".5\""),
         "1024x1024 font title/Times New Roman/34/2 | page 1 region 0,20 0x0 rgb 0.500000,0.000000,0.000000: "
         "[title 1 0]'Glass Harbour' [ 0 0]'by the sea'",
         {}},
        // Every line end counts a line, LF CR as two.
        {"CR line ends", replaced(kTitle, "\n", "\r", true), "", {}},
        {"LF CR line ends",
         replaced(replaced(kTitle, "\n", "\n\r", true), "posY=\"0\"", "posY=\"0\" c=\"\""),
         "",
         {"WARNING: attribute \"c\" of <TextRegion> is not read" + in + "7"}},
        {"CR line ends with a fault",
         replaced(replaced(kTitle, "\n", "\r", true), "Page", "Pg", true),
         "1024x1024 font title/Times New Roman/34/2",
         {"WARNING: element <Pg> of <Document> is not read" + in + "3"}},
        // A byte-order mark is no part of the XML, whatever the rest is.
        {"a byte-order mark", "\xEF\xBB\xBF" + kTitle, "", {}},
        {"a byte-order mark before Latin-1",
         "\xEF\xBB\xBF" + title("Harbour", "Harb\xF6ur"),
         "1024x1024 font title/Times New Roman/34/2 | page 1 region 0,0 0x0 rgb 0.000000,0.000000,0.000000: "
         "[title 1 0]'Glass Harb\xF6ur' [ 0 0]'by the sea'",
         {}},
    };
    // One document serves all cases, so anything left over from the previous text would show up in
    // the next reading.
    mivoTextDescriptionDocument document;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const mivoLogReports before = mivoLogThreadReports();
        ASSERT_TRUE(document.parse(c.text, "text description text/title.xml of node title").ok()) << logText();
        EXPECT_EQ(contents(document), c.read.empty() ? kTitleRead : c.read);
        const mivoLogReports after = mivoLogThreadReports();
        // The total rules out extra reports, and the loop after it checks that each expected one
        // is there. Both are needed, because either alone would let a wrong report through.
        EXPECT_EQ(after.errors + after.warnings - before.errors - before.warnings, c.reports.size()) << logText();
        for (const std::string& report : c.reports)
            EXPECT_EQ(logCount(report + "<br>"), 1) << report << "\n" << logText();
        clearLog();
    }
}

// The production's title reads as it always has: nothing is named.
TEST_F(mivoTextDescriptionDocumentTest, TheProductionsTitleReadsItsOneParagraph)
{
    // Reads the real data file, so the expected string below has to follow if that title is
    // edited.
    const std::string text = readFile(mivoProductionData::dataFolder() + "/text/title.xml");
    mivoTextDescriptionDocument document;
    ASSERT_TRUE(document.parse(text, "text description text/title.xml of node titleTextShape").ok());
    // No font part appears because the file defines no font; its paragraph has an empty font name
    // and the alignment left.
    EXPECT_EQ(contents(document),
              "1024x1024 | page 1 region 0,0 0x0 rgb 0.000000,0.000000,0.000000: [ 1 0]'Glass Harbour'");
    EXPECT_TRUE(logLines().empty()) << logText();
}

TEST_F(mivoTextDescriptionDocumentTest, FontDescriptionGivesGlyphRectangles)
{
    // The first line holds the page width, the page height and the glyph count; a glyph is a
    // character with x, y, width and height. The count of 3 covers entries, not distinct
    // characters, so the repeated 'A' belongs to it although only two glyphs result.
    writeFile("font.txt", "256 128 3\nA 0 0 16 32\nB 16 0 32 32\nA 0 0 16 32 \n");
    // Entries may also share a line with the header. The two for 'A' differ here, which shows
    // which of them is kept.
    writeFile("repeat.txt", "256 128 2 A 1 1 2 2 A 0 0 16 32");
    mivoTextResource resource;
    ASSERT_TRUE(resource.loadFile("font.txt").ok());
    EXPECT_TRUE(resource.isLoaded());
    ASSERT_EQ(resource.glyphs().size(), 2u);
    // Refers into the resource's own table, so it is used only before the next loadFile() replaces
    // that table.
    const mivoGlyph& a = resource.glyphs().at('A');
    EXPECT_FLOAT_EQ(a.s0, 0.0f);
    EXPECT_FLOAT_EQ(a.t0, 0.0f);
    // Texture coordinates divide by the page's own sides: 16 / 256 = 0.0625 across and 32 / 128 =
    // 0.25 down.
    EXPECT_FLOAT_EQ(a.s1, 0.0625f);
    EXPECT_FLOAT_EQ(a.t1, 0.25f);
    EXPECT_FLOAT_EQ(a.x0, 0.0f);
    EXPECT_FLOAT_EQ(a.y0, 0.0f);
    // Positions divide both directions by the page height, which keeps the glyph's proportions: 16
    // / 128 = 0.125 wide and 32 / 128 = 0.25 high.
    EXPECT_FLOAT_EQ(a.x1, 0.125f);
    EXPECT_FLOAT_EQ(a.y1, 0.25f);

    ASSERT_TRUE(resource.loadFile("repeat.txt").ok());
    // The 'B' of the first file is gone, so a load replaces the table and does not add to it.
    ASSERT_EQ(resource.glyphs().size(), 1u);
    // The later entry wins: 16 / 256 = 0.0625, where the first would have given 2 / 256.
    EXPECT_FLOAT_EQ(resource.glyphs().at('A').s1, 0.0625f);
}

TEST_F(mivoTextDescriptionDocumentTest, MissingOrBrokenFontDescriptionFails)
{
    writeFile("font.txt", "256 128 1 A 0 0 16 32");
    // The entry for 'B' stops after one number. As all entries stand on one line, the whole line
    // is skipped and the sound 'A' goes with it, which leaves no glyph and so nothing loaded.
    writeFile("short.txt", "256 128 2 A 0 0 16 32 B 1");
    // The width is a divisor for the texture coordinates, so a page of width 0 is refused before
    // any glyph is read.
    writeFile("zero.txt", "0 128 1 A 0 0 16 32");
    mivoTextResource resource;
    // Loads a good font first, so that the empty table after the missing file shows that a failed
    // load clears the glyphs held before.
    ASSERT_TRUE(resource.loadFile("font.txt").ok());
    for (const char* path : {"missing.txt", "short.txt", "zero.txt"})
    {
        EXPECT_TRUE(resource.loadFile(path).failed()) << path;
        EXPECT_FALSE(resource.isLoaded());
        EXPECT_TRUE(resource.glyphs().empty());
    }
}
} // namespace
