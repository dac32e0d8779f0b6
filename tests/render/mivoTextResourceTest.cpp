#include "render/mivoTextResource.h"

#include "tests/support/mivoProductionData.h"
#include "tests/support/mivoTestDirectory.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

namespace
{
using Lines = std::vector<std::string>;

class mivoTextResourceTest : public mivoTestFixture
{
protected:
    // The glyph table read from the text, with the status and the log.
    struct Read
    {
        std::map<uint8_t, mivoGlyph> glyphs;
        bool ok = false;
        bool loaded = false;
        Lines logged;
    };

    static Read read(const std::string& text, const std::string& path = "font.fdes")
    {
        writeFile(path, text);
        clearLog();
        mivoTextResource font;
        Read result;
        result.ok = font.loadFile(path).ok();
        result.loaded = font.isLoaded();
        result.glyphs = font.glyphs();
        result.logged = logLinesWithoutLocalReads();
        return result;
    }

    // The glyphs as text, every float exact, to compare two tables.
    static std::string describe(const std::map<uint8_t, mivoGlyph>& glyphs)
    {
        std::ostringstream text;
        text.precision(9);
        for (const auto& [character, g] : glyphs)
            text << int(character) << ": " << g.s0 << " " << g.t0 << " " << g.s1 << " " << g.t1 << " " << g.x0 << " "
                 << g.y0 << " " << g.x1 << " " << g.y1 << "\n";
        return text.str();
    }
};

// Each line is read on its own: a bad line is named with its line and
// skipped, a glyph outside its page refused, a count that disagrees named,
// and the other glyphs read as in the sound text.
TEST_F(mivoTextResourceTest, EachLineIsReadOnItsOwnAndABadOneIsNamedAtItsLine)
{
    const std::string head = "100 50 4\n";
    const std::string a = "a 0 0 10 25\n";
    const std::string b = "b 10 0 20 25\n";
    const std::string c = "c 30 0 10 25\n";
    const std::string zero = "0 40 25 30 25\n";
    const std::string sound = head + a + b + c + zero;
    // The sound text without b.
    const std::string noB = "100 50 3\n" + a + c + zero;
    const std::string error = "ERROR: mivoTextResource::loadFile(): broken font description: ";
    const auto at = [](int line) { return " in font description font.fdes line " + std::to_string(line); };
    struct Case
    {
        std::string text;
        // The sound text whose glyphs it reads.
        std::string reads;
        Lines logged;
    };
    const Case cases[] = {
        {sound, sound, {}},
        {head + a + "b 10 0 20 2e1\n" + c + zero, head + a + "b 10 0 20 20\n" + c + zero, {}},
        // The count no longer decides how many lines are read.
        {"100 50 2\n" + a + b + c + zero,
         sound,
         {error + "its glyph count 2 disagrees with the 4 glyphs it holds" + at(1)}},
        {"100 50 5\n" + a + b + c + zero,
         sound,
         {error + "its glyph count 5 disagrees with the 4 glyphs it holds" + at(1)}},
        {"100 50\n" + a + b + c + zero, sound, {error + "its first line ends before the glyph count" + at(1)}},
        {"100 50 4 7\n" + a + b + c + zero,
         sound,
         {error + "the glyph line \"100 50 4 7\" is skipped: it has 0 of the 4 numbers of a glyph" + at(1)}},
        {"100 50 4x\n" + a + b + c + zero, sound, {error + "its glyph count \"4x\" is a number with a tail" + at(1)}},
        {head + a + "b 10 0 20\n" + c + zero,
         noB,
         {error + "the glyph line \"b 10 0 20\" is skipped: it has 3 of the 4 numbers of a glyph" + at(3)}},
        {head + a + "b 10 0 20 25 7\n" + c + zero,
         noB,
         {error + "the glyph line \"b 10 0 20 25 7\" is skipped: \"7\" after its glyph starts no whole glyph" + at(3)}},
        {head + a + "b 10 0x 20 25\n" + c + zero,
         noB,
         {error + "the glyph line \"b 10 0x 20 25\" is skipped: \"0x\" is a number with a tail" + at(3)}},
        {head + a + "b 10 0 20 .5\n" + c + zero,
         noB,
         {error + "the glyph line \"b 10 0 20 .5\" is skipped: \".5\" is no whole 32-bit integer" + at(3)}},
        {head + a + "bb 10 0 20 25\n" + c + zero,
         noB,
         {error + "the glyph line \"bb 10 0 20 25\" is skipped: \"bb\" is no single character" + at(3)}},
        {head + a + std::string("b 10 0\0 20 25\n", 14) + c + zero,
         noB,
         {error + "the glyph line \"b 10 0\\x00 20 25\" is skipped: \"0\\x00\" is a number with a tail" + at(3)}},
        // A glyph must lie on its page, the right and bottom edges included.
        {head + a + "b 95 0 20 25\n" + c + zero,
         noB,
         {error + "the glyph \"b\" (95 0 20 25) lies outside its 100 x 50 page and is refused" + at(3)}},
        {head + a + "b 10 -1 20 25\n" + c + "0 40 25 60 25\n",
         "100 50 3\n" + a + c + "0 40 25 60 25\n",
         {error + "the glyph \"b\" (10 -1 20 25) lies outside its 100 x 50 page and is refused" + at(3)}},
        {head + a + "b 10 0 -20 25\n" + c + zero,
         noB,
         {error + "the glyph \"b\" (10 0 -20 25) has a negative size and is refused" + at(3)}},
        // A second line for a character replaces the first, named.
        {head + a + b + "a 0 25 10 25\n" + zero,
         "100 50 3\n" + b + "a 0 25 10 25\n" + zero,
         {"WARNING: mivoTextResource::loadFile(): font description: a second glyph for \"a\" replaces the one of "
          "line 2" +
          at(4)}},
        // Lines end at CR alone too, and a byte-order mark is no character.
        {"100 50 4\ra 0 0 10 25\rb 10 0 20\rc 30 0 10 25\r0 40 25 30 25\r",
         noB,
         {error + "the glyph line \"b 10 0 20\" is skipped: it has 3 of the 4 numbers of a glyph" + at(3)}},
        {"\xEF\xBB\xBF" + sound, sound, {}},
        // Glyph entries may share a line, as long as the line holds whole ones.
        {"100 50 2 a 0 0 10 25 b 10 0 20 25\n\n  c 30 0 10 25  0 40 25 30 25",
         sound,
         {error + "its glyph count 2 disagrees with the 4 glyphs it holds" + at(1)}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.text);
        const Read expected = read(test.reads);
        ASSERT_TRUE(expected.ok);
        ASSERT_TRUE(expected.logged.empty());
        const Read got = read(test.text);
        EXPECT_EQ(describe(got.glyphs), describe(expected.glyphs));
        EXPECT_EQ(got.logged, test.logged);
        EXPECT_EQ(got.ok, test.logged.empty() || test.logged[0].starts_with("WARNING: "));
        EXPECT_TRUE(got.loaded);
    }
}

// Without a readable page size no glyph can be read; a font whose every
// glyph was refused is none.
TEST_F(mivoTextResourceTest, WithoutAPageSizeOrAGlyphLeftNothingLoads)
{
    const std::string error = "ERROR: mivoTextResource::loadFile(): broken font description of node title: ";
    const auto at = [](int line) { return " in font description font.fdes line " + std::to_string(line); };
    struct Case
    {
        const char* text;
        Lines logged;
    };
    const Case cases[] = {
        {"", {error + "its first line ends before the page width; no glyph is read" + at(1)}},
        {"100\n50 1\na 0 0 10 25\n", {error + "its first line ends before the page height; no glyph is read" + at(1)}},
        {"0 50 1\na 0 0 10 25\n", {error + "its page width \"0\" is not above 0; no glyph is read" + at(1)}},
        {"100 5e9 1\na 0 0 10 25\n",
         {error + "its page height \"5e9\" is no whole 32-bit integer; no glyph is read" + at(1)}},
        {"100 50 1\n\na 0 0 10 25 b\n",
         {error + "the glyph line \"a 0 0 10 25 b\" is skipped: \"b\" after its glyph starts no whole glyph" + at(3)}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.text);
        writeFile("font.fdes", test.text);
        clearLog();
        mivoTextResource font;
        EXPECT_TRUE(font.loadFile("font.fdes", "node title").failed());
        EXPECT_FALSE(font.isLoaded());
        EXPECT_TRUE(font.glyphs().empty());
        EXPECT_EQ(logLinesWithoutLocalReads(), test.logged);
    }
}

// The production's font reads exactly as the whole text read word by word in
// the file's order gives it, and so do its marks and line ends; the faults
// once found in it are each named at their line, and every other glyph kept.
TEST_F(mivoTextResourceTest, TheProductionsFontReadsAsItsTableAndItsFaultsAreNamed)
{
    std::ifstream file(mivoProductionData::dataFolder() + "/fonts.fdes", std::ios::binary);
    const std::string production((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::istringstream words(production);
    int32_t width = 0, height = 0, count = 0;
    words >> width >> height >> count;
    std::map<uint8_t, mivoGlyph> table;
    for (int32_t i = 0; i < count; ++i)
    {
        char character = 0;
        float x = 0, y = 0, w = 0, h = 0;
        words >> character >> x >> y >> w >> h;
        const float fw = float(width), fh = float(height);
        table[uint8_t(character)] = {x / fw, y / fh, w / fw, h / fh, x / fh, y / fh, w / fh, h / fh};
    }
    ASSERT_EQ(count, 94);
    ASSERT_EQ(table.size(), 94u);

    const auto replaced = [&](const std::string& from, const std::string& to)
    {
        std::string text = production;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const auto without = [&](char character)
    {
        std::map<uint8_t, mivoGlyph> rest = table;
        rest.erase(uint8_t(character));
        return rest;
    };
    std::string crOnly = production;
    std::replace(crOnly.begin(), crOnly.end(), '\n', '\r');
    const std::string error = "ERROR: mivoTextResource::loadFile(): broken font description: ";
    const std::string at = " in font description fonts.fdes line ";
    struct Case
    {
        const char* name;
        std::string text;
        std::map<uint8_t, mivoGlyph> glyphs;
        Lines logged;
    };
    const Case cases[] = {
        {"as built", production, table, {}},
        {"byte-order mark", "\xEF\xBB\xBF" + production, table, {}},
        {"CR alone", crOnly, table, {}},
        {"count 60",
         replaced("1024 256 94", "1024 256 60"),
         table,
         {error + "its glyph count 60 disagrees with the 94 glyphs it holds" + at + "1"}},
        {"G off its page",
         replaced("G 174 61 37 57", "G 5000 900 37 57"),
         without('G'),
         {error + "the glyph \"G\" (5000 900 37 57) lies outside its 1024 x 256 page and is refused" + at + "40"}},
        {"a word added",
         replaced("H 213 61 36 57", "H 213 61 36 57 57"),
         without('H'),
         {error + "the glyph line \"H 213 61 36 57 57\" is skipped: \"57\" after its glyph starts no whole glyph" + at +
          "41"}},
        {"a word left out",
         replaced("a 2 120 29 57", "a 2 120 29"),
         without('a'),
         {error + "the glyph line \"a 2 120 29\" is skipped: it has 3 of the 4 numbers of a glyph" + at + "66"}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        const Read got = read(test.text, "fonts.fdes");
        EXPECT_EQ(describe(got.glyphs), describe(test.glyphs));
        EXPECT_EQ(got.logged, test.logged);
        EXPECT_EQ(got.ok, test.logged.empty());
    }
}
} // namespace
