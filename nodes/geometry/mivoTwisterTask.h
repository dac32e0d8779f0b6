#pragma once

#include "core/mivoTaskDesc.h"
#include "core/mivoTaskLibrary.h"

#include <cstdint>

// "computeLineTask": a chain of n points (argument 0, at least 3) hanging
// from the root A (argument words 4 to 7) with the first step B (words 8 to
// 11), both carried by the matrix of input 2: every segment keeps the length
// of the one before, bends toward its straight continuation (stiffer near
// the root) and sags by 0.004 in y. Outputs 0, 1, 2: the n points, a side
// vector per point and a binormal per point (16 bytes each); outputs 0 and 1
// hold the previous state, which the chain moves from. Descriptors with
// smaller blocks are refused untouched.
bool computeLineTask(uint32_t* arguments, mivoTaskBufferTable* inputs, uint32_t inputCount,
                     mivoTaskBufferTable* outputs, uint32_t outputCount, void* scratch, uint32_t scratchSize);

// "computeTentacleTask": bends V vertices (argument 1) along S frames
// (argument 0, at least 2). Inputs: S + 1 sample positions, S first axes,
// S second axes, the V positions (y along the tentacle from 0 to 1, x and z
// across it) and the V normals. Outputs: the bent positions (w 1) and normals (w 0),
// then the minimum and the maximum of the bent positions. Scratch: S x 64
// bytes. A y outside 0 to 1 uses the first or last pair of frames.
bool computeTentacleTask(uint32_t* arguments, mivoTaskBufferTable* inputs, uint32_t inputCount,
                         mivoTaskBufferTable* outputs, uint32_t outputCount, void* scratch, uint32_t scratchSize);

// The tentacle surface's task base: registers both kernels by name.
struct mivoTwisterTask
{
    mivoTwisterTask()
        : m_lineTask(&computeLineTask, "computeLineTask"), m_tentacleTask(&computeTentacleTask, "computeTentacleTask")
    {
    }

    mivoTaskRegistrar m_lineTask;
    mivoTaskRegistrar m_tentacleTask;
};
