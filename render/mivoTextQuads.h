#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class mivoTextDescriptionDocument;
class mivoTextResource;

// Text laid out as glyph quads, shared by the text surface and the player's
// on-screen display.

// A paragraph's text is read by character: well-formed UTF-8 as code points,
// any other text a byte a character, as the document reads it.

// The characters, spaces included, of every paragraph of every region of
// every page.
int32_t countTextCharacters(const mivoTextDescriptionDocument& document);

// Writes four vertices of four floats per character that is not a space into
// the position, normal and texture-coordinate arrays, page by page, region by
// region, paragraph by paragraph, each paragraph one line. A region starts at
// its position divided by the page size; a glyph's quad is as wide as its
// advance and as high as its line height (in texture heights); a space
// advances by the glyph of '0', and each paragraph moves down by that glyph's
// height. A character without a glyph gives an empty quad and advances as a
// space does (by the font's mean advance when it has no '0'): the gap shows
// where it is missing. `quadCount` comes in as the room in the arrays, in
// quads, and goes out as the quads written; the writing stops when the room
// is used up.
void emitTextQuads(const mivoTextDescriptionDocument& document, const mivoTextResource& font, int32_t& quadCount,
                   float* positions, float* normals, float* textureCoordinates);

// The characters other than spaces that the text asks for and the font has
// no glyph for, each once, in ascending order.
std::vector<uint32_t> missingCharacters(const mivoTextDescriptionDocument& document, const mivoTextResource& font);
// Names them in one warning, as U+XXXX, with the text ("text description
// text/title.xml of node title") and the font's file; nothing when the font
// has them all. A text naming more than kMivoNamedMissingCharacters gives
// how many more there are.
constexpr size_t kMivoNamedMissingCharacters = 64;
void reportMissingCharacters(const mivoTextDescriptionDocument& document, const mivoTextResource& font,
                             const std::string& text, const std::string& fontName);
