#pragma once

#include <cstdint>

// Caps shared by node types on what their attributes may ask for, for counts
// no rule of their own bounds. A node checks a count against its cap with
// mivoDependencyNode::withinLimit before it allocates, loops or makes a GPU
// object with it.
namespace mivoLimits
{
// What one value of an attribute, at its cap, may add to the player's peak
// resident memory: every copy the value makes the process hold, the
// driver's copies of its GPU buffers included. A node whose count costs
// memory sets its cap from this budget and the bytes one element costs it.
inline constexpr int64_t kMaxValueBytes = int64_t(512) << 20;
// Vertices (or points, particles, instances) of one procedural mesh drawn
// every frame. Software OpenGL transforms each on the processor: 2^19 of them
// (a differential surface of 724 x 724, rebuilt every frame) keep the
// harbour's frame within about three and a half times its own, and their
// streams, with the driver's copies, well within kMaxValueBytes. Nodes
// whose vertices cost more a frame have lower caps of their own.
inline constexpr int64_t kMaxVertices = int64_t(1) << 19;
// What a scene's graph holds, estimated as its script builds it: a node's
// own part (its object, attribute lists, name maps and DAG path) and each
// attribute made for its nodes (the attribute object with its links and
// records), at most over the node types a script creates by name (the
// heaviest, a native mesh, holds 0.92 of its estimate; a transform, 51
// attributes, holds 9.7 KB of 15.8 KB), and the room reserved for array
// elements at its size. bench/mivoTransformBench measures every type against
// this estimate (BM_NodeTypeMemory). A scene whose estimate passes
// kMaxValueBytes is refused whole: about 33,000 transforms, where a
// production has hundreds of nodes.
inline constexpr int64_t kSceneNodeBytes = 1536;
inline constexpr int64_t kSceneAttributeBytes = 288;
// Bytes of one working buffer or grid a node allocates.
inline constexpr int64_t kMaxBytes = int64_t(1) << 30;
} // namespace mivoLimits
