#pragma once

#include <cstdint>
#include <memory>

class mivoDagPath;
class mivoIndexStream;
class mivoVertexStream;
class mivoView;

// Back-to-front ordering of transparent items (triangles, particles,
// instances) by 16-bit depth keys, a smaller key being farther away. The
// sorts permute an array of item numbers ("order") and read the keys and
// float depths by item number; they allocate nothing.

// Byte `level` of a key: the high byte for level 0, the low byte for level 1,
// 0 for level 2 (which gathers a range into one bucket).
int depthKeyDigit(uint16_t key, int level);

// Orders positions lo .. hi - 1 of order by depth, larger depth first;
// entries of equal depth keep their order.
void insertionSortByDepth(uint32_t* order, const float* depths, uint32_t lo, uint32_t hi);

// Orders positions lo .. hi - 1 of order by ascending key, most significant
// byte first; ranges of 32 entries or fewer are ordered by their float
// depths instead. scratch holds at least hi - lo entries. Callers pass lo 0,
// hi the item count and level 0.
void radixSortByDepth(uint32_t* order, uint32_t* scratch, const uint16_t* keys, const float* depths, uint32_t lo,
                      uint32_t hi, int level);

// The low 16 bits of a scaled depth truncated toward zero. The value is
// first brought into a 64-bit integer (saturating outside its range, 0 for
// a NaN), so depths outside the near-far band wrap around instead of
// converting out of range.
uint16_t depthKeyBits(float scaled);

// The triangle sort's working buffers, shared by every surface shader: one
// capacity in triangles for depths, order, index copies (three per
// triangle) and keys. They only grow; release frees them.
class mivoDepthSortBuffers
{
public:
    // Makes room for `triangles` triangles when the capacity is smaller
    // (dropping the old contents); false, with nothing held, when memory runs out.
    bool reserve(uint32_t triangles);
    // Frees the four buffers; the capacity is 0 again.
    void release();

    uint32_t capacity() const { return m_capacity; }
    float* depths() const { return m_depths.get(); }
    uint32_t* order() const { return m_order.get(); }
    uint32_t* indexCopies() const { return m_indexCopies.get(); }
    uint16_t* keys() const { return m_keys.get(); }

private:
    std::unique_ptr<float[]> m_depths;
    std::unique_ptr<uint32_t[]> m_order;
    std::unique_ptr<uint32_t[]> m_indexCopies;
    std::unique_ptr<uint16_t[]> m_keys;
    uint32_t m_capacity = 0;
};

// Reorders the triangles of a triangle-list index stream back to front as
// seen from `view` (null: no view, every depth 0, the order kept). The eye
// and view direction are brought into the space of the path's parent (the
// world for a root or null path); a triangle's depth is taken at the centre
// of its corners weighted by their distances from the object's origin.
// Indices past the last multiple of 3 stay where they are. A triangle naming
// a vertex the position stream lacks leaves the stream unsorted (warning).
// Nothing happens when either stream is missing. Main thread only.
void sortTrianglesByDepth(mivoDepthSortBuffers& buffers, mivoVertexStream* positions, mivoIndexStream* indices,
                          mivoDagPath* path, const mivoView* view);
