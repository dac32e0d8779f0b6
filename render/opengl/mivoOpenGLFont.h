#pragma once

#include "render/mivoFont.h"

#include <array>
#include <cstdint>

class mivoRenderer;

// A bitmap font as 255 display lists, one per character code 0..254: each
// draws the glyph's one-bit bitmap at the raster position and advances it.
// The face is found with fontconfig and rasterised by FreeType.
class mivoOpenGLFont final : public mivoFont
{
public:
    explicit mivoOpenGLFont(mivoRenderer* renderer);
    // Deletes the display lists when they exist.
    ~mivoOpenGLFont() override;

    // The weight is not matched: every font is made thin. A positive height
    // is the cell height, a negative one the character height.
    void create(mivoStatus& status, const std::string& faceName, int32_t height, int32_t weight, bool underline,
                bool italic, bool strikeout) override;
    void print(const std::string& text) override;
    // Width: the sum of the characters' advances; height: the cell height.
    void measure(int32_t& width, int32_t& height, const std::string& text) override;

    static constexpr int32_t kListCount = 255;
    uint32_t firstList() const { return m_firstList; }

private:
    mivoRenderer* m_renderer;
    uint32_t m_firstList = 0;
    std::array<int32_t, kListCount> m_advances{};
    int32_t m_cellHeight = 0;
};
