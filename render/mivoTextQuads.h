#pragma once

#include <cstdint>

class mivoTextDescriptionDocument;
class mivoTextResource;

// Text laid out as glyph quads, shared by the text surface and the player's
// on-screen display.

// The characters, spaces included, of every paragraph of every region of
// every page.
int32_t countTextCharacters(const mivoTextDescriptionDocument& document);

// Writes four vertices of four floats per character that is not a space into
// the position, normal and texture-coordinate arrays, page by page, region by
// region, paragraph by paragraph, each paragraph one line. A region starts at
// its position divided by the page size; a glyph's quad is as wide as its
// advance and as high as its line height (in texture heights); a space
// advances by the glyph of '0', and each paragraph moves down by that glyph's
// height. A character without a glyph gives an empty quad. `quadCount` comes
// in as the room in the arrays, in quads, and goes out as the quads written;
// the writing stops when the room is used up.
void emitTextQuads(const mivoTextDescriptionDocument& document, const mivoTextResource& font, int32_t& quadCount,
                   float* positions, float* normals, float* textureCoordinates);
