#include "render/mivoTextDescriptionDocument.h"

#include "core/mivoLog.h"
#include "core/mivoShownText.h"
#include "core/mivoTextSource.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <tinyxml.h>
#include <type_traits>

// Where the reader names its faults: the text's name, and its lines from
// TinyXML's rows.
class mivoTextDescriptionPlaces
{
public:
    mivoTextDescriptionPlaces(std::string_view text, std::string name) : m_text(text), m_name(std::move(name)) {}

    // The place of a node, or of a line of it: a text node starts with the
    // blanks before its text.
    std::string at(const TiXmlBase& node, int32_t linesInto = 0) const
    {
        return mivoTextPlace(m_name, lineOf(node.Row()) + linesInto);
    }

    // The line of a TinyXML row (from 1).
    int32_t lineOf(int row) const
    {
        if (m_lineOfRow.empty())
            countRows();
        const size_t index = std::clamp(row > 0 ? size_t(row) : 1, size_t(1), m_lineOfRow.size()) - 1;
        return m_lineOfRow[index];
    }

private:
    // TinyXML ends a row at LF, CR, CR LF and also LF CR, which ends two
    // lines of the text: each row is mapped to the line its content is on.
    void countRows() const
    {
        mivoTextLines lines(m_text);
        m_lineOfRow.push_back(1);
        for (size_t at = 0; at < m_text.size(); ++at)
        {
            const char c = m_text[at];
            if (c != '\n' && c != '\r')
                continue;
            if (at + 1 < m_text.size() && m_text[at + 1] == (c == '\n' ? '\r' : '\n'))
                ++at;
            m_lineOfRow.push_back(lines.lineOf(at + 1));
        }
    }

    std::string_view m_text;
    std::string m_name;
    mutable std::vector<int32_t> m_lineOfRow;
};

namespace
{
constexpr const char* kMessagePrefix = "mivoTextDescriptionDocument::mivoTextDescriptionDocument(): ";

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && mivoIsTextSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && mivoIsTextSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string shownElement(const TiXmlElement& element)
{
    return "<" + mivoShownWord(element.Value()) + ">";
}

const TiXmlAttribute* attributeOf(const TiXmlElement& element, const char* name)
{
    for (const TiXmlAttribute* attribute = element.FirstAttribute(); attribute; attribute = attribute->Next())
        if (std::strcmp(attribute->Name(), name) == 0)
            return attribute;
    return nullptr;
}

// Numbers are whole words, as in every text the engine reads; blanks around
// the value are no part of it. A value that is no such number is named and
// leaves the default.
template <typename Number>
void readNumber(const TiXmlElement& element, const char* name, Number& value, const mivoTextDescriptionPlaces& places)
{
    const TiXmlAttribute* attribute = attributeOf(element, name);
    if (!attribute)
        return;
    const std::string_view word = trimmed(attribute->Value());
    constexpr bool integer = std::is_same_v<Number, int32_t>;
    bool read = false;
    if constexpr (integer)
        read = mivoParseTextInt(word, value);
    else
        read = mivoParseTextFloat(word, value);
    if (!read)
        logError("attribute \"" + std::string(name) + "\" of " + shownElement(element) + " is not read: \"" +
                 mivoShownWord(word) + "\" " + mivoNumberFault(word, integer) + places.at(*attribute));
}

void readText(const TiXmlElement& element, const char* name, std::string& value)
{
    if (const char* read = element.Attribute(name))
        value = read;
}

bool isTrue(const TiXmlElement& element, const char* name)
{
    const char* value = element.Attribute(name);
    return value && std::strcmp(value, "true") == 0;
}

// Index of text in words, or -1.
int wordIndex(const char* text, std::initializer_list<const char*> words)
{
    if (!text)
        return -1;
    int index = 0;
    for (const char* word : words)
    {
        if (std::strcmp(text, word) == 0)
            return index;
        ++index;
    }
    return -1;
}

// The value of an attribute the reader maps to words, for a message about a
// value it does not know; nothing when the attribute is absent.
std::string shownValue(const TiXmlElement& element, const char* name)
{
    const char* value = element.Attribute(name);
    return value ? std::string(" (") + name + " \"" + mivoShownWord(value) + "\")" : std::string();
}

// Names the attributes of an element that are none of those the reader uses.
void nameUnreadAttributes(const TiXmlElement& element, std::initializer_list<const char*> used,
                          const mivoTextDescriptionPlaces& places)
{
    for (const TiXmlAttribute* attribute = element.FirstAttribute(); attribute; attribute = attribute->Next())
        if (wordIndex(attribute->Name(), used) < 0)
            logWarning("attribute \"" + mivoShownWord(attribute->Name()) + "\" of " + shownElement(element) +
                       " is not read" + places.at(*attribute));
}

// Names a child that the reader of its parent does not use: an element, with
// all it holds, or text that is not blank. Comments and declarations hold
// nothing to draw.
void nameUnreadChild(const TiXmlNode& child, const TiXmlElement& parent, const mivoTextDescriptionPlaces& places)
{
    if (const TiXmlElement* element = child.ToElement())
        logWarning("element " + shownElement(*element) + " of " + shownElement(parent) + " is not read" +
                   places.at(child));
    else if (const TiXmlText* text = child.ToText())
    {
        const std::string_view value = text->Value();
        const std::string_view shown = trimmed(value);
        if (!shown.empty())
            logWarning("text \"" + mivoShownWord(shown) + "\" of " + shownElement(parent) + " is not read" +
                       places.at(child, mivoTextLines(value).lineOf(size_t(shown.data() - value.data())) - 1));
    }
}

// A paragraph's text: the text of all it holds, in order, whatever markup
// holds it. The markup itself is named, as it changes nothing drawn.
std::string paragraphText(const TiXmlElement& paragraph, const mivoTextDescriptionPlaces& places)
{
    std::string text;
    const TiXmlNode* node = paragraph.FirstChild();
    while (node)
    {
        if (const TiXmlText* part = node->ToText())
            text += part->Value();
        else if (const TiXmlElement* markup = node->ToElement())
        {
            logWarning("markup " + shownElement(*markup) + " of a paragraph is not read, only its text" +
                       places.at(*markup));
            if (markup->FirstChild())
            {
                node = markup->FirstChild();
                continue;
            }
        }
        while (node != &paragraph && !node->NextSibling())
            node = node->Parent();
        node = node == &paragraph ? nullptr : node->NextSibling();
    }
    return text;
}
} // namespace

