#pragma once

#include <array>
#include <vector>

class mivoMesh;

// Small meshes built in memory for mesh and skinning tests.
namespace mivoTestMeshes
{
// One vertex: its place and up to four (bone index, weight) influences.
struct Vertex
{
    std::array<float, 3> position;
    std::array<float, 4> bones = {-1, -1, -1, -1};
    std::array<float, 4> weights = {0, 0, 0, 0};
};

// Owned streams "position", "normal" (0, 0, 1), "texCoord0" and, when
// skinned, "weights0" and "boneIndices0"; the first index set holds
// "triangles" over the given indices (all vertices in order when empty).
void build(mivoMesh& mesh, const std::vector<Vertex>& vertices, bool skinned,
           const std::vector<unsigned>& triangles = {});

// Sets "texCoord0" of the first count vertices to their x and y plus 0.5, so
// that a unit square centred on the origin gets coordinates across it (and
// its vertices a tangent); false when the mesh has no such stream.
bool coordinatesAcrossSquare(mivoMesh& mesh, int count);

// A unit square centred on the origin in the plane z = 0, as two triangles
// of six vertices; with coordinates across it (and so a tangent) unless
// plain.
void buildSquare(mivoMesh& mesh, bool plain = false);
} // namespace mivoTestMeshes
