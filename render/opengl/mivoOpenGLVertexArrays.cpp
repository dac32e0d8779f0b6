/*
 * Tracks which vertex arrays are enabled and which buffer feeds each slot, so that driver calls
 * are made only where the state has to change. Slots cover the conventional arrays, then texture
 * coordinate sets, then generic attributes, and a bit mask holds the enabled ones. Feeding a slot
 * enables it, keepOnly drops leftovers before a draw, and deleting a buffer releases the slots
 * that read it.
 */
#include "render/opengl/mivoOpenGLVertexArrays.h"

#include "render/opengl/mivoOpenGLEntryPoints.h"

#include <bit>

namespace
{
// Four floats of four bytes each.
constexpr GLsizei kElementBytes = 16;

GLenum conventionalArray(int slot)
{
    switch (slot)
    {
    case mivoOpenGLVertexArrays::kPosition:
        return GL_VERTEX_ARRAY;
    case mivoOpenGLVertexArrays::kNormal:
        return GL_NORMAL_ARRAY;
    case mivoOpenGLVertexArrays::kColor:
        return GL_COLOR_ARRAY;
    default:
        return GL_TEXTURE_COORD_ARRAY;
    }
}

// Texture-coordinate arrays are addressed through the client active unit,
// which is unit 0 between calls. False when the set cannot be addressed.
bool selectClientUnit(int set)
{
    // Without the entry point only set 0 exists, so it alone can be addressed.
    if (!mivoGL::glClientActiveTextureARB)
        return set == 0;
    mivoGL::glClientActiveTextureARB(GL_TEXTURE0_ARB + set);
    return true;
}

// Returns to unit 0, as selectClientUnit's callers expect; set 0 never left it.
void restoreClientUnit(int set)
{
    if (set != 0 && mivoGL::glClientActiveTextureARB)
        mivoGL::glClientActiveTextureARB(GL_TEXTURE0_ARB);
}
} // namespace

void mivoOpenGLVertexArrays::setEnabled(int slot, bool enable)
{
    if (slot >= kGeneric0)
    {
        const GLuint index = static_cast<GLuint>(slot - kGeneric0);
        if (enable && mivoGL::glEnableVertexAttribArrayARB)
            mivoGL::glEnableVertexAttribArrayARB(index);
        else if (!enable && mivoGL::glDisableVertexAttribArrayARB)
            mivoGL::glDisableVertexAttribArrayARB(index);
    }
    else if (slot >= kTexCoord0)
    {
        const int set = slot - kTexCoord0;
        // Returning here also skips the mask update, so an unreachable set is not recorded as
        // enabled.
        if (!selectClientUnit(set))
            return;
        if (enable)
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        else
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        restoreClientUnit(set);
    }
    else if (enable)
    {
        glEnableClientState(conventionalArray(slot));
    }
    else
    {
        glDisableClientState(conventionalArray(slot));
    }
    if (enable)
        m_enabled |= bit(slot);
    else
        m_enabled &= ~bit(slot);
}

// The pointer calls capture the array buffer bound at that moment, and nothing here binds one, so
// the caller must have bound `buffer` already.
void mivoOpenGLVertexArrays::feed(int slot, GLuint buffer, const void* pointer)
{
    switch (slot)
    {
    case kPosition:
        glVertexPointer(4, GL_FLOAT, 0, pointer);
        break;
    case kNormal:
        // Three components of each four-float element.
        glNormalPointer(GL_FLOAT, kElementBytes, pointer);
        break;
    case kColor:
        glColorPointer(4, GL_FLOAT, 0, pointer);
        break;
    default:
    {
        const int set = slot - kTexCoord0;
        // Slots outside the texture coordinate range are ignored before m_buffers is written.
        if (set < 0 || set >= kTexCoordSets || !selectClientUnit(set))
            return;
        glTexCoordPointer(4, GL_FLOAT, 0, pointer);
        restoreClientUnit(set);
        break;
    }
    }
    m_buffers[slot] = buffer;
    if (!enabled(slot))
        setEnabled(slot, true);
}

// Records an array enabled elsewhere without calling the driver; slots out of range are ignored.
void mivoOpenGLVertexArrays::noteEnabled(int slot, GLuint buffer)
{
    if (!isSlot(slot))
        return;
    m_enabled |= bit(slot);
    m_buffers[slot] = buffer;
}

void mivoOpenGLVertexArrays::noteDisabled(int slot)
{
    if (isSlot(slot))
        m_enabled &= ~bit(slot);
}

void mivoOpenGLVertexArrays::disable(int slot)
{
    if (isSlot(slot) && enabled(slot))
        setEnabled(slot, false);
}

void mivoOpenGLVertexArrays::keepOnly(Mask used)
{
    // Each pass clears the lowest set bit. With 1011 enabled and 0010 used, stale is 1001, so
    // slots 0 and 3 are disabled.
    for (Mask stale = m_enabled & ~used; stale != 0; stale &= stale - 1)
        setEnabled(std::countr_zero(stale), false);
}

void mivoOpenGLVertexArrays::bufferDeleted(GLuint buffer)
{
    // Zero stands for no buffer; going on would disable slots that no deleted buffer fed.
    if (buffer == 0)
        return;
    for (int slot = 0; slot < kSlots; ++slot)
    {
        if (m_buffers[slot] != buffer)
            continue;
        // Disabled before the record is wiped, so no enabled array keeps pointing into the deleted
        // buffer.
        disable(slot);
        unclaim(slot);
        m_buffers[slot] = 0;
    }
}

mivoOpenGLVertexArrays::Mask mivoOpenGLVertexArrays::reading(GLuint buffer) const
{
    Mask readers = 0;
    // A disabled slot still remembers its last buffer, so the enabled bit is tested too.
    for (int slot = 0; slot < kSlots; ++slot)
        if (m_buffers[slot] == buffer && enabled(slot))
            readers |= bit(slot);
    return readers;
}
