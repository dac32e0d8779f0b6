/*
 * Fixes how a text is cut into words, how a place in it is named in messages, and how its
 * characters and numbers are read. In mivoTextSource, next(), nextOnLine() and skipLine() move one
 * shared reading position, while peek() leaves it alone; the UTF-8 and number functions work on
 * plain strings. The tables of cases go through several functions at once, so that their answers
 * have to agree with each other.
 */
#include "core/mivoTextSource.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
// The words of a text as "word@line", blank-separated.
std::string wordsOf(const std::string& text)
{
    mivoTextSource source(text, "text");
    std::string words;
    mivoTextWord word;
    while (source.next(word))
        words += (words.empty() ? "" : " ") + std::string(word.text) + "@" + std::to_string(word.line);
    return words;
}

TEST(mivoTextSource, WordsKeepTheirLinesWhateverEndsTheLines)
{
    struct Case
    {
        std::string text;
        std::string words;
    };
    const Case cases[] = {
        {"a b\nc", "a@1 b@1 c@2"},
        {"a\r\nb\r\n\r\nc", "a@1 b@2 c@4"},
        {"a\rb\r\rc", "a@1 b@2 c@4"},
        {"a\n\rb\r\n\nc", "a@1 b@3 c@5"},
        {"\t a\f\vb  ", "a@1 b@1"},
        // A byte-order mark at the head is no word; anywhere else it is
        // bytes of a word.
        {"\xEF\xBB\xBF"
         "init x",
         "init@1 x@1"},
        {"a \xEF\xBB\xBF", "a@1 \xEF\xBB\xBF@1"},
        // A zero byte or a no-break space is a byte of its word.
        {std::string("a\0b c", 5), std::string("a\0b@1 c@1", 9)},
        {"a\xA0"
         "b",
         "a\xA0"
         "b@1"},
        {"", ""},
        {"\n\r\n", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(wordsOf(c.text), c.words);
        // Written with LF alone for a reader that knows no other line end,
        // the text keeps its lines.
        const std::string fed = mivoTextWithLineFeeds(c.text);
        EXPECT_EQ(fed.find('\r'), std::string::npos);
        EXPECT_EQ(wordsOf(fed), c.words);
    }
}

TEST(mivoTextSource, ALineEndsAtLfCrLfOrCrAloneAndPlacesNameIt)
{
    mivoTextSource source("set  key  1 2\rnext\r\nlast", "settings file mivo.ini");
    mivoTextWord word;
    ASSERT_TRUE(source.next(word));
    EXPECT_EQ(word.text, "set");
    std::vector<std::string> onLine;
    // Stops at the lone CR and does not run on into "next"; the double blanks yield no empty
    // words.
    while (source.nextOnLine(word))
        onLine.emplace_back(word.text);
    EXPECT_EQ(onLine, (std::vector<std::string>{"key", "1", "2"}));
    EXPECT_TRUE(source.lineEnds());
    ASSERT_TRUE(source.peek(word));
    EXPECT_EQ(word.text, "next");
    EXPECT_EQ(source.at(word), " in settings file mivo.ini line 2");
    // Gives "next" again, since peek() did not move past it.
    ASSERT_TRUE(source.next(word));
    mivoTextWord first;
    EXPECT_EQ(source.skipLine(first), 0);
    ASSERT_TRUE(source.next(word));
    EXPECT_EQ(source.at(word), " in settings file mivo.ini line 3");
    EXPECT_EQ(source.quotedLine(4), "set  key  1 2");
    EXPECT_FALSE(source.peek(word));
    EXPECT_FALSE(source.next(word));

    mivoTextSource rest("a b c\nd", "t");
    ASSERT_TRUE(rest.next(word));
    // Counts the words passed over, b and c, and hands out the first of them, so that a message
    // can name it.
    EXPECT_EQ(rest.skipLine(first), 2);
    EXPECT_EQ(first.text, "b");
    ASSERT_TRUE(rest.next(word));
    EXPECT_EQ(word.text, "d");
}

TEST(mivoTextSource, ANameWithBytesThatAreNotPrintableIsShownPrintable)
{
    mivoTextSource source("a", std::string("font description f\x01.fdes"));
    // The control byte in the name is written out as the four characters \x01. at() works out the
    // line from an offset, while mivoTextPlace() is given the line itself.
    EXPECT_EQ(source.at(0), " in font description f\\x01.fdes line 1");
    EXPECT_EQ(mivoTextPlace("text description t\x01.xml", 7), " in text description t\\x01.xml line 7");
}

// Well-formed UTF-8 is read as code points; any other text a byte a
// character, so that a Latin-1 text keeps every byte.
TEST(mivoTextSource, ATextIsReadAsUtf8WhenItIsWellFormedAndAByteACharacterOtherwise)
{
    struct Case
    {
        std::string text;
        bool utf8;
        std::vector<uint32_t> characters;
    };
    // A text that is not UTF-8 keeps its byte values, so 0x93 stays 0x93 and is not mapped to a
    // quotation mark. Also refused are an overlong form (C0 AF), a surrogate (ED A0 80), a value
    // above 0x10FFFF (F4 90 80 80) and a five-byte form (F8).
    const Case cases[] = {
        {"", true, {}},
        {"Ga 0", true, {0x47, 0x61, 0x20, 0x30}},
        {"caf\xC3\xA9", true, {0x63, 0x61, 0x66, 0xE9}},
        {"\xE2\x80\x94\xF0\x9F\x8C\x8A\xEF\xBB\xBF", true, {0x2014, 0x1F30A, 0xFEFF}},
        {std::string("a\0b", 3), true, {0x61, 0x00, 0x62}},
        // Latin-1 and Windows-1252.
        {"caf\xE9", false, {0x63, 0x61, 0x66, 0xE9}},
        {"\x93\x80\x94", false, {0x93, 0x80, 0x94}},
        // One sequence that is not well formed makes the whole text bytes.
        {"\xC3\xA9\xE9", false, {0xC3, 0xA9, 0xE9}},
        {"\xC3", false, {0xC3}},
        {"\xC0\xAF", false, {0xC0, 0xAF}},
        {"\xED\xA0\x80", false, {0xED, 0xA0, 0x80}},
        {"\xF4\x90\x80\x80", false, {0xF4, 0x90, 0x80, 0x80}},
        {"\xF8\x88\x80\x80\x80", false, {0xF8, 0x88, 0x80, 0x80, 0x80}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(mivoIsUtf8(c.text), c.utf8);
        // The end reaches the size exactly when the whole text is well formed; for the empty text
        // both are 0.
        EXPECT_EQ(mivoUtf8End(c.text) == c.text.size(), c.utf8);
        mivoTextCharacters characters(c.text);
        EXPECT_EQ(characters.count(), c.characters.size());
        std::vector<uint32_t> read;
        uint32_t code = 0;
        while (characters.next(code))
            read.push_back(code);
        EXPECT_EQ(read, c.characters);
    }
    uint32_t code = 0;
    // The result is the length of the sequence at the index: C3 A9 takes 2 bytes and gives 3 * 64
    // + 0x29 = 0xE9. It is 0 at a continuation byte and at the end of the text.
    EXPECT_EQ(mivoUtf8Sequence("a\xC3\xA9", 1, code), 2u);
    EXPECT_EQ(code, 0xE9u);
    EXPECT_EQ(mivoUtf8Sequence("a\xC3\xA9", 2, code), 0u);
    EXPECT_EQ(mivoUtf8Sequence("a", 1, code), 0u);
    // Where a text stops being UTF-8: its first byte that starts no sequence.
    EXPECT_EQ(mivoUtf8End("caf\xE9"), 3u);
    EXPECT_EQ(mivoUtf8End("\xC3\xA9\xE9 a"), 2u);
    // The literal is split because a hex escape takes in every hex digit that follows, and "a" is
    // one.
    EXPECT_EQ(mivoUtf8End("\xFF\xFE"
                          "a"),
              0u);
}

TEST(mivoTextSource, ANumberIsAWholeWordInEveryReader)
{
    struct Case
    {
        const char* word;
        bool isInt;
        int32_t intValue;
        bool isFloat;
        float floatValue;
        const char* intFault;
        // Why the word is no float; empty for one.
        const char* floatFault;
    };
    const char* const kNoInt = "is no whole 32-bit integer";
    const char* const kTail = "is a number with a tail";
    // An integer is judged by its value, not its spelling: 6e4 and 100.0 pass, while 0.5 and
    // 2147483648, one above the largest int32_t, do not. Near zero the rounding decides: the
    // smallest float is about 1.4e-45, so 1e-45 rounds up to it and 1e-46 rounds to zero. A tail
    // is reported before the range, as 1e400x shows.
    const Case cases[] = {
        {"200000", true, 200000, true, 200000.0f, "", ""},
        {"-7", true, -7, true, -7.0f, "", ""},
        {"+3", true, 3, true, 3.0f, "", ""},
        {"6e4", true, 60000, true, 60000.0f, "", ""},
        {"144e3", true, 144000, true, 144000.0f, "", ""},
        {"100.0", true, 100, true, 100.0f, "", ""},
        {"0.5", false, 0, true, 0.5f, kNoInt, ""},
        {".5", false, 0, true, 0.5f, kNoInt, ""},
        {"2147483648", false, 0, true, 2147483648.0f, kNoInt, ""},
        // A float is a finite number within the float range; below the
        // normal range it is still one, and a zero written so is zero.
        {"3.4028234e38", false, 0, true, 3.4028234e38f, kNoInt, ""},
        {"1e-40", false, 0, true, 1e-40f, kNoInt, ""},
        {"1e-45", false, 0, true, 1e-45f, kNoInt, ""},
        {"0e-400", true, 0, true, 0.0f, "", ""},
        {"-0.000e9", true, 0, true, -0.0f, "", ""},
        {"1e400", false, 0, false, 0.0f, kNoInt, "is beyond the float range"},
        {"-1e400", false, 0, false, 0.0f, kNoInt, "is beyond the float range"},
        {"3.4028236e38", false, 0, false, 0.0f, kNoInt, "is beyond the float range"},
        {"1e-400", false, 0, false, 0.0f, kNoInt, "rounds to zero"},
        {"1e-46", false, 0, false, 0.0f, kNoInt, "rounds to zero"},
        {"123456789e-60", false, 0, false, 0.0f, kNoInt, "rounds to zero"},
        {"-0.000001e-999", false, 0, false, 0.0f, kNoInt, "rounds to zero"},
        {"inf", false, 0, false, 0.0f, kNoInt, "is no finite number"},
        {"-inf", false, 0, false, 0.0f, kNoInt, "is no finite number"},
        {"Infinity", false, 0, false, 0.0f, kNoInt, "is no finite number"},
        {"nan", false, 0, false, 0.0f, kNoInt, "is no finite number"},
        {"-NaN", false, 0, false, 0.0f, kNoInt, "is no finite number"},
        {"200000x", false, 0, false, 0.0f, kTail, kTail},
        {"1x", false, 0, false, 0.0f, kTail, kTail},
        {"6e", false, 0, false, 0.0f, kTail, kTail},
        {"1,5", false, 0, false, 0.0f, kTail, kTail},
        {"0x10", false, 0, false, 0.0f, kTail, kTail},
        {"1e400x", false, 0, false, 0.0f, kTail, kTail},
        {"x1", false, 0, false, 0.0f, "is no number", "is no number"},
        {"+inf", false, 0, false, 0.0f, "is no number", "is no number"},
        {"end_init", false, 0, false, 0.0f, "is no number", "is no number"},
        {"", false, 0, false, 0.0f, "is no number", "is no number"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.word);
        // A refused word must leave the caller's variable alone, so 99 has to survive; the float
        // below is checked the same way.
        int32_t intValue = 99;
        EXPECT_EQ(mivoParseTextInt(c.word, intValue), c.isInt);
        EXPECT_EQ(intValue, c.isInt ? c.intValue : 99);
        float floatValue = 99.0f;
        EXPECT_EQ(mivoParseTextFloat(c.word, floatValue), c.isFloat);
        EXPECT_EQ(floatValue, c.isFloat ? c.floatValue : 99.0f);
        // -0.0f and 0.0f compare equal, so only the sign bit shows whether "-0.000e9" kept its
        // sign.
        EXPECT_EQ(std::signbit(floatValue), std::signbit(c.isFloat ? c.floatValue : 99.0f));
        if (!c.isInt)
        {
            EXPECT_EQ(mivoNumberFault(c.word, true), c.intFault);
        }
        // Asked for good floats as well, where the answer is an empty text.
        EXPECT_EQ(mivoNumberFault(c.word, false), c.floatFault);
        // A word the float form reads, finite or not, is a value written
        // wrongly where it is refused.
        const std::string floatFault = c.floatFault;
        // floatFault is a std::string, so these comparisons look at the text; between the table's
        // char pointers they would compare addresses. "1e400" and "inf" count as float words, "1x"
        // and "x1" do not.
        EXPECT_EQ(mivoIsFloatWord(c.word), floatFault != kTail && floatFault != "is no number");
    }
}
} // namespace
