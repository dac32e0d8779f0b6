/*
 * Draws points, lines, triangles, quads and polygons from caller memory by copying each vertex
 * component into a buffer object of its own and pointing the vertex arrays at those buffers. The
 * input is a run of sub-blocks, one per component in the order of subBlockSlots, with four floats
 * per vertex. The simple shapes share drawArrays, which fills, enables, draws and disables;
 * drawPolygon triangulates first and writes its vertices in batches through mapped buffers.
 * initialize must have succeeded before a draw, because the draws call the entry points it loads
 * without checking them.
 */
#include "render/opengl/mivoOpenGLRendererPrimitives.h"

#include "core/mivoLog.h"
#include "core/mivoTriangulation.h"
#include "core/mivoVector4.h"
#include "platform/mivoPlatformGLWindow.h"
#include "render/mivoPassLog.h"
#include "render/mivoVertexArray.h"
#include "render/opengl/mivoOpenGLRenderer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace
{
constexpr const char* kBufferExtension = "GL_ARB_vertex_buffer_object";

// The bits of the texture sets are adjacent, so shifting the bit of set 0 by the set number gives
// the bit of that set.
bool hasTexCoord(uint32_t format, int set)
{
    return (format & (eMivoVertexTexCoord0 << set)) != 0;
}

// The buffer slot of each sub-block of a block, in layout order: texture
// sets ascending, colour, normal, position.
std::vector<int> subBlockSlots(uint32_t format)
{
    // For example, a format with position, colour and texture set 1 gives {4, 2, 0}: the first
    // sub-block goes to buffer 4, the last to buffer 0.
    std::vector<int> slots;
    for (int set = 0; set < 8; ++set)
        if (hasTexCoord(format, set))
            slots.push_back(3 + set);
    if (format & eMivoVertexColor)
        slots.push_back(2);
    if (format & eMivoVertexNormal)
        slots.push_back(1);
    if (format & eMivoVertexPosition)
        slots.push_back(0);
    return slots;
}

// The arrays of a format's components.
mivoOpenGLVertexArrays::Mask formatArrays(uint32_t format)
{
    using Arrays = mivoOpenGLVertexArrays;
    // Names the same components as subBlockSlots, as bits rather than in layout order. The two
    // must agree, since fill writes the buffers one selects and enableArrays reads the buffers the
    // other selects.
    Arrays::Mask arrays = 0;
    for (int set = 0; set < Arrays::kTexCoordSets; ++set)
        if (hasTexCoord(format, set))
            arrays |= Arrays::bit(Arrays::kTexCoord0 + set);
    if (format & eMivoVertexColor)
        arrays |= Arrays::bit(Arrays::kColor);
    if (format & eMivoVertexNormal)
        arrays |= Arrays::bit(Arrays::kNormal);
    if (format & eMivoVertexPosition)
        arrays |= Arrays::bit(Arrays::kPosition);
    return arrays;
}
} // namespace

mivoOpenGLRendererPrimitives::mivoOpenGLRendererPrimitives(mivoPlatformGLWindow* glWindow,
                                                           mivoOpenGLVertexArrays& arrays)
    : m_glWindow(glWindow), m_arrays(arrays)
{
}

// Stops at the first entry point that is missing and returns false before a buffer is made. A
// context must be current, as the buffers are created here.
bool mivoOpenGLRendererPrimitives::initialize()
{
    const auto load = [this](auto& pointer, const char* name)
    {
        pointer = reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(
            m_glWindow->procAddress(kBufferExtension, name));
        return pointer != nullptr;
    };
    if (!load(m_genBuffers, "glGenBuffersARB") || !load(m_bindBuffer, "glBindBufferARB") ||
        !load(m_bufferData, "glBufferDataARB") || !load(m_mapBuffer, "glMapBufferARB") ||
        !load(m_unmapBuffer, "glUnmapBufferARB") || !load(m_deleteBuffers, "glDeleteBuffersARB") ||
        !load(m_bufferSubData, "glBufferSubDataARB"))
    {
        logError("VBO extensions not available\n");
        return false;
    }
    createBuffers(kInitialCapacity);
    // Unbound again, because with a buffer bound OpenGL would take a later client memory pointer
    // for an offset into it.
    m_bindBuffer(GL_ARRAY_BUFFER_ARB, 0);
    m_bindBuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    return true;
}

