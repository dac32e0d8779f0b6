/*
 * Turns a text description document and a font's glyph table into arrays of textured quads, and
 * names the characters the font cannot draw. The counting, emitting and missing-character passes
 * walk pages, regions and paragraphs in the same order and decode text with the same reader, so
 * they agree on what a character is. A caller can size its arrays from the count, which also
 * includes spaces and so is an upper bound on the quads emitted. Nothing is kept between calls.
 */
#include "render/mivoTextQuads.h"

#include "core/mivoLog.h"
#include "core/mivoShownText.h"
#include "core/mivoTextSource.h"
#include "render/mivoTextDescriptionDocument.h"
#include "render/mivoTextResource.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace
{
// The glyph table keys a character by one byte: a character past 255 has no glyph.
const mivoGlyph* glyphOf(const mivoTextResource& font, uint32_t character)
{
    // Without this test the cast below would wrap: U+0141 would become 0x41 and draw as 'A'.
    if (character > 0xff)
        return nullptr;
    const auto found = font.glyphs().find(static_cast<uint8_t>(character));
    // The pointer refers into the font's own map, so it holds only while that table is not cleared
    // or reloaded.
    return found == font.glyphs().end() ? nullptr : &found->second;
}

// The advance of a character the font lacks: a space's, the advance of '0',
// so that the gap reads as a blank of this text and a read-out of digits
// keeps its columns; the mean advance of the font when it has no '0'.
float gapAdvance(const mivoTextResource& font)
{
    // A '0' of zero width counts as absent here, since a gap of no width would not show.
    if (const mivoGlyph* zero = glyphOf(font, '0'); zero && zero->x1 > 0.0f)
        return zero->x1;
    float sum = 0.0f;
    for (const auto& [character, glyph] : font.glyphs())
        sum += glyph.x1;
    // The empty test keeps an empty table from dividing by zero.
    return font.glyphs().empty() ? 0.0f : sum / static_cast<float>(font.glyphs().size());
}

// The pointer is taken by reference, so each call moves the caller's write position on by four
// floats.
void put(float*& out, float a, float b, float c, float d)
{
    out[0] = a;
    out[1] = b;
    out[2] = c;
    out[3] = d;
    out += 4;
}
} // namespace

int32_t countTextCharacters(const mivoTextDescriptionDocument& document)
{
    int32_t count = 0;
    for (const mivoTextPage& page : document.pages())
        for (const mivoTextRegion& region : page.regions)
            for (const mivoTextParagraph& paragraph : region.paragraphs)
                count += static_cast<int32_t>(mivoTextCharacters(paragraph.text).count());
    return count;
}

