/*
 * Computes one row of a parametric surface from three small programs, with a position, tangent and
 * normal for each column. The job checks its blocks, lays out stack and variables in the caller's
 * scratch, binds the x, y and z programs, then steps v along the row at a fixed u. Each column
 * evaluates the surface three times, the two displaced points giving the finite differences. The
 * programs share one stack and one variable array, so they run one after another.
 */
#include "nodes/geometry/mivoExpressionTask.h"

#include <bit>
#include <cmath>
#include <cstring>

mivoExpressionTask::mivoExpressionTask()
{
    // A function-local static is built once, so later constructions, including the task diffSJob
    // makes for itself, do not register the kernel again.
    static const mivoTaskRegistrar registrar(&diffSJob, "diffSJob");
}

namespace
{
struct Point
{
    float x, y, z;
};

Point evaluate(mivoExpressionTask& task, float u, float v)
{
    task.variables[0] = u;
    task.variables[1] = v;
    Point p;
    p.x = task.programs[0].run(task.stack.slots, task.variables);
    p.y = task.programs[1].run(task.stack.slots, task.variables);
    p.z = task.programs[2].run(task.stack.slots, task.variables);
    return p;
}

void put(float* out, float x, float y, float z)
{
    out[0] = x;
    out[1] = y;
    out[2] = z;
    out[3] = 0.0f;
}
} // namespace

bool diffSJob(uint32_t* arguments, mivoTaskBufferTable* inputs, uint32_t inputCount, mivoTaskBufferTable* outputs,
              uint32_t outputCount, void* scratch, uint32_t scratchSize)
{
    if (inputCount < 3 || outputCount < 3 || scratch == nullptr)
        return false;
    const uint32_t columns = arguments[0];
    const float u = std::bit_cast<float>(arguments[1]);
    const float minV = std::bit_cast<float>(arguments[4]);
    const float minU = std::bit_cast<float>(arguments[3]);
    const float maxU = std::bit_cast<float>(arguments[5]);
    const float maxV = std::bit_cast<float>(arguments[6]);
    const uint32_t capacity = arguments[7];
    // At least two values are required because evaluate writes u and v into slots 0 and 1.
    if (capacity < 2 || scratchSize < mivoExpressionTask::scratchSize(capacity) ||
        inputs->sizes[1] < 3 * sizeof(uint32_t) || inputs->sizes[2] < 4 * uint64_t(capacity) ||
        inputs->pointers[1] == nullptr || inputs->pointers[2] == nullptr)
        return false;
    for (uint32_t i = 0; i < 3; ++i)
        if (outputs->sizes[i] < 16 * uint64_t(columns) || (columns > 0 && outputs->pointers[i] == nullptr))
            return false;
    uint32_t counts[3];
    std::memcpy(counts, inputs->pointers[1], sizeof(counts));
    // Summed in 64 bits, since three 32-bit counts could wrap and then pass the size test.
    const uint64_t records = uint64_t(counts[0]) + counts[1] + counts[2];
    if (records * sizeof(mivoExpressionRecord) > inputs->sizes[0] || (records > 0 && inputs->pointers[0] == nullptr))
        return false;

    mivoExpressionTask task;
    auto* bytes = static_cast<unsigned char*>(scratch);
    task.stack =
        mivoExpressionStack(reinterpret_cast<mivoExpressionStackSlot*>(bytes), mivoExpressionTask::kStackSlots);
    std::memset(bytes, 0, mivoExpressionTask::kStackBytes);
    task.variables = reinterpret_cast<float*>(bytes + mivoExpressionTask::kStackBytes);
    std::memcpy(task.variables, inputs->pointers[2], 4 * size_t(capacity));
    const auto* code = static_cast<const mivoExpressionRecord*>(inputs->pointers[0]);
    for (int i = 0; i < 3; ++i)
    {
        if (counts[i] == 0)
            continue;
        task.programs[i] = {code, counts[i]};
        // The cursor moves on before the fit test, so a refused program does not shift the next
        // one: counts 4, 0 and 6 put the z program at record 4.
        code += counts[i];
        if (!task.programs[i].fits(mivoExpressionTask::kStackSlots, capacity))
            task.programs[i] = {};
    }

    // The difference steps take the sign of their range: u running from 1 to 0 gives hU = -0.0001,
    // so the frame follows the direction of the parameter.
    const float signU = (maxU - minU) / 4.0f < 0.0f ? -1.0f : 1.0f;
    // Five columns from 0 to 1 give a step of 0.25; a single column has no interval and gets 0
    // instead of a division by zero.
    const float stepV = columns > 1 ? (maxV - minV) / static_cast<float>(columns - 1) : 0.0f;
    const float signV = stepV < 0.0f ? -1.0f : 1.0f;
    const float hU = signU * 0.0001f;
    const float hV = signV * 0.0001f;
    auto* position = static_cast<float*>(outputs->pointers[0]);
    auto* normal = static_cast<float*>(outputs->pointers[1]);
    auto* tangent = static_cast<float*>(outputs->pointers[2]);
    float v = minV;
    for (uint32_t c = 0; c < columns; ++c)
    {
        const Point p = evaluate(task, u, v);
        position[0] = p.x;
        position[1] = p.y;
        position[2] = p.z;
        const Point alongU = evaluate(task, u + hU, v);
        const Point alongV = evaluate(task, u, v + hV);
        float a[3] = {alongU.x - p.x, alongU.y - p.y, alongU.z - p.z};
        float b[3] = {alongV.x - p.x, alongV.y - p.y, alongV.z - p.z};
        const float aa = a[0] * a[0] + a[1] * a[1] + a[2] * a[2];
        // A zero difference has no direction and stays zero. Otherwise it is normalised and
        // negated, so the tangent points against the u step.
        if (aa > 0.0f)
        {
            const float length = std::sqrt(aa);
            for (float& e : a)
                e = -e / length;
        }
        const float bb = b[0] * b[0] + b[1] * b[1] + b[2] * b[2];
        if (bb > 0.0f)
        {
            const float length = std::sqrt(bb);
            for (float& e : b)
                e = e / length;
        }
        put(tangent, a[0], a[1], a[2]);
        // For x = u, y = v, z = 0 with rising ranges, a is (-1, 0, 0) and b is (0, 1, 0), which
        // gives the normal (0, 0, -1).
        put(normal, a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]);
        v += stepV;
        position += 4;
        normal += 4;
        tangent += 4;
    }
    return true;
}
