#pragma once

#include <cstdint>

// How many GPU objects of each kind are alive: vertex and index buffers,
// textures, shading programs. A long run reads them to see that nothing
// piles up from one loop of the production to the next.
enum class mivoResourceKind : int32_t
{
    gpuBuffer,
    texture,
    shader,
};

namespace mivoResourceCounts
{
int32_t live(mivoResourceKind kind);
void add(mivoResourceKind kind, int32_t delta);
} // namespace mivoResourceCounts

// A member that counts its object among the live ones of the kind from its
// construction to its destruction.
template <mivoResourceKind Kind> class mivoLiveCount
{
public:
    mivoLiveCount() { mivoResourceCounts::add(Kind, 1); }
    mivoLiveCount(const mivoLiveCount&) : mivoLiveCount() {}
    mivoLiveCount& operator=(const mivoLiveCount&) { return *this; }
    ~mivoLiveCount() { mivoResourceCounts::add(Kind, -1); }
};
