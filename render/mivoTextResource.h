#pragma once

#include "core/mivoStatus.h"

#include <cstdint>
#include <map>
#include <string>

// One glyph of a font texture: its rectangle in texture coordinates
// (x0 / W, y0 / H, x1 / W, y1 / H) and the same rectangle measured in
// texture heights (x0 / H, y0 / H, x1 / H, y1 / H).
struct mivoGlyph
{
    float s0 = 0.0f;
    float t0 = 0.0f;
    float s1 = 0.0f;
    float t1 = 0.0f;
    float x0 = 0.0f;
    float y0 = 0.0f;
    float x1 = 0.0f;
    float y1 = 0.0f;
};

// The glyph table of a font description: a text file whose first line holds
// the texture width W, height H and glyph count N, and whose other lines hold
// glyph entries of a character and its pixel rectangle x y w h. A later entry
// for a character replaces an earlier one (logged as a warning).
class mivoTextResource
{
public:
    // A font description holds at most 256 glyphs of a few dozen bytes
    // each; a larger file is refused unread.
    static constexpr uint32_t kMaxFileBytes = uint32_t(1) << 20;

    // Reads a font description. Each line is read on its own: a line that
    // does not hold whole entries is skipped, a glyph outside its page is
    // refused, and a count that disagrees with the entries is named, each
    // logged with the file's line and the reader when one is given ("node
    // title"); the other glyphs are kept, and the status is then failure.
    // Failure, empty and not loaded, when the file cannot be opened, passes
    // kMaxFileBytes, has no readable page size or has no glyph left.
    mivoStatus loadFile(const std::string& path, const std::string& reader = std::string());
    void clear();

    bool isLoaded() const { return m_loaded; }
    const std::map<uint8_t, mivoGlyph>& glyphs() const { return m_glyphs; }

private:
    bool m_loaded = false;
    std::map<uint8_t, mivoGlyph> m_glyphs;
};
