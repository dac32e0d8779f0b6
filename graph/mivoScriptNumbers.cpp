#include "graph/mivoScriptNumbers.h"

#include "core/mivoLog.h"
#include "core/mivoShownText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <istream>
#include <limits>

namespace
{
// The white space that separates words, whatever the locale.
bool isScriptSpace(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Puts the unread rest of a word back in front of the stream.
void putBack(std::istream& script, const std::string& word, size_t used)
{
    for (size_t i = word.size(); i > used; --i)
    {
        if (!script.putback(word[i - 1]))
        {
            script.clear();
            return;
        }
    }
}

// The word goes back to the stream: when a value is missing, the word in
// its place is the next command.
void reportBadNumber(std::istream& script, const std::string& word)
{
    logError("parseError bad number: " + mivoShownWord(word));
    putBack(script, word, 0);
}

// Where the number of the word starts: after a "+" that a digit or a point
// follows (numbers may carry a plus sign, which std::from_chars does not read).
const char* numberStart(const std::string& word)
{
    const bool plus = word.size() > 1 && word[0] == '+' && (isDigit(word[1]) || word[1] == '.');
    return word.data() + (plus ? 1 : 0);
}

// A decimal number that std::from_chars found beyond the float range: true
// when it is too large (infinite), false when too small (zero), from the
// power of ten of its first significant digit.
bool beyondLargest(const char* at, const char* end)
{
    at += *at == '-' ? 1 : 0;
    long power = 0;
    bool significant = false;
    for (; at < end && isDigit(*at); ++at)
    {
        if (significant)
            ++power;
        else
            significant = *at != '0';
    }
    if (at < end && *at == '.')
        for (++at; at < end && isDigit(*at) && !significant; ++at)
        {
            --power;
            significant = *at != '0';
        }
    while (at < end && isDigit(*at))
        ++at;
    if (at < end && (*at == 'e' || *at == 'E'))
    {
        ++at;
        const bool negative = at < end && *at == '-';
        at += at < end && (*at == '-' || *at == '+') ? 1 : 0;
        long exponent = 0;
        for (; at < end && isDigit(*at); ++at)
            exponent = std::min(exponent * 10 + (*at - '0'), 1000000L);
        power += negative ? -exponent : exponent;
    }
    return power >= 0;
}
} // namespace

bool readScriptWord(std::istream& script, std::string& word)
{
    word.clear();
    if (!script.good())
    {
        script.setstate(std::ios::failbit);
        return false;
    }
    std::streambuf* buffer = script.rdbuf();
    constexpr int kEnd = std::char_traits<char>::eof();
    int c = buffer->sgetc();
    while (c != kEnd && isScriptSpace(c))
        c = buffer->snextc();
    while (c != kEnd && !isScriptSpace(c))
    {
        word.push_back(static_cast<char>(c));
        c = buffer->snextc();
    }
    if (c == kEnd)
        script.setstate(std::ios::eofbit);
    if (word.empty())
    {
        script.setstate(std::ios::failbit);
        return false;
    }
    return true;
}

bool readScriptWordOnLine(std::istream& script, std::string& word)
{
    word.clear();
    if (!script.good())
        return false;
    std::streambuf* buffer = script.rdbuf();
    constexpr int kEnd = std::char_traits<char>::eof();
    int c = buffer->sgetc();
    while (c != kEnd && c != '\n' && c != '\r' && isScriptSpace(c))
        c = buffer->snextc();
    if (c == kEnd)
    {
        script.setstate(std::ios::eofbit);
        return false;
    }
    return c != '\n' && c != '\r' && readScriptWord(script, word);
}

bool readScriptInt(std::istream& script, int32_t& value)
{
    std::string word;
    if (!readScriptWord(script, word))
        return false;
    int32_t parsed = 0;
    const auto [end, error] = std::from_chars(numberStart(word), word.data() + word.size(), parsed);
    if (error != std::errc())
    {
        reportBadNumber(script, word);
        return false;
    }
    putBack(script, word, static_cast<size_t>(end - word.data()));
    value = parsed;
    return true;
}

bool readScriptFloat(std::istream& script, float& value)
{
    std::string word;
    if (!readScriptWord(script, word))
        return false;
    const char* begin = numberStart(word);
    float parsed = 0.0f;
    const auto [end, error] = std::from_chars(begin, word.data() + word.size(), parsed, std::chars_format::general);
    if (error == std::errc::result_out_of_range)
        parsed = std::copysign(beyondLargest(begin, end) ? std::numeric_limits<float>::infinity() : 0.0f,
                               *begin == '-' ? -1.0f : 1.0f);
    else if (error != std::errc())
    {
        reportBadNumber(script, word);
        return false;
    }
    putBack(script, word, static_cast<size_t>(end - word.data()));
    value = parsed;
    return true;
}
