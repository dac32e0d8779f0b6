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

// The glyph table of a font description: a text file of the texture width W,
// height H and glyph count N, then N entries of a character and its pixel
// rectangle x0 y0 x1 y1. A later entry for a character replaces an earlier one.
class mivoTextResource
{
public:
    // A font description holds at most 256 glyphs of a few dozen bytes
    // each; a larger file is refused unread.
    static constexpr uint32_t kMaxFileBytes = uint32_t(1) << 20;

    // Reads a font description; failure (empty, not loaded) when the file
    // cannot be opened, passes kMaxFileBytes or does not hold what its header
    // announces, each logged naming the file and the reader when one is given
    // ("node title").
    mivoStatus loadFile(const std::string& path, const std::string& reader = std::string());
    void clear();

    bool isLoaded() const { return m_loaded; }
    const std::map<uint8_t, mivoGlyph>& glyphs() const { return m_glyphs; }

private:
    bool m_loaded = false;
    std::map<uint8_t, mivoGlyph> m_glyphs;
};
