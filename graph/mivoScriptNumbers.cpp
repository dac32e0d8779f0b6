#include "graph/mivoScriptNumbers.h"

#include "core/mivoLog.h"
#include "core/mivoShownText.h"
#include "core/mivoTextSource.h"

#include <istream>

bool isScriptSpace(int c)
{
    return mivoIsTextSpace(c);
}

namespace
{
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

// Where the number of a word ends: before a glued ";", else at its end.
const char* numberEnd(const std::string& word)
{
    const bool glued = word.size() > 1 && word.back() == ';';
    return word.data() + word.size() - (glued ? 1 : 0);
}

std::string_view numberOf(const std::string& word)
{
    return std::string_view(word.data(), static_cast<size_t>(numberEnd(word) - word.data()));
}

// A word that starts as a number, or that the float form reads ("nan",
// "inf"), is this value written wrongly and is used up, all but a glued ";"
// that ends its command; any other goes back to the stream, since in place
// of a missing value the word may be the next command.
bool isValueWord(const std::string& word)
{
    return mivoStartsAsNumber(word) || mivoIsFloatWord(numberOf(word));
}

void reportBadNumber(std::istream& script, const std::string& word, const std::string& detail)
{
    logError("parseError bad number: " + mivoShownWord(word) + detail);
    if (!isValueWord(word))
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
    const std::string_view number = numberOf(word);
    int32_t parsed = 0;
    if (!mivoParseTextInt(number, parsed))
    {
        reportBadNumber(script, word, mivoIsFloatWord(number) ? " (no whole 32-bit integer)" : "");
        return false;
    }
    putBack(script, word, number.size());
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
    const std::string_view number = numberOf(word);
    float parsed = 0.0f;
    if (!mivoParseTextFloat(number, parsed))
    {
        const std::string why = mivoIsFloatWord(number) ? " (" + mivoNumberFault(number, false) + ")" : "";
        reportBadNumber(script, word, why);
        return isValueWord(word) ? FloatRead::badWordUsed : FloatRead::badWordLeft;
    }
    putBack(script, word, number.size());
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