void mivoTextFont::measure(const std::string&, int32_t&, int32_t&) const {}

mivoStatus mivoTextFont::print(const std::string&) const
{
    return mivoStatus();
}

mivoTextParagraph::mivoTextParagraph() = default;

void mivoTextDescriptionDocument::clear()
{
    m_fonts.clear();
    m_pages.clear();
    m_width = 2048;
    m_height = 2048;
    m_valid = false;
}

mivoStatus mivoTextDescriptionDocument::parse(const std::string& whole, const std::string& source)
{
    clear();
    const std::string refusal = "mivoTextDescriptionDocument::parse(): " + (source.empty() ? "" : source + ": ");
    // A byte-order mark is no part of the XML: without it a text that is not
    // UTF-8 after all is still read a byte a character.
    const std::string_view text = std::string_view(whole).substr(mivoTextStart(whole));
    // The reader stops at a zero byte: the text after it would be lost unseen.
    if (const size_t zero = text.find('\0'); zero != std::string_view::npos)
    {
        logError(refusal + "the text holds a zero byte at line " + std::to_string(mivoTextLines(text).lineOf(zero)));
        return mivoStatus(mivoStatus::kFailure);
    }
    // In UTF-8 the XML reader steps over a character by its lead byte alone,
    // so a sequence cut short would carry it past the end of the text. Any
    // other text (Latin-1, Windows-1252) is read a byte a character, as the
    // glyph table is keyed.
    const TiXmlEncoding encoding = mivoIsUtf8(text) ? TIXML_ENCODING_UTF8 : TIXML_ENCODING_LEGACY;
    TiXmlBase::SetCondenseWhiteSpace(false);
    TiXmlDocument tree;
    tree.Parse(text.data(), nullptr, encoding);
    const mivoTextDescriptionPlaces places(text, source.empty() ? "text description" : source);
    if (tree.Error())
    {
        const std::string line =
            tree.ErrorRow() > 0 ? "line " + std::to_string(places.lineOf(tree.ErrorRow())) + ": " : "";
        logError(refusal + line + tree.ErrorDesc());
        return mivoStatus(mivoStatus::kFailure);
    }

    const TiXmlElement* root = tree.FirstChildElement();
    if (root && std::strcmp(root->Value(), "Document") == 0)
    {
        nameUnreadAttributes(*root, {"width", "height"}, places);
        readNumber(*root, "width", m_width, places);
        readNumber(*root, "height", m_height, places);
        for (const TiXmlNode* child = root->FirstChild(); child; child = child->NextSibling())
        {
            const TiXmlElement* element = child->ToElement();
            if (element && std::strcmp(element->Value(), "Font") == 0)
                readFont(*element, places);
            else if (element && std::strcmp(element->Value(), "Page") == 0)
                readPage(*element, places);
            else
                nameUnreadChild(*child, *root, places);
        }
    }
    else if (root)
        logWarning("the root " + shownElement(*root) + " is not a <Document>: nothing of it is read" +
                   places.at(*root));
    for (const TiXmlElement* other = root ? root->NextSiblingElement() : nullptr; other;
         other = other->NextSiblingElement())
        logWarning("element " + shownElement(*other) + " after the root is not read" + places.at(*other));
    m_valid = true;
    return mivoStatus();
}

