#pragma once

#include "core/mivoMatrix.h"
#include "core/mivoTaskDesc.h"

#include <cstdint>
#include <vector>

// Skinning of vertex data by bone matrices on the task worker (kernel
// "deformationTask"). Positions and normals are four floats per vertex;
// weights and bone indices hold `influences` floats per vertex, a bone index
// naming a position in the matrix list (-1: no bone).
namespace mivoMeshDeformation
{
// The task kernel: arguments vertex count, bone count, influences; inputs
// bone matrices, normal matrices, positions, normals, weights, bone indices;
// outputs the same positions and normals, deformed in place.
bool deformationTask(uint32_t* arguments, mivoTaskBufferTable* inputs, uint32_t inputCount,
                     mivoTaskBufferTable* outputs, uint32_t outputCount, void* scratch, uint32_t scratchSize);

// Registers the kernel with the task library; meshes do so when made.
void registerKernel();

// Vertices one task deforms for that many influences per vertex: a multiple of 4.
int32_t verticesPerTask(int32_t influences);

// Deforms the vertices in place on the worker, splitting them into tasks,
// and returns once every task has run. Bone indices outside the matrix list
// contribute nothing; a vertex left without any bone keeps its position and
// normal, and so does a normal whose weighted sum has no length.
void deform(const std::vector<mivoMatrix>& boneMatrices, float* positions, float* normals, int32_t vertexCount,
            const float* weights, const float* boneIndices, int32_t influences);
} // namespace mivoMeshDeformation
