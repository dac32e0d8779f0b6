#include "render/mivoTextDescriptionDocument.h"

#include "core/mivoLog.h"

#include <cstring>
#include <tinyxml.h>

namespace
{
void readInt(const TiXmlElement& element, const char* name, int32_t& value)
{
    int read = 0;
    if (element.QueryIntAttribute(name, &read) == TIXML_SUCCESS)
        value = read;
}

void readFloat(const TiXmlElement& element, const char* name, float& value)
{
    double read = 0.0;
    if (element.QueryDoubleAttribute(name, &read) == TIXML_SUCCESS)
        value = static_cast<float>(read);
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

// True when text is well-formed UTF-8.
bool isUtf8(const std::string& text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const size_t size = text.size();
    for (size_t i = 0; i < size;)
    {
        const unsigned char lead = bytes[i];
        size_t length = 1;
        uint32_t lowest = 0;
        if (lead < 0x80)
            length = 1;
        else if ((lead & 0xe0) == 0xc0)
            length = 2, lowest = 0x80;
        else if ((lead & 0xf0) == 0xe0)
            length = 3, lowest = 0x800;
        else if ((lead & 0xf8) == 0xf0)
            length = 4, lowest = 0x10000;
        else
            return false;
        if (size - i < length)
            return false;
        uint32_t code = length == 1 ? lead : lead & (0x7f >> length);
        for (size_t k = 1; k < length; ++k)
        {
            if ((bytes[i + k] & 0xc0) != 0x80)
                return false;
            code = (code << 6) | (bytes[i + k] & 0x3f);
        }
        if (code < lowest || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;
        i += length;
    }
    return true;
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

mivoStatus mivoTextDescriptionDocument::parse(const std::string& text, const std::string& source)
{
    clear();
    const std::string refusal = "mivoTextDescriptionDocument::parse(): " + (source.empty() ? "" : source + ": ");
    // The reader stops at a zero byte: the text after it would be lost unseen.
    if (text.find('\0') != std::string::npos)
    {
        logError(refusal + "the text holds a zero byte");
        return mivoStatus(mivoStatus::kFailure);
    }
    // In UTF-8 the XML reader steps over a character by its lead byte alone,
    // so a sequence cut short would carry it past the end of the text. Any
    // other text (Latin-1, Windows-1252) is read a byte a character, as the
    // glyph table is keyed.
    const TiXmlEncoding encoding = isUtf8(text) ? TIXML_ENCODING_UTF8 : TIXML_ENCODING_LEGACY;
    TiXmlBase::SetCondenseWhiteSpace(false);
    TiXmlDocument tree;
    tree.Parse(text.c_str(), nullptr, encoding);
    if (tree.Error())
    {
        const std::string line = tree.ErrorRow() > 0 ? "line " + std::to_string(tree.ErrorRow()) + ": " : "";
        logError(refusal + line + tree.ErrorDesc());
        return mivoStatus(mivoStatus::kFailure);
    }

    const TiXmlElement* root = tree.FirstChildElement();
    if (root && std::strcmp(root->Value(), "Document") == 0)
    {
        readInt(*root, "width", m_width);
        readInt(*root, "height", m_height);
        for (const TiXmlElement* font = root->FirstChildElement("Font"); font; font = font->NextSiblingElement("Font"))
            readFont(*font);
        for (const TiXmlElement* page = root->FirstChildElement("Page"); page; page = page->NextSiblingElement("Page"))
            readPage(*page);
    }
    m_valid = true;
    return mivoStatus();
}

void mivoTextDescriptionDocument::readFont(const TiXmlElement& element)
{
    mivoTextFont font;
    readText(element, "name", font.m_name);
    readText(element, "family", font.m_family);
    readInt(element, "height", font.m_height);
    const int weight = wordIndex(element.Attribute("weight"), {"thin", "normal", "bold", "heavy"});
    if (weight < 0)
        logWarning("mivoTextDescriptionDocument::mivoTextDescriptionDocument(): no font weight attribute defined for "
                   "font " +
                   font.m_name);
    else
        font.m_weight = weight;
    font.m_underline = isTrue(element, "underlined");
    font.m_strikeout = isTrue(element, "strikeout");
    font.m_italic = isTrue(element, "italic");
    m_fonts.push_back(font);
}

void mivoTextDescriptionDocument::readPage(const TiXmlElement& element)
{
    mivoTextPage page;
    int number = 0;
    if (element.QueryIntAttribute("number", &number) == TIXML_SUCCESS)
        page.number = number;
    else
        logError("mivoTextDescriptionDocument::mivoTextDescriptionDocument(): page was not numbered.");

    for (const TiXmlElement* regionElement = element.FirstChildElement("TextRegion"); regionElement;
         regionElement = regionElement->NextSiblingElement("TextRegion"))
    {
        mivoTextRegion region;
        readInt(*regionElement, "posX", region.posX);
        readInt(*regionElement, "posY", region.posY);
        readInt(*regionElement, "height", region.height);
        readInt(*regionElement, "width", region.width);
        readFloat(*regionElement, "r", region.r);
        readFloat(*regionElement, "g", region.g);
        readFloat(*regionElement, "b", region.b);

        // The first child element is a paragraph whatever its name; "p" elements follow it.
        for (const TiXmlElement* p = regionElement->FirstChildElement(); p; p = p->NextSiblingElement("p"))
        {
            mivoTextParagraph paragraph;
            readText(*p, "font", paragraph.fontName);
            // Alignment texts in the order of their codes.
            const int alignment = wordIndex(p->Attribute("alignment"), {"center", "left", "right", "justify"});
            if (alignment < 0)
                logWarning("mivoTextDescriptionDocument::mivoTextDescriptionDocument(): no alignment defined. Using "
                           "default.");
            else
                paragraph.alignment = alignment;
            readInt(*p, "rowAlignment", paragraph.rowAlignment);
            if (const TiXmlNode* content = p->FirstChild())
                paragraph.text = content->Value();
            region.paragraphs.push_back(paragraph);
        }
        page.regions.push_back(region);
    }
    m_pages.push_back(page);
}
