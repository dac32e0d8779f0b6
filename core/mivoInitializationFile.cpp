#include "core/mivoInitializationFile.h"

#include "core/mivoLog.h"
#include "core/mivoStdioFile.h"
#include "core/mivoStream.h"

#include <sstream>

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

// Reads the field's value; false when the text has no such value, which ends
// the reading with the field unchanged.
bool readValue(std::istream& in, const Field& field, Settings& settings)
{
    switch (field.kind)
    {
    case ValueKind::number:
    {
        int value = 0;
        if (!(in >> value))
            return false;
        settings.*field.number = value;
        return true;
    }
    case ValueKind::word:
    {
        std::string word;
        if (!(in >> word))
            return false;
        settings.*field.text = word;
        return true;
    }
    case ValueKind::modeName:
    {
        std::string first;
        if (!(in >> first))
            return false;
        if (first == "none")
        {
            settings.*field.text = first;
            return true;
        }
        std::string second;
        if (!(in >> second))
            return false;
        settings.*field.text = first + " " + second;
        return true;
    }
    }
    return false;
}
} // namespace

mivoStatus mivoInitializationFile::unserialize()
{
    std::string text;
    stdioReadWholeFile("mivo.ini", text);
    std::istringstream in(text);
    std::string key;
    while (in >> key)
    {
        const Field* field = findField(key);
        if (!field)
        {
            logError("ParseError: " + key);
            continue;
        }
        if (!readValue(in, *field, *this))
            break;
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