// Overwrites the names in m_buffers, so earlier buffers have to be deleted first, as fill does.
// The buffers share one size, which is why a single m_capacity describes them.
void mivoOpenGLRendererPrimitives::createBuffers(size_t bytes)
{
    m_genBuffers(kBufferCount, m_buffers.data());
    for (GLuint buffer : m_buffers)
    {
        m_bindBuffer(GL_ARRAY_BUFFER_ARB, buffer);
        // Null data reserves the storage and leaves its contents undefined until a draw writes
        // them.
        m_bufferData(GL_ARRAY_BUFFER_ARB, static_cast<GLsizeiptrARB>(bytes), nullptr, GL_DYNAMIC_DRAW_ARB);
    }
    m_capacity = bytes;
}

void mivoOpenGLRendererPrimitives::deleteBuffers()
{
    // The buffers are made together, so the first name tells whether any exist.
    if (m_buffers[0])
    {
        // OpenGL may hand out a deleted name again, so the record of fed arrays is told first and
        // cannot mistake a new buffer for the old one.
        for (GLuint buffer : m_buffers)
            m_arrays.bufferDeleted(buffer);
        m_deleteBuffers(kBufferCount, m_buffers.data());
    }
    m_buffers.fill(0);
    m_capacity = 0;
}

// Does nothing if the bind entry point was not loaded. If loading failed after it, the buffer
// names are still zero and deleteBuffers makes no OpenGL call, so release may follow a failed
// initialize.
void mivoOpenGLRendererPrimitives::release()
{
    if (!m_bindBuffer)
        return;
    m_bindBuffer(GL_ARRAY_BUFFER_ARB, 0);
    m_bindBuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    deleteBuffers();
}

void mivoOpenGLRendererPrimitives::fill(const float* data, uint32_t format, int32_t vertexCount)
{
    // A vertex takes 4 floats, 16 bytes, per component. The first capacity of 1536 bytes holds 96
    // vertices; 100 need 1600 and make the buffers grow. A negative count is raised to 0 before
    // the cast, which would turn it into a huge size.
    const size_t bytes = static_cast<size_t>(std::max(vertexCount, 0)) * 16;
    if (bytes > m_capacity)
    {
        // The old contents need not be saved, since each draw writes what it reads.
        deleteBuffers();
        createBuffers(bytes);
    }
    const float* subBlock = data;
    for (int slot : subBlockSlots(format))
    {
        m_bindBuffer(GL_ARRAY_BUFFER_ARB, m_buffers[slot]);
        m_bufferSubData(GL_ARRAY_BUFFER_ARB, 0, static_cast<GLsizeiptrARB>(bytes), subBlock);
        // Sub-blocks follow one another without gaps: with 4 vertices the next one starts 16
        // floats on.
        subBlock += static_cast<size_t>(vertexCount) * 4;
    }
}

void mivoOpenGLRendererPrimitives::enableArrays(uint32_t format)
{
    const mivoOpenGLVertexArrays::Mask used = formatArrays(format);
    // Arrays an earlier draw left enabled would be read too; an enabled
    // generic array 0 would even stand for the positions.
    m_arrays.keepOnly(used);
    // Visits the set bits from the lowest up, clearing one per pass: the mask 10101 in binary
    // gives slots 0, 2 and 4.
    for (mivoOpenGLVertexArrays::Mask rest = used; rest != 0; rest &= rest - 1)
    {
        const int slot = std::countr_zero(rest);
        // The null pointer fed next means offset 0 of the bound buffer, so the binding has to come
        // first.
        m_bindBuffer(GL_ARRAY_BUFFER_ARB, m_buffers[slot]);
        m_arrays.feed(slot, m_buffers[slot], nullptr);
    }
}

void mivoOpenGLRendererPrimitives::disableArrays()
{
    m_bindBuffer(GL_ARRAY_BUFFER_ARB, 0);
    m_bindBuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    m_arrays.keepOnly(0);
}

void mivoOpenGLRendererPrimitives::drawArrays(GLenum mode, const float* data, uint32_t format, int32_t vertexCount,
                                              int32_t drawCount)
{
    if (!data || vertexCount <= 0)
        return;
    // Filling comes before enabling because it may replace the buffers, and the arrays must be fed
    // from the new names.
    fill(data, format, vertexCount);
    enableArrays(format);
    // Never past the vertices the block holds.
    mivoOpenGLRenderer::beforeDrawing();
    glDrawArrays(mode, 0, std::min(drawCount, vertexCount));
    mivoPassLog::drew();
    disableArrays();
}

void mivoOpenGLRendererPrimitives::drawPoint(const float* data, uint32_t format)
{
    drawArrays(GL_POINTS, data, format, 1, 1);
}

