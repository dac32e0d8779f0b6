/*
 * Keeps vertex and index data in OpenGL buffer objects and draws ranges of indices from them. Both
 * kinds of buffer share one fill routine and work through the array tracker they were constructed
 * with. Binding a vertex buffer points a Cg parameter's arrays at it and claims them, unbinding
 * disables and unclaims them, and an index buffer's draw leaves only claimed arrays enabled. The
 * vertex buffers of a draw must therefore be filled and bound before it and stay bound until it is
 * done.
 */
#include "render/opengl/mivoOpenGLBuffers.h"

#include "render/mivoCgShadingProgram.h"
#include "render/mivoPassLog.h"
#include "render/mivoStorageKind.h"
#include "render/opengl/mivoOpenGLEntryPoints.h"
#include "render/opengl/mivoOpenGLRenderer.h"
#include "render/opengl/mivoOpenGLVertexArrays.h"

#include <Cg/cgGL.h>
#include <cstdint>
#include <cstring>

namespace
{
// Fills a buffer object: a write-only mapping when the capacity suffices,
// otherwise a new buffer of exactly `count` elements.
bool fillBuffer(GLenum target, GLuint& name, int32_t& capacity, int32_t kind, const void* data, int32_t count,
                size_t elementSize)
{
    if (!name && !data)
        return false;
    const size_t bytes = static_cast<size_t>(count) * elementSize;
    // The capacity is left alone here, so it can exceed the last count: a buffer made for 100
    // elements keeps 100 after a fill of 60, takes 90 without a new allocation, and is replaced at
    // 120.
    if (name && capacity >= count)
    {
        mivoGL::glBindBufferARB(target, name);
        bool mapped = true;
        if (data)
        {
            void* destination = mivoGL::glMapBufferARB(target, GL_WRITE_ONLY_ARB);
            // A refused mapping makes the fill fail; the buffer object and its capacity remain.
            mapped = destination != nullptr;
            if (mapped)
            {
                std::memcpy(destination, data, bytes);
                mivoGL::glUnmapBufferARB(target);
            }
        }
        mivoGL::glBindBufferARB(target, 0);
        return mapped;
    }
    if (name)
        mivoGL::glDeleteBuffersARB(1, &name);
    mivoGL::glGenBuffersARB(1, &name);
    capacity = count;
    mivoGL::glBindBufferARB(target, name);
    // Null data allocates the storage and leaves its contents undefined.
    mivoGL::glBufferDataARB(target, static_cast<GLsizeiptrARB>(bytes), data,
                            mivoIsLentStorage(kind) ? GL_STREAM_DRAW_ARB : GL_STATIC_DRAW_ARB);
    mivoGL::glBindBufferARB(target, 0);
    return true;
}

// The arrays a Cg varying parameter is read from: the one Cg's client-state
// call enables for its resource, and for glslv the conventional array the
// GLSL program reads in its place. GLSL vertex programs from Cg read
// gl_Normal, gl_Color and gl_MultiTexCoordN for normal, colour and texture
// inputs, while Cg feeds the generic attribute that only some drivers alias
// with them, so the conventional array is fed too. -1: none the back-end knows.
struct ParameterArrays
{
    int cg = -1;
    int conventional = -1;
};

// Under glslv CG_ATTR10 gives generic array 10 and, as 10 - 8 = 2, texture coordinate array 2.
// Generic attributes other than 2, 3 and 8 to 15 have no conventional partner, and under other
// profiles none has one.
ParameterArrays parameterArrays(CGparameter parameter)
{
    using Arrays = mivoOpenGLVertexArrays;
    const CGresource resource = cgGetParameterResource(parameter);
    ParameterArrays arrays;
    if (resource >= CG_ATTR0 && resource <= CG_ATTR15)
    {
        arrays.cg = Arrays::kGeneric0 + (resource - CG_ATTR0);
        if (cgGetProgramProfile(cgGetParameterProgram(parameter)) != CG_PROFILE_GLSLV)
            return arrays;
        if (resource == CG_ATTR2)
            arrays.conventional = Arrays::kNormal;
        else if (resource == CG_ATTR3)
            arrays.conventional = Arrays::kColor;
        else if (resource >= CG_ATTR8)
            arrays.conventional = Arrays::kTexCoord0 + (resource - CG_ATTR8);
    }
    else if (resource == CG_POSITION0)
        arrays.cg = Arrays::kPosition;
    else if (resource == CG_NORMAL0)
        arrays.cg = Arrays::kNormal;
    else if (resource == CG_COLOR0)
        arrays.cg = Arrays::kColor;
    else if (resource >= CG_TEXCOORD0 && resource <= CG_TEXCOORD7)
        arrays.cg = Arrays::kTexCoord0 + (resource - CG_TEXCOORD0);
    return arrays;
}

// Stops feeding the parameter: its arrays are disabled and no drawing reads them.
void releaseParameterArrays(mivoOpenGLVertexArrays& vertexArrays, CGparameter parameter)
{
    const ParameterArrays arrays = parameterArrays(parameter);
    // Without a known slot the tracker cannot tell whether the array is on, so Cg is told to
    // disable it in any case.
    if (arrays.cg < 0)
        cgGLDisableClientState(parameter);
    else if (vertexArrays.enabled(arrays.cg))
    {
        cgGLDisableClientState(parameter);
        vertexArrays.noteDisabled(arrays.cg);
    }
    // Covers the conventional array as well, which Cg knows nothing of and would leave enabled.
    for (int slot : {arrays.cg, arrays.conventional})
        if (slot >= 0)
        {
            vertexArrays.disable(slot);
            vertexArrays.unclaim(slot);
        }
}

void deleteBuffer(uint32_t name)
{
    if (name)
    {
        const GLuint glName = name;
        mivoGL::glDeleteBuffersARB(1, &glName);
    }
}
} // namespace

