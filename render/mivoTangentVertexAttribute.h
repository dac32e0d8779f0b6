#pragma once

#include "render/mivoVertexAttribute.h"

#include <cstdint>

// Registers the task kernel "calculateTangentTask" once per process.
class mivoTangentCalculationTask
{
public:
    mivoTangentCalculationTask();
};

// "tangent": per-vertex tangents from "position", "normal", "texCoord0" and
// the "triangles" index stream. Each triangle's tangent is computed per
// corner on the task worker, in tasks of 1020 corners, then summed per vertex
// and normalised on the main thread. Triangles with an index outside the
// positions are skipped, and only whole triangles are read.
class mivoTangentVertexAttribute : public mivoVertexAttribute, private mivoTangentCalculationTask
{
public:
    static constexpr int32_t kCornersPerTask = 1020;

    // The stream has the storage kind of "position" (memory-buffer backed
    // becomes digest-keyed); the inputs of such meshes give up their system
    // copies afterwards.
    mivoStatus generate(const mivoVertexStreams& meshStreams, const mivoIndexStreams& indexSet) override;
    bool equals(const mivoVertexAttribute&) const override { return true; }
    std::string name() const override { return "tangent"; }

    // The tangents (four floats per vertex, w 0) of `vertexCount` vertices
    // from `indexCount` indices, the corner work on the task worker or, with
    // onWorker false, on the calling thread.
    static void calculate(const float* positions, const float* normals, const float* texCoords, int32_t vertexCount,
                          const uint32_t* indices, int32_t indexCount, float* tangents, bool onWorker);
};