void mivoOpenGLRendererPrimitives::drawLine(const float* data, uint32_t format)
{
    drawArrays(GL_LINES, data, format, 2, 2);
}

void mivoOpenGLRendererPrimitives::drawTriangle(const float* data, uint32_t format)
{
    drawArrays(GL_TRIANGLES, data, format, 3, 3);
}

void mivoOpenGLRendererPrimitives::drawQuad(const float* data, uint32_t format)
{
    drawArrays(GL_QUADS, data, format, 4, 4);
}

// The draw is capped at the vertices given: 3 quads ask for 12, but with a vertexCount of 8 only 8
// are drawn, which makes 2 quads.
void mivoOpenGLRendererPrimitives::drawQuads(const float* data, uint32_t format, int32_t vertexCount, int32_t quadCount)
{
    drawArrays(GL_QUADS, data, format, vertexCount, quadCount * 4);
}

void mivoOpenGLRendererPrimitives::drawQuadStrip(const float* data, uint32_t format, int32_t vertexCount,
                                                 int32_t quadCount)
{
    // Neighbouring quads share an edge, so each adds 2 vertices to the first 2: 3 quads take 8.
    drawArrays(GL_QUAD_STRIP, data, format, vertexCount, quadCount * 2 + 2);
}

// Splits the polygon into triangles by its positions, then expands the indices into plain vertices
// for each batch. Draws nothing without data or positions, with fewer than 3 corners, or when the
// triangulation fails.
void mivoOpenGLRendererPrimitives::drawPolygon(const float* data, int32_t vertexCount, uint32_t format)
{
    if (!data || vertexCount < 3 || !(format & eMivoVertexPosition))
        return;
    // With 5 corners, positions and one texture set there are 2 sub-blocks, so the positions start
    // at float (2 - 1) * 5 * 4 = 20.
    const std::vector<int> slots = subBlockSlots(format);
    // The positions are the last sub-block.
    const float* positions = data + (slots.size() - 1) * static_cast<size_t>(vertexCount) * 4;
    std::vector<mivoVector4> corners(static_cast<size_t>(vertexCount));
    for (int32_t i = 0; i < vertexCount; ++i)
        corners[i].set(positions[4 * i], positions[4 * i + 1], positions[4 * i + 2], positions[4 * i + 3]);
    std::vector<int> indices(static_cast<size_t>(triangulatedIndexCount(vertexCount)));
    if (mivoTriangulation::triangulate(indices.data(), corners.data(), vertexCount).failed())
        return;

    // A full batch is 96 vertices or 1536 bytes, exactly kInitialCapacity. This path does not grow
    // the buffers, so raising kBatchTriangles means raising that capacity as well.
    const int32_t batchIndices = 3 * kBatchTriangles;
    const int32_t indexCount = static_cast<int32_t>(indices.size());
    // 40 triangles have 120 indices and give 120 / 96 + 1 = 2 batches, of 32 and 8 triangles. An
    // even 96 indices also give 2, the second with 0 vertices.
    const int32_t batches = indexCount / batchIndices + 1;
    for (int32_t batch = 0; batch < batches; ++batch)
    {
        const int32_t first = batch * batchIndices;
        const int32_t triangles = std::min(kBatchTriangles, (indexCount - first) / 3);
        for (size_t block = 0; block < slots.size(); ++block)
        {
            const float* source = data + block * static_cast<size_t>(vertexCount) * 4;
            m_bindBuffer(GL_ARRAY_BUFFER_ARB, m_buffers[slots[block]]);
            auto* destination = static_cast<float*>(m_mapBuffer(GL_ARRAY_BUFFER_ARB, GL_WRITE_ONLY_ARB));
            if (!destination)
                continue;
            // The draw uses no index buffer, so a corner shared by several triangles is copied
            // once for each of them.
            for (int32_t i = 0; i < 3 * triangles; ++i)
                std::memcpy(destination + 4 * i, source + 4 * static_cast<size_t>(indices[first + i]), 16);
            // OpenGL refuses to draw from a buffer that is still mapped, so it is unmapped before
            // the arrays are enabled.
            m_unmapBuffer(GL_ARRAY_BUFFER_ARB);
        }
        enableArrays(format);
        mivoOpenGLRenderer::beforeDrawing();
        glDrawArrays(GL_TRIANGLES, 0, 3 * triangles);
        mivoPassLog::drew();
        disableArrays();
    }
}