mivoOpenGLVertexBuffer::~mivoOpenGLVertexBuffer()
{
    // Must come before the deletion, while the arrays still refer to a living buffer object.
    m_arrays.bufferDeleted(m_bufferName);
    deleteBuffer(m_bufferName);
}

void mivoOpenGLVertexBuffer::fill(mivoStatus& status, const float* data, int32_t count)
{
    // The name goes through a local because fillBuffer may replace it, while the old one is still
    // needed for the comparison below. m_count is passed as the capacity, so count() tells the
    // room in the buffer and not the size of the last fill.
    GLuint name = m_bufferName;
    const bool filled = fillBuffer(GL_ARRAY_BUFFER_ARB, name, m_count, m_kind, data, count, 16);
    if (name != m_bufferName)
        m_arrays.bufferDeleted(m_bufferName);
    m_bufferName = name;
    status.set(filled ? mivoStatus::kSuccess : mivoStatus::kFailure);
}

void mivoOpenGLVertexBuffer::bind(mivoStatus& status, mivoShaderVaryingParameter* parameter)
{
    auto* varying = static_cast<mivoCgShadingProgramVaryingParameter*>(parameter);
    bindCgParameter(status, varying->parameter(), varying->byteOffset());
}

void mivoOpenGLVertexBuffer::unbind(mivoStatus& status, mivoShaderVaryingParameter* parameter)
{
    unbindCgParameter(status, static_cast<mivoCgShadingProgramVaryingParameter*>(parameter)->parameter());
}

void mivoOpenGLVertexBuffer::bindCgParameter(mivoStatus& status, _CGparameter* parameter, int32_t byteOffset)
{
    if (!m_bufferName)
    {
        releaseParameterArrays(m_arrays, parameter);
        status.set(mivoStatus::kFailure);
        return;
    }
    const ParameterArrays arrays = parameterArrays(parameter);
    // The pointer call below takes its source from the buffer bound at that moment, so this
    // binding has to precede it.
    mivoGL::glBindBufferARB(GL_ARRAY_BUFFER_ARB, m_bufferName);
    if (arrays.cg < 0 || !m_arrays.enabled(arrays.cg))
        cgGLEnableClientState(parameter);
    const void* offset = reinterpret_cast<const void*>(static_cast<intptr_t>(byteOffset));
    // Four floats with stride 0 means tightly packed elements of 16 bytes; a byte offset of 32
    // starts at element 2.
    cgGLSetParameterPointer(parameter, 4, GL_FLOAT, 0, offset);
    if (arrays.cg >= 0)
    {
        m_arrays.noteEnabled(arrays.cg, m_bufferName);
        m_arrays.claim(arrays.cg);
    }
    if (arrays.conventional >= 0)
    {
        // The conventional array gets the same buffer and offset, so the program reads equal
        // values whichever of the two its driver uses.
        m_arrays.feed(arrays.conventional, m_bufferName, offset);
        m_arrays.claim(arrays.conventional);
    }
    status.set(mivoStatus::kSuccess);
}

void mivoOpenGLVertexBuffer::unbindCgParameter(mivoStatus& status, _CGparameter* parameter)
{
    if (!m_bufferName)
    {
        status.set(mivoStatus::kFailure);
        return;
    }
    releaseParameterArrays(m_arrays, parameter);
    status.set(mivoStatus::kSuccess);
}

// Name 0 stands for no buffer object, so it is ruled out before the tracker is asked.
bool mivoOpenGLVertexBuffer::clientStateEnabled() const
{
    return m_bufferName != 0 && m_arrays.reading(m_bufferName) != 0;
}

mivoOpenGLIndexBuffer::~mivoOpenGLIndexBuffer()
{
    deleteBuffer(m_bufferName);
}

void mivoOpenGLIndexBuffer::fill(mivoStatus& status, const uint32_t* data, int32_t count)
{
    GLuint name = m_bufferName;
    const bool filled = fillBuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, name, m_count, m_kind, data, count, 4);
    m_bufferName = name;
    status.set(filled ? mivoStatus::kSuccess : mivoStatus::kFailure);
}

void mivoOpenGLIndexBuffer::bind(mivoStatus& status)
{
    mivoGL::glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, m_bufferName);
    status.set(mivoStatus::kSuccess);
}

void mivoOpenGLIndexBuffer::unbind(mivoStatus& status)
{
    if (!m_bufferName)
    {
        status.set(mivoStatus::kFailure);
        return;
    }
    mivoGL::glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    status.set(mivoStatus::kSuccess);
}

// Draws the indices from `first` up to but not including `end`; `mode` is passed on as the OpenGL
// primitive type.
void mivoOpenGLIndexBuffer::draw(mivoStatus& status, int32_t first, int32_t end, int32_t mode)
{
    if (!m_bufferName)
    {
        status.set(mivoStatus::kFailure);
        return;
    }
    // The indices are this buffer's, and the vertices come from the arrays
    // bound vertex buffers feed, whatever was bound or enabled before.
    mivoGL::glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, m_bufferName);
    // Arrays left enabled by other code are turned off here, since OpenGL would read them for
    // every vertex of the draw.
    m_arrays.keepOnly(m_arrays.claimed());
    mivoOpenGLRenderer::beforeDrawing();
    // The last argument is a byte offset into the bound index buffer: first 6 and end 12 draw 6
    // indices starting at byte 24.
    glDrawElements(static_cast<GLenum>(mode), end - first, GL_UNSIGNED_INT,
                   reinterpret_cast<const void*>(static_cast<intptr_t>(first) * 4));
    mivoPassLog::drew();
    status.set(mivoStatus::kSuccess);
}
