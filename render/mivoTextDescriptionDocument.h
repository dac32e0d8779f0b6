#pragma once

#include "core/mivoStatus.h"

#include <cstdint>
#include <string>
#include <vector>

class TiXmlElement;
class mivoTextDescriptionPlaces;

// One font entry of a text description document. Measuring and printing are
// what the text panel draws with; an entry leaves the measured size as it
// was given and prints nothing.
class mivoTextFont
{
public:
    // Weights.
    static constexpr int32_t kThin = 0;
    static constexpr int32_t kNormal = 1;
    static constexpr int32_t kBold = 2;
    static constexpr int32_t kHeavy = 3;

    const std::string& name() const { return m_name; }
    const std::string& family() const { return m_family; }
    int32_t height() const { return m_height; }
    int32_t weight() const { return m_weight; }
    bool underline() const { return m_underline; }
    bool italic() const { return m_italic; }
    bool strikeout() const { return m_strikeout; }

    // Leaves width and height as they are.
    void measure(const std::string& text, int32_t& width, int32_t& height) const;
    // Draws nothing.
    mivoStatus print(const std::string& text) const;

private:
    friend class mivoTextDescriptionDocument;

    std::string m_name;
    std::string m_family = "Times New Roman";
    int32_t m_height = 34;
    int32_t m_weight = kNormal;
    bool m_underline = false;
    bool m_italic = false;
    bool m_strikeout = false;
};

// One paragraph of a text region. The font entry is resolved by whoever uses
// the document, from fontName.
class mivoTextParagraph
{
public:
    // Alignments.
    static constexpr int32_t kCenter = 0;
    static constexpr int32_t kLeft = 1;
    static constexpr int32_t kRight = 2;
    static constexpr int32_t kJustify = 3;

    mivoTextParagraph();

    // Left unless the document names another.
    int32_t alignment = kLeft;
    // The line spacing the text panel uses; 0 unless the document gives one.
    int32_t rowAlignment = 0;
    std::string fontName;
    const mivoTextFont* font = nullptr;
    std::string text;
};

// A rectangle of text on a page, with a background colour.
struct mivoTextRegion
{
    int32_t posX = 0;
    int32_t posY = 0;
    int32_t height = 0;
    int32_t width = 0;
    std::vector<mivoTextParagraph> paragraphs;
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
};

struct mivoTextPage
{
    std::vector<mivoTextRegion> regions;
    // 0 when the document gives none.
    int32_t number = 0;
};

// A text layout read from XML: a "Document" root with "Font" entries and
// "Page"s of "TextRegion"s holding "p" paragraphs. The parsed tree is not
// kept: the records hold everything read from it. Copyable.
class mivoTextDescriptionDocument
{
public:
    // A text description file holds a few pages of text: a larger one is
    // refused unread.
    static constexpr uint32_t kMaxFileBytes = uint32_t(4) << 20;

    mivoTextDescriptionDocument() = default;

    // Empties the fonts and pages; the page size becomes 2048 x 2048.
    void clear();
    // Parses a whole XML text; failure (and an empty, invalid document) when
    // it is not well formed. A byte-order mark at its head is skipped. White
    // space inside paragraphs is kept, and a paragraph's text is all the text
    // it holds, whatever markup holds it. Text that is not UTF-8 is read a
    // byte a character. Every element, attribute and text the reader does not
    // use is named with its line, and so is a number that is not a whole
    // number; the log lines name the source (the file and its reader, as in
    // "text description text/title.xml of node title") when one is given.
    mivoStatus parse(const std::string& text, const std::string& source = std::string());

    bool isValid() const { return m_valid; }
    const std::vector<mivoTextFont>& fonts() const { return m_fonts; }
    const std::vector<mivoTextPage>& pages() const { return m_pages; }
    std::vector<mivoTextPage>& pages() { return m_pages; }
    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }

private:
    void readFont(const TiXmlElement& element, const mivoTextDescriptionPlaces& places);
    void readPage(const TiXmlElement& element, const mivoTextDescriptionPlaces& places);
    mivoTextRegion readRegion(const TiXmlElement& element, const mivoTextDescriptionPlaces& places);

    std::vector<mivoTextFont> m_fonts;
    std::vector<mivoTextPage> m_pages;
    int32_t m_width = 1024;
    int32_t m_height = 1024;
    bool m_valid = false;
};
