#include "core/mivoInitializationFile.h"

#include "core/mivoLog.h"
#include "core/mivoShownText.h"
#include "core/mivoStdioFile.h"
#include "core/mivoStream.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <vector>

namespace
{
using Settings = mivoInitializationFile;

enum class ValueKind
{
    number,
    word,
    // "none", or a multisample mode name of two words.
    modeName
};

struct Field
{
    const char* key;
    // The key as written, padded with tabs.
    const char* keyText;
    ValueKind kind;
    int Settings::*number;
    std::string Settings::*text;
};

// In the order the file is written.
const Field s_fields[] = {
    {"width", "width\t\t\t\t\t\t", ValueKind::number, &Settings::width, nullptr},
    {"height", "height\t\t\t\t\t", ValueKind::number, &Settings::height, nullptr},
    {"windowed", "windowed\t\t\t\t\t", ValueKind::number, &Settings::windowed, nullptr},
    {"vsync", "vsync\t\t\t\t\t\t", ValueKind::number, &Settings::vsync, nullptr},
    {"multisampling", "multisampling\t\t\t\t", ValueKind::modeName, nullptr, &Settings::multisampling},
    {"noMusic", "noMusic\t\t\t\t\t", ValueKind::number, &Settings::noMusic, nullptr},
    {"loop", "loop\t\t\t\t\t\t", ValueKind::number, &Settings::loop, nullptr},
    {"displayPanel", "displayPanel\t\t\t\t", ValueKind::number, &Settings::displayPanel, nullptr},
    {"scriptFileName", "scriptFileName\t\t\t", ValueKind::word, nullptr, &Settings::scriptFileName},
    {"debugConsole", "debugConsole\t\t\t\t", ValueKind::number, &Settings::debugConsole, nullptr},
    {"benchmark", "benchmark\t\t\t\t\t", ValueKind::number, &Settings::benchmark, nullptr},
    {"quality", "quality\t\t\t\t\t", ValueKind::number, &Settings::quality, nullptr},
};

const Field* findField(const std::string& key)
{
    for (const Field& field : s_fields)
        if (key == field.key)
            return &field;
    return nullptr;
}

// The file's words, each with the line it starts on (from 1).
struct Word
{
    std::string text;
    int line;
};

std::vector<Word> wordsOf(const std::string& text)
{
    std::vector<Word> words;
    int line = 1;
    size_t at = 0;
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (at < text.size())
    {
        if (blank(text[at]))
        {
            line += text[at] == '\n';
            ++at;
            continue;
        }
        const size_t start = at;
        while (at < text.size() && !blank(text[at]))
            ++at;
        words.push_back({text.substr(start, at - start), line});
    }
    return words;
}

// A whole word in decimal within the range of an int.
bool parseNumber(const std::string& word, int& value)
{
    if (word.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    const long number = std::strtol(word.c_str(), &end, 10);
    if (errno != 0 || end != word.c_str() + word.size() || number < std::numeric_limits<int>::min() ||
        number > std::numeric_limits<int>::max())
        return false;
    value = static_cast<int>(number);
    return true;
}

std::string currentValue(const Field& field, const Settings& settings)
{
    return field.number ? std::to_string(settings.*field.number) : mivoShownWord(settings.*field.text);
}

// Reads the field's value from the words at next, moving next past what it
// used. A value that cannot be read leaves the field as it was, with one
// error naming the line, the key and what was found; a word that is itself
// a key is never taken as a value, so every readable setting after a bad
// one is still read.
void readValue(const std::vector<Word>& words, size_t& next, const Field& field, Settings& settings)
{
    const int line = words[next - 1].line;
    const auto refuse = [&](const std::string& what)
    {
        logError("ParseError: mivo.ini line " + std::to_string(line) + ": " + field.key + " " + what + "; it stays " +
                 currentValue(field, settings));
    };
    const auto valueWord = [&]() -> const std::string*
    {
        if (next >= words.size() || findField(words[next].text) != nullptr)
            return nullptr;
        return &words[next++].text;
    };
    const std::string* first = valueWord();
    if (first == nullptr)
    {
        refuse("has no value");
        return;
    }
    switch (field.kind)
    {
    case ValueKind::number:
    {
        int value = 0;
        if (!parseNumber(*first, value))
        {
            refuse("needs a whole number, not \"" + mivoShownWord(*first) + "\"");
            return;
        }
        settings.*field.number = value;
        return;
    }
    case ValueKind::word:
        settings.*field.text = *first;
        return;
    case ValueKind::modeName:
    {
        if (*first == "none")
        {
            settings.*field.text = *first;
            return;
        }
        const std::string* second = valueWord();
        if (second == nullptr)
        {
            refuse("needs \"none\" or a mode name of two words, not \"" + mivoShownWord(*first) + "\" alone");
            return;
        }
        settings.*field.text = *first + " " + *second;
        return;
    }
    }
}
} // namespace

mivoStatus mivoInitializationFile::unserialize()
{
    std::string text;
    stdioReadWholeFile("mivo.ini", text, {kMaxFileBytes, "settings file", ""});
    const std::vector<Word> words = wordsOf(text);
    size_t next = 0;
    while (next < words.size())
    {
        const std::string& key = words[next++].text;
        const Field* field = findField(key);
        if (!field)
        {
            logError("ParseError: " + mivoShownWord(key));
            continue;
        }
        readValue(words, next, *field, *this);
    }
    return mivoStatus();
}

void mivoInitializationFile::serialize(const std::string& directory) const
{
    mivoOutputStream out((directory + "\\mivo.ini").c_str());
    for (const Field& field : s_fields)
    {
        out << field.keyText;
        if (field.number)
            out << this->*field.number;
        else
            out << this->*field.text;
        out << '\n';
    }
    out.flush();
    out.close();
}
