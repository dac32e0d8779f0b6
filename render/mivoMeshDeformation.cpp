/*
 * Blends vertices by weighted bone matrices, cutting the work into tasks that run on the task
 * queue. deform prepares one set of normal matrices, points each task at its own slice of the
 * caller's arrays and waits for all of them; deformationTask then does the arithmetic for one
 * slice. The slices do not overlap, so the tasks write in place without locking. registerKernel
 * has to run before deform, which looks the kernel up by name.
 */
#include "render/mivoMeshDeformation.h"

#include "core/mivoTaskLibrary.h"
#include "core/mivoTaskQueue.h"

#include <cmath>
#include <cstring>

namespace mivoMeshDeformation
{
namespace
{
// The product is formed in 64 bits and then narrowed, so it has to stay below 4 GiB.
uint32_t byteCount(int64_t count, int64_t bytesPerItem)
{
    return static_cast<uint32_t>(count * bytesPerItem);
}
} // namespace

bool deformationTask(uint32_t* arguments, mivoTaskBufferTable* inputs, uint32_t, mivoTaskBufferTable*, uint32_t, void*,
                     uint32_t)
{
    const int32_t count = static_cast<int32_t>(arguments[0]);
    const int32_t bones = static_cast<int32_t>(arguments[1]);
    const int32_t influences = static_cast<int32_t>(arguments[2]);
    const auto* boneMatrices = static_cast<const mivoMatrix*>(inputs->pointers[0]);
    const auto* normalMatrices = static_cast<const mivoMatrix*>(inputs->pointers[1]);
    auto* positions = static_cast<float*>(inputs->pointers[2]);
    auto* normals = static_cast<float*>(inputs->pointers[3]);
    const auto* weights = static_cast<const float*>(inputs->pointers[4]);
    const auto* boneIndices = static_cast<const float*>(inputs->pointers[5]);

    for (int32_t i = 0; i < count; ++i)
    {
        float* position = positions + 4 * i;
        float* normal = normals + 4 * i;
        // The fourth component is 1 for a position, so that a bone's translation moves it, and 0
        // for a normal, which only turns.
        const mivoVector4 p(position[0], position[1], position[2], 1.0f);
        const mivoVector4 n(normal[0], normal[1], normal[2], 0.0f);
        float sumP[3] = {0.0f, 0.0f, 0.0f};
        float sumN[3] = {0.0f, 0.0f, 0.0f};
        bool moved = false;
        for (int32_t j = 0; j < influences; ++j)
        {
            const float weight = weights[i * influences + j];
            const float boneValue = boneIndices[i * influences + j];
            // The index truncates to a bone; -1 means none, and an index past
            // the list would read beyond it.
            if (!(boneValue > -1.0f && boneValue < static_cast<float>(bones)))
                continue;
            const int32_t bone = static_cast<int32_t>(boneValue);
            moved = true;
            const mivoVector4 movedP = boneMatrices[bone].transformVector(p);
            const mivoVector4 movedN = normalMatrices[bone].transformVector(n);
            // Weights are used as given and the share of a skipped influence is not spread over
            // the others: valid weights of 0.5 and 0.25 scale the blended position to 0.75.
            sumP[0] += movedP.x * weight;
            sumP[1] += movedP.y * weight;
            sumP[2] += movedP.z * weight;
            sumN[0] += movedN.x * weight;
            sumN[1] += movedN.y * weight;
            sumN[2] += movedN.z * weight;
        }
        // A vertex that no bone moves keeps its bind pose, as a mesh without
        // skin streams does, rather than falling to the origin.
        if (!moved)
            continue;
        // Written only after all influences are summed, because each bone must transform the
        // original vertex. The result replaces the input, so a second deform needs the bind pose
        // copied in again.
        position[0] = sumP[0];
        position[1] = sumP[1];
        position[2] = sumP[2];
        position[3] = 1.0f;
        // A normal the bones cancel out (or weigh at 0) has no direction to
        // take: it keeps the one it had.
        const float length = std::sqrt(sumN[0] * sumN[0] + sumN[1] * sumN[1] + sumN[2] * sumN[2]);
        // Blending shortens normals: two unit normals at right angles, weighted 0.5 each, sum to a
        // length of about 0.707, so the sum is scaled back to 1.
        if (length > 0.0f)
        {
            normal[0] = sumN[0] / length;
            normal[1] = sumN[1] / length;
            normal[2] = sumN[2] / length;
        }
    }
    return true;
}

void registerKernel()
{
    // The local static is built on the first call only, so calling this for each mesh registers
    // the kernel once.
    static const mivoTaskRegistrar registrar(&deformationTask, "deformationTask");
}

int32_t verticesPerTask(int32_t influences)
{
    // For 4 influences this gives 16384 / 4 / 4 = 1024 vertices; for 3 it gives 1365, rounded down
    // to 1364. The influence count must not be 0.
    const int32_t vertices = ((16384 / influences) / 4) & ~3;
    // Past 1024 influences the split would give empty tasks.
    return vertices < 4 ? 4 : vertices;
}

void deform(const std::vector<mivoMatrix>& boneMatrices, float* positions, float* normals, int32_t vertexCount,
            const float* weights, const float* boneIndices, int32_t influences)
{
    // This also keeps a zero influence count away from the division in verticesPerTask.
    if (vertexCount <= 0 || influences <= 0)
        return;
    const int32_t bones = static_cast<int32_t>(boneMatrices.size());
    std::vector<mivoMatrix> normalMatrices;
    normalMatrices.reserve(boneMatrices.size());
    for (const mivoMatrix& bone : boneMatrices)
        normalMatrices.push_back(bone.orthonormalized());

    const uint32_t kernel = mivoTaskLibrary::instance()->findTask("deformationTask");
    const int32_t perTask = verticesPerTask(influences);
    std::vector<mivoTaskDesc*> tasks;
    for (int32_t first = 0; first < vertexCount; first += perTask)
    {
        // The last task takes the rest: 3000 vertices with 4 influences become 1024, 1024 and 952.
        const int32_t count = vertexCount - first < perTask ? vertexCount - first : perTask;
        const int64_t firstValue = static_cast<int64_t>(first) * influences;
        mivoTaskDesc* task = acquireTaskDesc();
        task->taskId = kernel;
        task->arguments[0] = static_cast<uint32_t>(count);
        task->arguments[1] = static_cast<uint32_t>(bones);
        task->arguments[2] = static_cast<uint32_t>(influences);
        task->inputCount = 6;
        task->inputs.pointers[0] = const_cast<mivoMatrix*>(boneMatrices.data());
        task->inputs.sizes[0] = byteCount(bones, sizeof(mivoMatrix));
        task->inputs.pointers[1] = normalMatrices.data();
        task->inputs.sizes[1] = byteCount(bones, sizeof(mivoMatrix));
        // The pointers are moved to the slice's first vertex, so the kernel counts from 0 in each
        // task.
        task->inputs.pointers[2] = positions + 4 * static_cast<int64_t>(first);
        task->inputs.sizes[2] = byteCount(count, 16);
        task->inputs.pointers[3] = normals + 4 * static_cast<int64_t>(first);
        task->inputs.sizes[3] = byteCount(count, 16);
        task->inputs.pointers[4] = const_cast<float*>(weights + firstValue);
        task->inputs.sizes[4] = byteCount(static_cast<int64_t>(count) * influences, 4);
        task->inputs.pointers[5] = const_cast<float*>(boneIndices + firstValue);
        task->inputs.sizes[5] = byteCount(static_cast<int64_t>(count) * influences, 4);
        task->outputCount = 2;
        task->outputs.pointers[0] = task->inputs.pointers[2];
        task->outputs.sizes[0] = task->inputs.sizes[2];
        task->outputs.pointers[1] = task->inputs.pointers[3];
        task->outputs.sizes[1] = task->inputs.sizes[3];
        task->submit();
        tasks.push_back(task);
    }
    mivoTaskQueue::instance()->kick();
    // The tasks point into the local normalMatrices and the caller's arrays, so returning before
    // the last one has finished would leave them reading freed memory.
    for (mivoTaskDesc* task : tasks)
    {
        task->wait();
        task->release(2);
    }
}
} // namespace mivoMeshDeformation
