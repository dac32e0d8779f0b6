#include "graph/mivoScriptNumbers.h"

#include "tests/support/mivoGraphFixture.h"

#include <clocale>
#include <cmath>
#include <limits>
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
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* text;
        bool read;
        float value; // when read
        const char* rest;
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
        {"1e x", true, 1.0f, "e x"},
        {"1e-40", true, 1e-40f, ""}, // below the normal range: still read
        {"3.4028236e38", true, kInf, ""},
        {"-1e400", true, -kInf, ""},
        {"123456789e-60", true, 0.0f, ""},
        {"-0.000001e-999", true, -0.0f, ""},
        {"inf", true, kInf, ""},
        {"-inf", true, -kInf, ""},
        // A comma is no decimal mark, and hexadecimal is not a form of the
        // scripts: their number ends before it.
        {"1,5", true, 1.0f, ",5"},
        {"0x1A", true, 0.0f, "x1A"},
        {"0x1p3", true, 0.0f, "x1p3"},
        {"+-2", false, 0.0f, "+-2"},
        {"-", false, 0.0f, "-"},
        {"abc", false, 0.0f, "abc"},
        {",5", false, 0.0f, ",5"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        std::istringstream script(c.text);
        float value = 42.0f;
        EXPECT_EQ(readScriptFloat(script, value), c.read);
        if (c.read)
        {
            EXPECT_EQ(value, c.value);
            EXPECT_EQ(std::signbit(value), std::signbit(c.value));
        }
        else
            EXPECT_EQ(value, 42.0f);
        EXPECT_EQ(rest(script), c.rest);
    }

    std::istringstream notANumber("-nan nan");
    float value = 0.0f;
    EXPECT_TRUE(readScriptFloat(notANumber, value));
    EXPECT_TRUE(std::isnan(value));
    EXPECT_TRUE(readScriptFloat(notANumber, value));
    EXPECT_TRUE(std::isnan(value));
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
    const Case cases[] = {
        {"42", true, 42, ""},     {"-2147483648", true, -2147483647 - 1, ""},
        {"+7;", true, 7, ";"},    {"1.5", true, 1, ".5"},
        {"0x10", true, 0, "x10"}, {"2147483648", false, 0, "2147483648"},
        {"+-1", false, 0, "+-1"}, {"x1", false, 0, "x1"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        std::istringstream script(c.text);
        int32_t value = 99;
        EXPECT_EQ(readScriptInt(script, value), c.read);
        EXPECT_EQ(value, c.read ? c.value : 99);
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
// the environment) reads scene numbers as any other.
TEST_F(ScriptNumbersTest, NumbersReadTheSameUnderACommaLocale)
{
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    const char* comma = nullptr;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE", "fr_FR"})
    {
        if (std::setlocale(LC_ALL, name) != nullptr)
        {
            comma = name;
            break;
        }
    }
    if (comma == nullptr || std::localeconv()->decimal_point[0] != ',')
    {
        std::setlocale(LC_ALL, previous.c_str());
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    }
    std::istringstream script("2.5 1,5");
    float first = 0.0f;
    float second = 0.0f;
    const bool read = readScriptFloat(script, first) && readScriptFloat(script, second);
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_TRUE(read) << comma;
    EXPECT_EQ(first, 2.5f);
    EXPECT_EQ(second, 1.0f);
    EXPECT_EQ(rest(script), ",5");
}
} // namespace
