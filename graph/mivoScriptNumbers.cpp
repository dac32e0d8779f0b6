#include "graph/mivoScriptNumbers.h"

#include "core/mivoLog.h"

#include <cerrno>
#include <cstdlib>
#include <istream>
#include <limits>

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

// The word goes back to the stream: when a value is missing, the word in
// its place is the next command.
void reportBadNumber(std::istream& script, const std::string& word)
{
    logError("parseError bad number: " + word);
    putBack(script, word, 0);
}
} // namespace

bool readScriptWord(std::istream& script, std::string& word)
{
    return static_cast<bool>(script >> word);
}

bool readScriptInt(std::istream& script, int32_t& value)
{
    std::string word;
    if (!readScriptWord(script, word))
        return false;
    const char* begin = word.c_str();
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(begin, &end, 10);
    if (end == begin || errno == ERANGE || parsed < std::numeric_limits<int32_t>::min() ||
        parsed > std::numeric_limits<int32_t>::max())
    {
        reportBadNumber(script, word);
        return false;
    }
    putBack(script, word, static_cast<size_t>(end - begin));
    value = static_cast<int32_t>(parsed);
    return true;
}

bool readScriptFloat(std::istream& script, float& value)
{
    std::string word;
    if (!readScriptWord(script, word))
        return false;
    const char* begin = word.c_str();
    char* end = nullptr;
    const float parsed = std::strtof(begin, &end);
    if (end == begin)
    {
        reportBadNumber(script, word);
        return false;
    }
    putBack(script, word, static_cast<size_t>(end - begin));
    value = parsed;
    return true;
}
