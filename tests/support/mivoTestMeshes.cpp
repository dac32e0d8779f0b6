/*
 * Fills a mesh with vertex streams and a triangle list from plain lists of numbers. build turns
 * each vertex into four floats per stream and adds the streams to the mesh.
 * coordinatesAcrossSquare looks up two of them by name and derives the texture coordinates from
 * the positions, so it has to come after build, the order buildSquare follows.
 */
#include "tests/support/mivoTestMeshes.h"

#include "graph/mivoMesh.h"
#include "render/mivoIndexStream.h"
#include "render/mivoStorageKind.h"
#include "render/mivoVertexStream.h"

namespace mivoTestMeshes
{
namespace
{
// Each element takes four floats, so component 1 of element 2 lands at data[9]. The stream is
// appended without a look at those present: building twice on one mesh adds every name twice.
void fillStream(mivoMesh& mesh, const char* name, const std::vector<std::array<float, 4>>& elements)
{
    auto* stream = new mivoVertexStream(name, eMivoStorageOwned, 0);
    float* data = stream->lock(static_cast<int32_t>(elements.size()), true);
    for (size_t i = 0; i < elements.size(); ++i)
        for (int c = 0; c < 4; ++c)
            data[4 * i + c] = elements[i][c];
    stream->unlock();
    mesh.vertexStreams().push_back(stream);
}
} // namespace

void build(mivoMesh& mesh, const std::vector<Vertex>& vertices, bool skinned, const std::vector<unsigned>& triangles)
{
    std::vector<std::array<float, 4>> positions, normals, coordinates, bones, weights;
    for (const Vertex& v : vertices)
    {
        // The fourth component is 1 for a position, a point, and 0 for the normal, a direction
        // that a translation must not move.
        positions.push_back({v.position[0], v.position[1], v.position[2], 1});
        normals.push_back({0, 0, 1, 0});
        coordinates.push_back({0, 0, 0, 0});
        bones.push_back(v.bones);
        weights.push_back(v.weights);
    }
    fillStream(mesh, "position", positions);
    fillStream(mesh, "normal", normals);
    fillStream(mesh, "texCoord0", coordinates);
    if (skinned)
    {
        fillStream(mesh, "weights0", weights);
        fillStream(mesh, "boneIndices0", bones);
    }
    std::vector<unsigned> order = triangles;
    if (order.empty())
        for (unsigned i = 0; i < vertices.size(); ++i)
            order.push_back(i);
    auto* list = new mivoIndexStream("triangles", eMivoStorageOwned, 0);
    uint32_t* indices = list->lock(static_cast<int32_t>(order.size()), true);
    for (size_t i = 0; i < order.size(); ++i)
        indices[i] = order[i];
    list->unlock();
    // The range counts indices, not triangles: 6 for two triangles.
    list->setDrawRange(0, static_cast<int32_t>(order.size()), mivoIndexStream::kTriangles);
    mesh.firstIndexStreamSet().push_back(list);
    mesh.setSkinned(skinned);
}

// The count must not exceed the number of vertices the streams were built with.
bool coordinatesAcrossSquare(mivoMesh& mesh, int count)
{
    mivoVertexStream* position = findVertexStream(mesh.vertexStreams(), "position");
    mivoVertexStream* coordinates = findVertexStream(mesh.vertexStreams(), "texCoord0");
    if (position == nullptr || coordinates == nullptr)
        return false;
    const float* p = position->lock(count, false);
    float* uv = coordinates->lock(count, true);
    for (int i = 0; i < count; ++i)
    {
        // The corner (-0.5, -0.5) gets (0, 0) and (0.5, 0.5) gets (1, 1); the other two components
        // are not written.
        uv[4 * i] = p[4 * i] + 0.5f;
        uv[4 * i + 1] = p[4 * i + 1] + 0.5f;
    }
    coordinates->unlock();
    position->unlock();
    return true;
}

void buildSquare(mivoMesh& mesh, bool plain)
{
    // Both triangles run anticlockwise seen from +z, the side the normals point to. The ends of
    // the shared diagonal are stored twice, so build can number the vertices 0 to 5 in order.
    build(mesh,
          {{{-0.5f, -0.5f, 0.0f}},
           {{0.5f, -0.5f, 0.0f}},
           {{0.5f, 0.5f, 0.0f}},
           {{-0.5f, -0.5f, 0.0f}},
           {{0.5f, 0.5f, 0.0f}},
           {{-0.5f, 0.5f, 0.0f}}},
          false);
    if (!plain)
        coordinatesAcrossSquare(mesh, 6);
}
} // namespace mivoTestMeshes
