/*
 * Does the work on a texture that needs no graphics API: level sizes, layout checks and the record
 * of an owed clear. oweClear, forgetOwedClear and the destructor together keep the process-wide
 * count equal to the textures that owe a clear now.
 */
#include "render/mivoTexture.h"

#include "media/mivoImage.h"

#include <algorithm>
#include <bit>
#include <iostream>

mivoTexture::mivoTexture(int32_t kind) : m_kind(kind) {}

mivoTexture::~mivoTexture()
{
    forgetOwedClear();
}

void mivoTexture::oweClear(const mivoOwedClear& clear)
{
    // Only the step from no clear to one counts; replacing an owed clear leaves the count alone.
    if (!m_owedClear)
        ++s_owingClears;
    m_owedClear = clear;
}

void mivoTexture::forgetOwedClear()
{
    if (m_owedClear)
        --s_owingClears;
    m_owedClear.reset();
}

int32_t mivoTexture::levelExtent(int32_t size, int32_t level)
{
    // Shifting by 32 or more is undefined for a 32-bit int, so high levels become 0 first. The
    // floor then applies: 5 at level 3 gives 1.
    return std::max(level < 31 ? size >> level : 0, 1);
}

int32_t mivoTexture::levelCount() const
{
    // A largest side of 256 or 300 gives 9 levels. The 0 in the list keeps a negative size out of
    // the unsigned cast.
    const int32_t largest = std::max({m_width, m_height, m_depth, 0});
    return static_cast<int32_t>(std::bit_width(static_cast<uint32_t>(largest)));
}

void mivoTexture::copyLayout(mivoStatus& status, const mivoTexture& other)
{
    if (other.m_kind != m_kind)
    {
        status.set(mivoStatus::kFailure);
        return;
    }
    createStorage(status, other.width(), other.height(), other.depth(), other.m_format, other.m_components);
}

void mivoTexture::dump()
{
    static const char* const kKinds[] = {"1D", "2D", "3D", "cubeMap"};
    const char* kind = m_kind >= 0 && m_kind < 4 ? kKinds[m_kind] : "invalid";
    std::cout << m_name << " used by " << useCount() << " texture holders\n";
    std::cout << ") (" << textureFormatName(m_format) << ", " << width() << " width, " << height() << " height, "
              << m_components << " components, " << kind << ", FIX THIS bytes)\n";
}
