#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Bits of a vertex-format word. Every present component has 4 floats per
// vertex; a vertex block holds one sub-block per component, each covering all
// vertices, in the order texture-coordinate sets 0..7, colour, normal, position.
enum mivoVertexFormat : uint32_t
{
    eMivoVertexPosition = 1u << 0,
    eMivoVertexNormal = 1u << 1,
    eMivoVertexColor = 1u << 2,
    eMivoVertexTexCoord0 = 1u << 4, // sets 0..7 are bits 4..11
};

// OpenGL primitive codes the drawing helpers use.
enum mivoPrimitiveKind : int32_t
{
    eMivoPoints = 0,
    eMivoLines = 1,
    eMivoTriangles = 4,
    eMivoQuads = 7,
    eMivoPolygon = 9,
};

// A transient copy of a vertex block for one primitive.
class mivoVertexArray
{
public:
    // Points, lines, triangles and quads have their fixed vertex count;
    // vertexCount is used for a polygon (and any other kind).
    mivoVertexArray(const float* data, uint32_t format, int32_t kind, int32_t vertexCount = 0);

    // Vertices the primitive kind takes, or 0 when the kind has no fixed count.
    static int32_t fixedVertexCount(int32_t kind);
    // Floats one vertex takes in a block of this format.
    static int32_t floatsPerVertex(uint32_t format);

    // Null when the array holds no data.
    const float* data() const { return m_data.empty() ? nullptr : m_data.data(); }
    size_t floatCount() const { return m_data.size(); }
    uint32_t format() const { return m_format; }
    int32_t kind() const { return m_kind; }
    int32_t vertexCount() const { return m_vertexCount; }

private:
    std::vector<float> m_data;
    uint32_t m_format;
    int32_t m_kind;
    int32_t m_vertexCount;
};
