#include "render/mivoTextQuads.h"

#include "render/mivoTextDescriptionDocument.h"
#include "render/mivoTextResource.h"

namespace
{
mivoGlyph glyphOf(const mivoTextResource& font, char character)
{
    const auto found = font.glyphs().find(static_cast<uint8_t>(character));
    return found == font.glyphs().end() ? mivoGlyph() : found->second;
}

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
                count += static_cast<int32_t>(paragraph.text.size());
    return count;
}

void emitTextQuads(const mivoTextDescriptionDocument& document, const mivoTextResource& font, int32_t& quadCount,
                   float* positions, float* normals, float* textureCoordinates)
{
    const int32_t room = quadCount;
    int32_t written = 0;
    const mivoGlyph zero = glyphOf(font, '0');
    const float width = static_cast<float>(document.width());
    const float height = static_cast<float>(document.height());
    for (const mivoTextPage& page : document.pages())
        for (const mivoTextRegion& region : page.regions)
        {
            float y = static_cast<float>(region.posY) / height;
            for (const mivoTextParagraph& paragraph : region.paragraphs)
            {
                float x = static_cast<float>(region.posX) / width;
                for (const char c : paragraph.text)
                {
                    if (c == ' ')
                    {
                        x += zero.x1;
                        continue;
                    }
                    if (written == room)
                    {
                        quadCount = written;
                        return;
                    }
                    const mivoGlyph g = glyphOf(font, c);
                    const float a = g.x1;
                    const float h = g.y1;
                    const float bottom = 1.0f - (g.t0 + g.t1);
                    const float top = 1.0f - g.t0;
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
                    x += a;
                    ++written;
                }
                y -= zero.y1;
            }
        }
    quadCount = written;
}
