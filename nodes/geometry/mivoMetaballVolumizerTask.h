#pragma once

#include "core/mivoTaskDesc.h"
#include "core/mivoTaskLibrary.h"

#include <cstdint>

// The value of a sample that lies outside the polygonised cube.
constexpr float kMivoMetaballOutside = -2000000.0f;
// The value of a region sample that no field task has computed yet.
constexpr float kMivoMetaballNotComputed = -3000000.0f;

// What the field task knows of its region: nx x ny x nz local points, the
// region's own points being (1, 1, 1) .. (nx - 2, ny - 2, nz - 2) less the
// outermost layer; local point (a, b, c) lies at origin + ((a - 1) s,
// (b - 1) s, (c - 1) s). 60 bytes.
struct mivoMetaballRegionRecord
{
    int32_t spare;
    float originX, originY, originZ;
    int32_t stackCapacity;
    int32_t nx, ny, nz;
    int32_t lastX, lastY, lastZ; // nx - 1, ny - 1, nz - 1
    int32_t sliceSize;           // nx ny
    int32_t sampleCount;         // nx ny nz
    float cellSize;
    float level;
};
static_assert(sizeof(mivoMetaballRegionRecord) == 60);

// A vertex of the surface before the vertex pass places it: the samples at
// both ends of its grid edge, the edge's axis and its start point. 24 bytes.
struct mivoMetaballEdgeVertex
{
    float f0;
    float f1;
    uint8_t axis;
    uint8_t unused[3];
    float x, y, z;
};
static_assert(sizeof(mivoMetaballEdgeVertex) == 24);

// One row of the axis table handed to the vertex task: the grid index step
// along the axis and the step in space. 16 bytes; row 3 is all zero.
struct mivoMetaballAxis
{
    int32_t indexStep;
    float dx, dy, dz;
};
static_assert(sizeof(mivoMetaballAxis) == 16);

// Cells one field task can hold open at once.
constexpr uint32_t kMivoMetaballTaskStack = 1024;

// Worker scratch a field task needs for a region of `samples` samples and
// `records` metaobject records: the open cells, a visited flag per sample,
// then the records moved into the region's frame.
uint32_t metaballFieldScratchSize(uint32_t samples, uint32_t records);

// "computeTask": computes the samples of one region near the surfaces its
// nine seed walks reach. Argument 0: record count. Inputs: the region record,
// the metaobject records, the 256-byte neighbour table. Output: the region's
// samples. Each cell it must drop because its stack is full is reported as
// engine error 55 once the region is done; the main thread computes what the
// region then lacks.
bool computeTask(uint32_t* arguments, mivoTaskBufferTable* inputs, uint32_t inputCount, mivoTaskBufferTable* outputs,
                 uint32_t outputCount, void* scratch, uint32_t scratchSize);

// "computeVerticesTask": places a chunk of surface vertices on their edges
// and gives each the normalised field gradient. Arguments: record count,
// vertex count, level (float). Inputs: the records, the chunk's edge
// vertices, the axis table. Outputs: the chunk's "position" and "normal"
// elements.
bool computeVerticesTask(uint32_t* arguments, mivoTaskBufferTable* inputs, uint32_t inputCount,
                         mivoTaskBufferTable* outputs, uint32_t outputCount, void* scratch, uint32_t scratchSize);

// The volumizer's task base: registers both kernels by name.
struct mivoMetaballVolumizerTask
{
    mivoMetaballVolumizerTask()
        : m_fieldTask(&computeTask, "computeTask"), m_verticesTask(&computeVerticesTask, "computeVerticesTask")
    {
    }

    mivoTaskRegistrar m_fieldTask;
    mivoTaskRegistrar m_verticesTask;
};
