#include "graph/mivoScriptNumbers.h"

#include "core/mivoLog.h"
#include "core/mivoShownText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <istream>
#include <limits>

bool isScriptSpace(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

namespace
{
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

// Whether a word starts as a number: an optional sign, then a digit or a
// point and a digit.
bool startsAsNumber(const std::string& word)
{
    size_t at = !word.empty() && (word[0] == '-' || word[0] == '+') ? 1 : 0;
    if (at < word.size() && word[at] == '.')
        ++at;
    return at < word.size() && isDigit(word[at]);
}

// A word that starts as a number is this value written wrongly and is used
// up, all but a glued ";" that ends its command; any other goes back to the
// stream, since in place of a missing value the word may be the next command.
void reportBadNumber(std::istream& script, const std::string& word, const char* detail = "")
{
    logError("parseError bad number: " + mivoShownWord(word) + detail);
    if (!startsAsNumber(word))
        putBack(script, word, 0);
    else if (word.size() > 1 && word.back() == ';')
        putBack(script, word, word.size() - 1);
}

// How reading a float ended.
enum class FloatRead : uint8_t
{
    read,
    badWordUsed,
    badWordLeft,
    textEnded,
};

// Where the number of a word ends: before a glued ";", else at its end.
const char* numberEnd(const std::string& word)
{
    const bool glued = word.size() > 1 && word.back() == ';';
    return word.data() + word.size() - (glued ? 1 : 0);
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

bool parseScriptInt(const std::string& word, int32_t& value)
{
    const char* begin = numberStart(word);
    const char* end = word.data() + word.size();
    int32_t whole = 0;
    const auto [stop, error] = std::from_chars(begin, end, whole);
    if (error == std::errc() && stop == end)
    {
        value = whole;
        return true;
    }
    // The float form, when its value is a whole integer.
    double number = 0.0;
    const auto [floatStop, floatError] = std::from_chars(begin, end, number, std::chars_format::general);
    if (floatError != std::errc() || floatStop != end || !std::isfinite(number) || number != std::trunc(number) ||
        number < double(std::numeric_limits<int32_t>::min()) || number > double(std::numeric_limits<int32_t>::max()))
        return false;
    value = static_cast<int32_t>(number);
    return true;
}

bool readScriptInt(std::istream& script, int32_t& value)
{
    std::string word;
    if (!readScriptWord(script, word))
        return false;
    const char* end = numberEnd(word);
    const std::string number = word.substr(0, static_cast<size_t>(end - word.data()));
    int32_t parsed = 0;
    if (!parseScriptInt(number, parsed))
    {
        float asFloat = 0.0f;
        const char* begin = numberStart(number);
        const auto [stop, error] =
            std::from_chars(begin, number.data() + number.size(), asFloat, std::chars_format::general);
        const bool isFloat = error != std::errc::invalid_argument && stop == number.data() + number.size();
        reportBadNumber(script, word, isFloat ? " (no whole 32-bit integer)" : "");
        return false;
    }
    putBack(script, word, static_cast<size_t>(end - word.data()));
    value = parsed;
    return true;
}

namespace
{
FloatRead readFloat(std::istream& script, float& value)
{
    std::string word;
    if (!readScriptWord(script, word))
        return FloatRead::textEnded;
    const char* begin = numberStart(word);
    const char* end = numberEnd(word);
    float parsed = 0.0f;
    const auto [stop, error] = std::from_chars(begin, end, parsed, std::chars_format::general);
    if (stop != end || (error != std::errc() && error != std::errc::result_out_of_range))
    {
        reportBadNumber(script, word);
        return startsAsNumber(word) ? FloatRead::badWordUsed : FloatRead::badWordLeft;
    }
    if (error == std::errc::result_out_of_range)
        parsed = std::copysign(beyondLargest(begin, end) ? std::numeric_limits<float>::infinity() : 0.0f,
                               *begin == '-' ? -1.0f : 1.0f);
    putBack(script, word, static_cast<size_t>(end - word.data()));
    value = parsed;
    return FloatRead::read;
}
} // namespace

bool readScriptFloat(std::istream& script, float& value)
{
    return readFloat(script, value) == FloatRead::read;
}

bool readScriptFloats(std::istream& script, float* values, size_t count)
{
    bool all = true;
    for (size_t i = 0; i < count; ++i)
    {
        const FloatRead read = readFloat(script, values[i]);
        if (read == FloatRead::badWordLeft || read == FloatRead::textEnded)
            return false;
        all = all && read == FloatRead::read;
    }
    return all;
}