void mivoTextDescriptionDocument::readFont(const TiXmlElement& element, const mivoTextDescriptionPlaces& places)
{
    nameUnreadAttributes(element, {"name", "family", "height", "weight", "underlined", "strikeout", "italic"}, places);
    mivoTextFont font;
    readText(element, "name", font.m_name);
    readText(element, "family", font.m_family);
    readNumber(element, "height", font.m_height, places);
    const int weight = wordIndex(element.Attribute("weight"), {"thin", "normal", "bold", "heavy"});
    if (weight < 0)
        logWarning(std::string(kMessagePrefix) + "no font weight attribute defined for font " +
                   mivoShownWord(font.m_name) + shownValue(element, "weight") + places.at(element));
    else
        font.m_weight = weight;
    font.m_underline = isTrue(element, "underlined");
    font.m_strikeout = isTrue(element, "strikeout");
    font.m_italic = isTrue(element, "italic");
    for (const TiXmlNode* child = element.FirstChild(); child; child = child->NextSibling())
        nameUnreadChild(*child, element, places);
    m_fonts.push_back(font);
}

void mivoTextDescriptionDocument::readPage(const TiXmlElement& element, const mivoTextDescriptionPlaces& places)
{
    nameUnreadAttributes(element, {"number"}, places);
    mivoTextPage page;
    if (attributeOf(element, "number"))
        readNumber(element, "number", page.number, places);
    else
        logError(std::string(kMessagePrefix) + "page was not numbered." + places.at(element));

    for (const TiXmlNode* child = element.FirstChild(); child; child = child->NextSibling())
    {
        const TiXmlElement* region = child->ToElement();
        if (region && std::strcmp(region->Value(), "TextRegion") == 0)
            page.regions.push_back(readRegion(*region, places));
        else
            nameUnreadChild(*child, element, places);
    }
    m_pages.push_back(page);
}

mivoTextRegion mivoTextDescriptionDocument::readRegion(const TiXmlElement& element,
                                                       const mivoTextDescriptionPlaces& places)
{
    nameUnreadAttributes(element, {"posX", "posY", "height", "width", "r", "g", "b"}, places);
    mivoTextRegion region;
    readNumber(element, "posX", region.posX, places);
    readNumber(element, "posY", region.posY, places);
    readNumber(element, "height", region.height, places);
    readNumber(element, "width", region.width, places);
    readNumber(element, "r", region.r, places);
    readNumber(element, "g", region.g, places);
    readNumber(element, "b", region.b, places);

    // The first child element is a paragraph whatever its name; "p" elements follow it.
    const TiXmlElement* first = element.FirstChildElement();
    for (const TiXmlNode* child = element.FirstChild(); child; child = child->NextSibling())
    {
        const TiXmlElement* p = child->ToElement();
        if (!p || (p != first && std::strcmp(p->Value(), "p") != 0))
        {
            nameUnreadChild(*child, element, places);
            continue;
        }
        nameUnreadAttributes(*p, {"font", "alignment", "rowAlignment"}, places);
        mivoTextParagraph paragraph;
        readText(*p, "font", paragraph.fontName);
        // Alignment texts in the order of their codes.
        const int alignment = wordIndex(p->Attribute("alignment"), {"center", "left", "right", "justify"});
        if (alignment < 0)
            logWarning(std::string(kMessagePrefix) + "no alignment defined. Using default." +
                       shownValue(*p, "alignment") + places.at(*p));
        else
            paragraph.alignment = alignment;
        readNumber(*p, "rowAlignment", paragraph.rowAlignment, places);
        paragraph.text = paragraphText(*p, places);
        region.paragraphs.push_back(paragraph);
    }
    return region;
}
