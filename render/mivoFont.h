#pragma once

#include "render/mivoRenderingResource.h"

#include <cstdint>
#include <string>

// A bitmap font drawn at the current raster position.
class mivoFont : public mivoRenderingResource
{
public:
    void dump() override {}

    // Makes the font; the base only stores the description.
    virtual void create(mivoStatus& status, const std::string& faceName, int32_t height, int32_t weight, bool underline,
                        bool italic, bool strikeout);
    // Draws the text at the current raster position.
    virtual void print(const std::string& text) = 0;
    // The size in pixels the text takes.
    virtual void measure(int32_t& width, int32_t& height, const std::string& text) = 0;

    const std::string& faceName() const { return m_faceName; }
    int32_t height() const { return m_height; }
    int32_t weight() const { return m_weight; }
    bool underline() const { return m_underline; }
    bool italic() const { return m_italic; }
    bool strikeout() const { return m_strikeout; }

protected:
    std::string m_faceName;
    int32_t m_height = 0;
    int32_t m_weight = 0;
    bool m_underline = false;
    bool m_italic = false;
    bool m_strikeout = false;
};
