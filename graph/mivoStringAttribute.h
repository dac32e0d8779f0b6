#pragma once

#include "graph/mivoAttribute.h"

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

    // Reads a quoted value as set lines carry it: words joined by single
    // blanks up to the one that ends with a double quote, without the quotes.
    // False when the text has no word left.
    static bool readQuoted(std::istream& script, std::string& value);

private:
    void returnToPool() override;

    std::string m_value;
};
