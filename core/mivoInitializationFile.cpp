#include "core/mivoInitializationFile.h"

#include "core/mivoLog.h"
#include "core/mivoShownText.h"
#include "core/mivoStdioFile.h"
#include "core/mivoStream.h"
#include "core/mivoTextSource.h"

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

const Field* findField(std::string_view key)
{
    for (const Field& field : s_fields)
        if (key == field.key)
            return &field;
    return nullptr;
}

// How messages name the file.
constexpr const char* kSourceName = "settings file mivo.ini";

std::string valueText(const Field& field, const Settings& settings)
{
    return field.number ? std::to_string(settings.*field.number) : settings.*field.text;
}

// The next word as a value: never a key, so that every readable setting
// after a bad one is still read.
bool nextValue(mivoTextSource& source, mivoTextWord& word)
{
    return source.peek(word) && findField(word.text) == nullptr && source.next(word);
}

// A word that is no key, with the words after it on its line up to the next
// key (the values it was written with), in one message.
void skipUnknownKey(mivoTextSource& source, const mivoTextWord& key)
{
    std::string values;
    int32_t count = 0;
    mivoTextWord word;
    while (!source.lineEnds() && nextValue(source, word))
        values += (count++ == 0 ? "" : " ") + std::string(word.text);
    const std::string what = count == 0   ? " (no key) was skipped"
                             : count == 1 ? " (no key) and its value \"" + mivoShownWord(values) + "\" were skipped"
                                          : " (no key) and its values \"" + mivoShownWord(values) + "\" were skipped";
    logError("ParseError: " + mivoShownWord(key.text) + what + source.at(key));
}

// Reads the field's value from the words after its key; false when it cannot
// be read, which leaves the field as it was, with one error naming the key,
// what was found and the key's place.
bool readValue(mivoTextSource& source, const mivoTextWord& key, const Field& field, Settings& settings)
{
    const auto refuse = [&](const std::string& what)
    {
        logError("ParseError: " + std::string(field.key) + " " + what + " (it stays " +
                 mivoShownWord(valueText(field, settings)) + ")" + source.at(key));
        return false;
    };
    mivoTextWord first;
    if (!nextValue(source, first))
        return refuse("has no value");
    switch (field.kind)
    {
    case ValueKind::number:
    {
        int32_t value = 0;
        if (!mivoParseTextInt(first.text, value))
            return refuse("needs a whole number: \"" + mivoShownWord(first.text) + "\" " +
                          mivoNumberFault(first.text, true));
        settings.*field.number = value;
        return true;
    }
    case ValueKind::word:
        settings.*field.text = first.text;
        return true;
    case ValueKind::modeName:
    {
        mivoTextWord second;
        if (first.text == "none")
            settings.*field.text = first.text;
        else if (nextValue(source, second))
            settings.*field.text = std::string(first.text) + " " + std::string(second.text);
        else
            return refuse("needs \"none\" or a mode name of two words, not \"" + mivoShownWord(first.text) +
                          "\" alone");
        return true;
    }
    }
    return false;
}
} // namespace

mivoStatus mivoInitializationFile::unserialize()
{
    std::string text;
    stdioReadWholeFile("mivo.ini", text, {kMaxFileBytes, "settings file", ""});
    mivoTextSource source(std::move(text), kSourceName);
    mivoTextWord word;
    while (source.next(word))
    {
        if (const Field* field = findField(word.text))
        {
            if (readValue(source, word, *field, *this))
                m_places[field->key] = {valueText(*field, *this), word.line};
        }
        else
            skipUnknownKey(source, word);
    }
    return mivoStatus();
}

std::string mivoInitializationFile::sourceOf(std::string_view key) const
{
    return std::string(key) + placeOf(key);
}

std::string mivoInitializationFile::placeOf(std::string_view key) const
{
    const Field* field = findField(key);
    const auto place = m_places.find(key);
    if (field != nullptr && place != m_places.end() && place->second.value == valueText(*field, *this))
        return mivoTextPlace(kSourceName, place->second.line);
    return std::string();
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
