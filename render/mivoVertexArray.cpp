/*
 * Copies a caller's vertex block, sized by the format bits and the primitive kind, so that the
 * array does not depend on the caller's memory afterwards.
 */
#include "render/mivoVertexArray.h"

#include <bit>

int32_t mivoVertexArray::fixedVertexCount(int32_t kind)
{
    switch (kind)
    {
    case eMivoPoints:
        return 1;
    case eMivoLines:
        return 2;
    case eMivoTriangles:
        return 3;
    case eMivoQuads:
        return 4;
    default:
        return 0;
    }
}

int32_t mivoVertexArray::floatsPerVertex(uint32_t format)
{
    // Position, normal and texture-coordinate set 0 (0x13) are three bits, so 12 floats.
    return 4 * std::popcount(format);
}

mivoVertexArray::mivoVertexArray(const float* data, uint32_t format, int32_t kind, int32_t vertexCount)
    : m_format(format), m_kind(kind), m_vertexCount(vertexCount)
{
    // A triangle asked for with 10 vertices still gets 3.
    if (const int32_t fixed = fixedVertexCount(kind))
        m_vertexCount = fixed;
    // Multiplied in 64 bits, since a large polygon count could overflow 32; a negative count is
    // taken as 0.
    const int64_t size = int64_t(floatsPerVertex(format)) * (m_vertexCount > 0 ? m_vertexCount : 0);
    if (size == 0 || !data)
    {
        // Keeps the count from promising vertices that data() does not have.
        m_vertexCount = 0;
        return;
    }
    m_data.assign(data, data + size);
}
