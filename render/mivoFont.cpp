/*
 * Keeps a font's description in the base class, accepting any values, since nothing here checks
 * them or loads a face.
 */
#include "render/mivoFont.h"

void mivoFont::create(mivoStatus& status, const std::string& faceName, int32_t height, int32_t weight, bool underline,
                      bool italic, bool strikeout)
{
    m_faceName = faceName;
    m_height = height;
    m_weight = weight;
    m_underline = underline;
    m_italic = italic;
    m_strikeout = strikeout;
    status.set(mivoStatus::kSuccess);
}
