#pragma once

#include "core/mivoExpressionCompiler.h"
#include "core/mivoTaskDesc.h"
#include "core/mivoTaskLibrary.h"

#include <cstdint>

// What one "diffSJob" works on: the evaluation stack, the x, y and z
// programs and the variable values they read (u, v, then the node's dynamic
// attributes). The differential surface carries one as a base, whose
// construction registers the kernel.
struct mivoExpressionTask
{
    // The job's scratch: the stack's slots, then the variable values.
    static constexpr uint32_t kStackBytes = 1024;
    static constexpr uint32_t kStackSlots = kStackBytes / sizeof(mivoExpressionStackSlot);

    mivoExpressionTask();

    mivoExpressionStack stack{nullptr, 0};
    mivoExpressionProgramView programs[3];
    float* variables = nullptr;

    // Worker scratch for `valueCapacity` variable values.
    static uint32_t scratchSize(uint32_t valueCapacity) { return kStackBytes + 4 * valueCapacity; }
};

// "diffSJob": the points of one grid row of a differential surface and
// their finite-difference frames. Arguments: C (vertices of the row), u of
// the row (float), C, then midU, midV, madU, madV (floats) and the value
// capacity. Inputs: the records of the three programs one after another,
// their three record counts (16 bytes), the variable values. Outputs: the
// row's "position", "normal" and "tangent" elements, 16 x C bytes each. The
// w of the positions is left to the caller. Refused (false, nothing written)
// when a block or the scratch is smaller than the arguments say; a program
// that reaches past the stack or the values evaluates to 0.
bool diffSJob(uint32_t* arguments, mivoTaskBufferTable* inputs, uint32_t inputCount, mivoTaskBufferTable* outputs,
              uint32_t outputCount, void* scratch, uint32_t scratchSize);
