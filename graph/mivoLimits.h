#pragma once

#include <cstdint>

// Caps shared by node types on what their attributes may ask for, for counts
// no rule of their own bounds. A node checks a count against its cap with
// mivoDependencyNode::withinLimit before it allocates, loops or makes a GPU
// object with it.
namespace mivoLimits
{
// Vertices (or points, particles, instances) of one procedural mesh.
inline constexpr int64_t kMaxVertices = int64_t(1) << 24;
// Bytes of one working buffer or grid a node allocates.
inline constexpr int64_t kMaxBytes = int64_t(1) << 30;
} // namespace mivoLimits
