#include "graph/mivoScriptNumbers.h"

#include "tests/support/mivoGraphFixture.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

namespace
{
using ScriptNumbersTest = mivoGraphFixture;

// The rest of the stream after a read, words joined by blanks.
std::string rest(std::istream& script)
{
    std::string all;
    std::string word;
    while (readScriptWord(script, word))
        all += (all.empty() ? "" : " ") + word;
    return all;
}

TEST_F(ScriptNumbersTest, FloatsAreDecimalWithAPoint)
{
    struct Case
    {
        const char* text;
        bool read;
        float value; // when read
        const char* rest;
        // What the error adds after the word, when not read.
        const char* why = "";
    };
    const Case cases[] = {
        {"2.5 x", true, 2.5f, "x"},
        {"-0.125", true, -0.125f, ""},
        {"+3", true, 3.0f, ""},
        {"+.5", true, 0.5f, ""},
        {"5.", true, 5.0f, ""},
        {".25e1", true, 2.5f, ""},
        {"1E-2", true, 0.01f, ""},
        {"1e+2;", true, 100.0f, ";"},
        {"3e2", true, 300.0f, ""},
        {"1e-40", true, 1e-40f, ""}, // below the normal range: still read
        {"-0e-999", true, -0.0f, ""},
        // A number is its whole word, or the word less a glued ";": a word
        // that starts as a number but goes on is refused and used up, all
        // but a glued ";", which ends a command. A
        // comma is no decimal mark, and hexadecimal is not a form of the
        // scripts.
        {"1e x", false, 0.0f, "x"},
        {"1.5x y", false, 0.0f, "y"},
        {"2.5;;", false, 0.0f, ";"},
        {"2.5x; y", false, 0.0f, "; y"},
        {"1,5", false, 0.0f, ""},
        {"0x1A", false, 0.0f, ""},
        {"0x1p3", false, 0.0f, ""},
        // A float is finite and within the float range: "nan" and "inf" are
        // this value written wrongly and used up as well.
        {"3.4028236e38 x", false, 0.0f, "x", " (is beyond the float range)"},
        {"-1e400", false, 0.0f, "", " (is beyond the float range)"},
        {"123456789e-60", false, 0.0f, "", " (rounds to zero)"},
        {"-0.000001e-999;", false, 0.0f, ";", " (rounds to zero)"},
        {"inf", false, 0.0f, "", " (is no finite number)"},
        {"-inf x", false, 0.0f, "x", " (is no finite number)"},
        {"nan;", false, 0.0f, ";", " (is no finite number)"},
        {"-nan", false, 0.0f, "", " (is no finite number)"},
        // A word that does not start as a number is left for what follows.
        {"+-2", false, 0.0f, "+-2"},
        {"x2", false, 0.0f, "x2"},
        {"-", false, 0.0f, "-"},
        {"abc", false, 0.0f, "abc"},
        {",5", false, 0.0f, ",5"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        clearLog();
        std::istringstream script(c.text);
        float value = 42.0f;
        EXPECT_EQ(readScriptFloat(script, value), c.read);
        if (c.read)
        {
            EXPECT_EQ(value, c.value);
            EXPECT_EQ(std::signbit(value), std::signbit(c.value));
            EXPECT_TRUE(errorLines().empty());
        }
        else
        {
            EXPECT_EQ(value, 42.0f);
            const std::string text = c.text;
            EXPECT_EQ(errorLines(),
                      std::vector<std::string>{"parseError bad number: " + text.substr(0, text.find(' ')) + c.why});
        }
        EXPECT_EQ(rest(script), c.rest);
    }
}

TEST_F(ScriptNumbersTest, IntegersAreDecimal)
{
    struct Case
    {
        const char* text;
        bool read;
        int32_t value;
        const char* rest;
    };
    // An integer may be written as a float whose value is whole; anything
    // else is refused by its word, and a word that starts as a number or
    // that the float form reads is used up with it.
    const Case cases[] = {
        {"42", true, 42, ""},
        {"-2147483648", true, -2147483647 - 1, ""},
        {"+7;", true, 7, ";"},
        {"1e2", true, 100, ""},
        {"100.0 x", true, 100, "x"},
        {"-2.5e1;", true, -25, ";"},
        {"2147483647.0", true, 2147483647, ""},
        {"-2147483648e0", true, -2147483647 - 1, ""},
        {"1.5 x", false, 0, "x"},
        {"1e-2", false, 0, ""},
        {"1e999", false, 0, ""},
        {"2147483648", false, 0, ""},
        {"3x", false, 0, ""},
        {"0x10", false, 0, ""},
        {"7;x", false, 0, ""},
        {"7x;", false, 0, ";"},
        {"inf", false, 0, ""},
        {"nan;", false, 0, ";"},
        {"+-1", false, 0, "+-1"},
        {"x1", false, 0, "x1"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        clearLog();
        std::istringstream script(c.text);
        int32_t value = 99;
        EXPECT_EQ(readScriptInt(script, value), c.read);
        EXPECT_EQ(value, c.read ? c.value : 99);
        EXPECT_EQ(rest(script), c.rest);
        const std::vector<std::string> errors = errorLines();
        ASSERT_EQ(errors.size(), c.read ? 0u : 1u);
        if (!c.read)
        {
            const std::string text = c.text;
            EXPECT_EQ(errors[0].rfind("parseError bad number: " + text.substr(0, text.find(' ')), 0), 0u) << errors[0];
        }
    }
}

// Sixteen elements whose words keep their places past a bad one; a word that
// is no number ends them.
TEST_F(ScriptNumbersTest, ElementsKeepTheirPlacesPastABadOne)
{
    struct Case
    {
        const char* text;
        bool read;
        float last; // the fourth element afterwards
        const char* rest;
    };
    const Case cases[] = {
        {"1 2 3 4 w=t", true, 4.0f, "w=t"},
        {"1 2x 3 4 w=t", false, 4.0f, "w=t"},
        {"1 2 w=t s=t", false, -1.0f, "w=t s=t"},
        {"1 2", false, -1.0f, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        std::istringstream script(c.text);
        float values[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
        EXPECT_EQ(readScriptFloats(script, values, 4), c.read);
        EXPECT_EQ(values[3], c.last);
        EXPECT_EQ(rest(script), c.rest);
    }
}

TEST_F(ScriptNumbersTest, WordsAreSeparatedByBlanksTabsAndLineEnds)
{
    std::istringstream script(" \t one\r\ntwo\v\fthree\n");
    EXPECT_EQ(rest(script), "one two three");
    EXPECT_TRUE(script.eof());
}

// A process whose C locale writes decimal commas (a toolkit may set one from
// the environment) reads scene numbers as any other. The locale is made here
// from a definition of its own, by the C library's localedef, so that the
// test runs alike whether or not the machine has such a locale installed.
TEST_F(ScriptNumbersTest, NumbersReadTheSameUnderACommaLocale)
{
    std::string charmap = "<code_set_name> MIVO-ASCII\n<mb_cur_min> 1\n<mb_cur_max> 1\nCHARMAP\n";
    for (int code = 0; code < 128; ++code)
    {
        char line[32];
        std::snprintf(line, sizeof line, "<U%04X> \\x%02x\n", code, code);
        charmap += line;
    }
    writeFile("locales/ascii.map", charmap + "END CHARMAP\n");
    // Its other categories are left out (-c): they stay C's.
    writeFile("locales/comma.def",
              "LC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"<U002E>\"\ngrouping 3;3\nEND LC_NUMERIC\n");
    const int made = std::system(
        "localedef -c -i locales/comma.def -f locales/ascii.map locales/mivo_COMMA > locales/made.txt 2>&1");
    setenv("LOCPATH", (std::filesystem::current_path() / "locales").c_str(), 1);
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "mivo_COMMA"), nullptr) << made << ": " << readFile("locales/made.txt");
    const std::string mark = std::localeconv()->decimal_point;
    std::istringstream script("2.5 1,5 x");
    float first = 0.0f;
    float second = 0.0f;
    const bool readFirst = readScriptFloat(script, first);
    const bool readSecond = readScriptFloat(script, second);
    std::setlocale(LC_ALL, previous.c_str());
    ASSERT_EQ(mark, ",");
    EXPECT_TRUE(readFirst);
    EXPECT_FALSE(readSecond);
    EXPECT_EQ(first, 2.5f);
    EXPECT_EQ(second, 0.0f);
    EXPECT_EQ(rest(script), "x");
}
} // namespace