void emitTextQuads(const mivoTextDescriptionDocument& document, const mivoTextResource& font, int32_t& quadCount,
                   float* positions, float* normals, float* textureCoordinates)
{
    // quadCount is both input and output, so the room is saved before anything is written back.
    const int32_t room = quadCount;
    int32_t written = 0;
    const mivoGlyph* zeroGlyph = glyphOf(font, '0');
    const mivoGlyph zero = zeroGlyph ? *zeroGlyph : mivoGlyph();
    const float gap = gapAdvance(font);
    const float width = static_cast<float>(document.width());
    const float height = static_cast<float>(document.height());
    for (const mivoTextPage& page : document.pages())
        for (const mivoTextRegion& region : page.regions)
        {
            // Positions are fractions of the page: posY 512 on a page 1024 high gives 0.5.
            // Converting to float first avoids an integer division that would give 0.
            float y = static_cast<float>(region.posY) / height;
            for (const mivoTextParagraph& paragraph : region.paragraphs)
            {
                float x = static_cast<float>(region.posX) / width;
                mivoTextCharacters characters(paragraph.text);
                for (uint32_t c = 0; characters.next(c);)
                {
                    // Spaces are handled before the room test, so they use no quad: "a b" fits in
                    // a room of 2.
                    if (c == ' ')
                    {
                        x += zero.x1;
                        continue;
                    }
                    // Tested before writing, so the arrays are never overrun; the return leaves
                    // all the loops at once, and the count must be stored first.
                    if (written == room)
                    {
                        quadCount = written;
                        return;
                    }
                    // A character the font lacks gives an empty quad and a gap.
                    const mivoGlyph* found = glyphOf(font, c);
                    // The default glyph is all zeros, so the quad's four corners coincide at the
                    // pen position, yet it still takes up one quad of the room.
                    const mivoGlyph g = found ? *found : mivoGlyph();
                    const float a = g.x1;
                    const float h = g.y1;
                    // Flips the vertical texture coordinate, as t0 is the glyph's top edge and t1
                    // its height. With t0 0.25 and t1 0.125, bottom is 0.625 and top 0.75.
                    const float bottom = 1.0f - (g.t0 + g.t1);
                    const float top = 1.0f - g.t0;
                    // The corners run lower left, lower right, upper right, upper left; the
                    // texture coordinates below must keep this order or the glyph appears turned
                    // or mirrored.
                    put(positions, x, y, 0.0f, 1.0f);
                    put(positions, x + a, y, 0.0f, 1.0f);
                    put(positions, x + a, y + h, 0.0f, 1.0f);
                    put(positions, x, y + h, 0.0f, 1.0f);
                    for (int i = 0; i < 4; ++i)
                        put(normals, 0.0f, 0.0f, 1.0f, 0.0f);
                    put(textureCoordinates, g.s0, bottom, 0.0f, 0.0f);
                    put(textureCoordinates, g.s0 + g.s1, bottom, 0.0f, 0.0f);
                    put(textureCoordinates, g.s0 + g.s1, top, 0.0f, 0.0f);
                    put(textureCoordinates, g.s0, top, 0.0f, 0.0f);
                    x += found ? a : gap;
                    ++written;
                }
                // y grows upwards, so the next paragraph's line is reached by subtracting.
                y -= zero.y1;
            }
        }
    quadCount = written;
}

std::vector<uint32_t> missingCharacters(const mivoTextDescriptionDocument& document, const mivoTextResource& font)
{
    // The set removes duplicates and keeps the code points sorted.
    std::set<uint32_t> missing;
    for (const mivoTextPage& page : document.pages())
        for (const mivoTextRegion& region : page.regions)
            for (const mivoTextParagraph& paragraph : region.paragraphs)
            {
                mivoTextCharacters characters(paragraph.text);
                for (uint32_t c = 0; characters.next(c);)
                    if (c != ' ' && !glyphOf(font, c))
                        missing.insert(c);
            }
    return std::vector<uint32_t>(missing.begin(), missing.end());
}

void reportMissingCharacters(const mivoTextDescriptionDocument& document, const mivoTextResource& font,
                             const std::string& text, const std::string& fontName)
{
    const std::vector<uint32_t> missing = missingCharacters(document, font);
    if (missing.empty())
        return;
    std::string named;
    // With 70 missing characters, 64 are named and the line ends in "and 6 more".
    const size_t shown = std::min(missing.size(), kMivoNamedMissingCharacters);
    for (size_t i = 0; i < shown; ++i)
    {
        char code[16];
        // Four digits are a minimum, so U+1F600 keeps all five; even eight hex digits with the
        // prefix and terminator need 11 bytes of the 16.
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(missing[i]));
        named.append(i == 0 ? "" : ", ").append(code);
        // A printable ASCII character is shown as itself too.
        if (missing[i] > 0x20 && missing[i] < 0x7f)
            named.append(" (").append(1, static_cast<char>(missing[i])).append(")");
    }
    if (shown < missing.size())
        named.append(" and ").append(std::to_string(missing.size() - shown)).append(" more");
    logWarning("characters the font has no glyph for are drawn as gaps: " + named + " in " + mivoPrintableText(text) +
               (fontName.empty() ? std::string() : " with " + mivoPrintableText(fontName)));
}
