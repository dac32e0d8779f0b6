/*
 * Keeps a string value and carries it to and from the quoted form of the scene script. Writing
 * leaves out a value equal to the blueprint's default; reading joins words until one ends in a
 * quote. The writer runs that same reader on its own output to find values the format cannot hold.
 */
#include "graph/mivoStringAttribute.h"

#include "core/mivoLog.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoDirtyPropagation.h"
#include "graph/mivoObjectPool.h"
#include "graph/mivoScriptNumbers.h"

#include <cctype>
#include <sstream>

namespace
{
bool endsWithQuote(const std::string& text)
{
    return !text.empty() && text.back() == '"';
}

// The value with every run of white space made one blank, as reading back
// a set line gives it.
std::string collapsedBlanks(const std::string& value)
{
    std::string collapsed;
    for (const char c : value)
    {
        const bool blank = std::isspace(static_cast<unsigned char>(c)) != 0;
        if (!blank)
            collapsed += c;
        else if (collapsed.empty() || collapsed.back() != ' ')
            collapsed += ' ';
    }
    return collapsed;
}
} // namespace

void mivoStringAttribute::setBlueprint(mivoAttributeBlueprint* blueprint)
{
    mivoAttribute::setBlueprint(blueprint);
    mivoStatus status;
    // Starting from the default is what lets writeSetLine leave out an unchanged value.
    blueprint->getDefaultString(status, m_value);
}

void mivoStringAttribute::getString(mivoStatus& status, std::string& value)
{
    evaluate(status, this);
    value = m_value;
    status.set(mivoStatus::kSuccess);
}

void mivoStringAttribute::setString(mivoStatus& status, const std::string& value)
{
    m_value = value;
    status.set(mivoStatus::kSuccess);
}

void mivoStringAttribute::copyValueTo(mivoAttribute* destination)
{
    mivoStatus status;
    std::string value;
    // Going through getString evaluates the source first, so the copy is not taken from a stale
    // m_value.
    getString(status, value);
    destination->setString(status, value);
}

void mivoStringAttribute::writeSetLine(mivoStatus& status, std::ostream& script, std::ostream&)
{
    std::string defaultValue;
    blueprint()->getDefaultString(status, defaultValue);
    if (m_value == defaultValue)
    {
        incrementCounter("defaultString");
        status.set(mivoStatus::kSuccess);
        return;
    }
    incrementCounter("serializedString");
    script << "\tSA " << name() << " \"" << m_value << "\"\n";

    // The format has no escapes: a value with a word that ends in a double
    // quote, or that starts with a blank, reads back cut short.
    std::istringstream written("\"" + m_value + "\"");
    std::string readBack;
    readQuoted(written, readBack);
    // Compared in collapsed form, so a mere run of blanks gives no warning, while say "hi" now
    // does: it reads back as say "hi.
    if (readBack != collapsedBlanks(m_value))
        logWarning("string value of " + name() + " will not read back unchanged: " + m_value);
    status.set(mivoStatus::kSuccess);
}

void mivoStringAttribute::writeAddLine(mivoStatus& status, std::ostream& script)
{
    std::string defaultValue;
    blueprint()->getDefaultString(status, defaultValue);
    script << "\tAA " << name() << " string \"" << defaultValue << "\"";
    writeAddFlags(script);
    script << "\n";
    status.set(mivoStatus::kSuccess);
}

mivoStringAttribute::Quoted mivoStringAttribute::readQuoted(std::istream& script, std::string& value)
{
    std::string text;
    if (!readScriptWord(script, text))
        return Quoted::none;
    // Without an opening quote the value is this one word, and the rest of the line stays in the
    // stream.
    if (text.front() != '"')
    {
        value = text;
        return Quoted::whole;
    }
    std::string word;
    while (!endsWithQuote(text))
    {
        // Staying on the line keeps a missing closing quote from swallowing the commands that
        // follow.
        if (!readScriptWordOnLine(script, word))
        {
            value = text.substr(1);
            return Quoted::cutAtLineEnd;
        }
        // One blank replaces whatever separated the words, so tabs and runs of blanks are not
        // kept.
        text += " " + word;
    }
    // An opening quote standing alone also counts as the closing one and gives an empty string.
    value = text.size() < 2 ? std::string() : text.substr(1, text.size() - 2);
    return Quoted::whole;
}

void mivoStringAttribute::unSerialize(mivoStatus& status, std::istream& script, mivoBinaryCursor&)
{
    std::string value;
    const Quoted read = readQuoted(script, value);
    // At the end of the text the old value stays and nothing is marked dirty.
    if (read == Quoted::none)
    {
        status.set(mivoStatus::kFailure);
        return;
    }
    setString(status, value);
    propagateDirty(this, kMivoPlainPropagation);
    propagateDirty(this, kMivoStructuralPropagation);
    if (read == Quoted::cutAtLineEnd)
        logError("parseError setAttr " + name() + ": no closing double quote, the value ends at its line's end");
    // A cut value has been stored and propagated by now, yet the caller still gets a failure.
    status.set(read == Quoted::whole ? mivoStatus::kSuccess : mivoStatus::kFailure);
}

void mivoStringAttribute::returnToPool()
{
    mivoObjectPool<mivoStringAttribute>::release(this);
}
