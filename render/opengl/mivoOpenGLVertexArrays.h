#pragma once

#include <GL/gl.h>
#include <array>
#include <cstdint>

// The vertex arrays of one OpenGL context as the back-end has set them: which
// of the conventional arrays (position, normal, colour, texture-coordinate
// sets 0..7) and of the generic attribute arrays 0..15 are enabled, and the
// buffer object each enabled array reads.
//
// An array stays enabled until it is disabled, and a draw reads every enabled
// array its vertex processing takes in, whoever enabled it: Mesa lets an
// enabled generic array 0 stand for the position of every draw, and OpenGL
// turns an array whose buffer object is deleted into a client-memory array
// at its old offset. So every draw states the arrays it reads (keepOnly), and
// the arrays a deleted buffer fed are disabled with it. OpenGL is called only
// when an array's state changes. Arrays enabled by someone else are left
// alone. The renderer owns one; main thread only, with its context current.
class mivoOpenGLVertexArrays
{
public:
    // Slots, bits of a mask: the conventional arrays, then the generic ones.
    static constexpr int kPosition = 0;
    static constexpr int kNormal = 1;
    static constexpr int kColor = 2;
    static constexpr int kTexCoord0 = 3; // sets 0..7
    static constexpr int kTexCoordSets = 8;
    static constexpr int kGeneric0 = 16; // attributes 0..15
    static constexpr int kGenericCount = 16;
    static constexpr int kSlots = kGeneric0 + kGenericCount;
    using Mask = uint32_t;
    static constexpr Mask bit(int slot) { return Mask{1} << slot; }
    static constexpr bool isSlot(int slot)
    {
        return (slot >= 0 && slot < kTexCoord0 + kTexCoordSets) || (slot >= kGeneric0 && slot < kSlots);
    }

    // Points a conventional slot's array at `pointer` in the buffer bound to
    // GL_ARRAY_BUFFER (its name given; 0 for client memory), four floats an
    // element, and enables it.
    void feed(int slot, GLuint buffer, const void* pointer);
    // Record what another party (Cg's client-state calls) did to a slot:
    // enabled it, reading `buffer` now, or disabled it.
    void noteEnabled(int slot, GLuint buffer);
    void noteDisabled(int slot);
    void disable(int slot);
    // Disables every enabled array outside `used`.
    void keepOnly(Mask used);

    // The arrays that bound vertex buffers feed until they are unbound: what
    // a drawing of elements reads.
    void claim(int slot) { m_claimed |= bit(slot); }
    void unclaim(int slot) { m_claimed &= ~bit(slot); }
    Mask claimed() const { return m_claimed; }

    // The buffer object is deleted: the arrays reading it are disabled and unclaimed.
    void bufferDeleted(GLuint buffer);

    bool enabled(int slot) const { return (m_enabled & bit(slot)) != 0; }
    // The enabled arrays that read the buffer.
    Mask reading(GLuint buffer) const;

private:
    void setEnabled(int slot, bool enable);

    Mask m_enabled = 0;
    Mask m_claimed = 0;
    std::array<GLuint, kSlots> m_buffers{};
};
