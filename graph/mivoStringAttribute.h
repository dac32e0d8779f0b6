#pragma once

#include "graph/mivoAttribute.h"

#include <cstdint>
#include <string>

// A text value. Storing a string runs no set callbacks.
class mivoStringAttribute : public mivoAttribute
{
public:
    void setBlueprint(mivoAttributeBlueprint* blueprint) override;
    int kind() const override { return kMivoStringAttribute; }
    void getString(mivoStatus& status, std::string& value) override;
    void setString(mivoStatus& status, const std::string& value) override;
    void copyValueTo(mivoAttribute* destination) override;
    void writeSetLine(mivoStatus& status, std::ostream& script, std::ostream& binary) override;
    void writeAddLine(mivoStatus& status, std::ostream& script) override;
    void unSerialize(mivoStatus& status, std::istream& script, mivoBinaryCursor& cursor) override;

    const std::string& value() const { return m_value; }

    // How readQuoted ended.
    enum class Quoted : uint8_t
    {
        whole,        // closed by its quote, or a single word without quotes
        cutAtLineEnd, // no closing quote: the value is what its line held
        none,         // the text has no word left; value unchanged
    };
    // Reads a value as set and add lines carry it: a word that starts with a
    // double quote and the words after it on its line, joined by single
    // blanks, up to the one that ends with a double quote, without the
    // quotes. A word that does not start with a quote is the value as it
    // stands. A quote left open ends at its line's end, so that the lines
    // after it are still read as commands.
    static Quoted readQuoted(std::istream& script, std::string& value);

private:
    void returnToPool() override;

    std::string m_value;
};
