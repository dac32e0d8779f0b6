/*
 * Builds a tangent stream for a mesh from its positions, normals, texture coordinates and triangle
 * indices. generate() finds and locks the streams and passes raw pointers to calculate(), which
 * copies the indexed data out per corner, has the kernel compute one tangent per corner, and adds
 * the results up per vertex. The kernel runs either in batches on the task queue or directly on
 * the calling thread, with the same code and buffer layout. Because corners are copied out first,
 * batches share no output and only the final summing touches shared vertices.
 */
#include "render/mivoTangentVertexAttribute.h"

#include "core/mivoLog.h"
#include "core/mivoTaskDesc.h"
#include "core/mivoTaskLibrary.h"
#include "core/mivoTaskQueue.h"
#include "core/mivoVector4.h"
#include "render/mivoStorageKind.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// Elements are four floats apart, so element 2 starts at data[8].
mivoVector4 element(const float* data, size_t i)
{
    return mivoVector4(data[4 * i], data[4 * i + 1], data[4 * i + 2], data[4 * i + 3]);
}

// Tangents of the corners of whole triangles: inputs are the corners'
// positions, normals and texture coordinates (four floats each), the output
// one tangent per corner.
bool calculateTangentTask(uint32_t* arguments, mivoTaskBufferTable* inputs, uint32_t, mivoTaskBufferTable* outputs,
                          uint32_t, void*, uint32_t)
{
    const uint32_t corners = arguments[0];
    const auto* positions = static_cast<const float*>(inputs->pointers[0]);
    const auto* normals = static_cast<const float*>(inputs->pointers[1]);
    const auto* texCoords = static_cast<const float*>(inputs->pointers[2]);
    auto* tangents = static_cast<float*>(outputs->pointers[0]);
    // All three corners must lie below the count, so one or two left over at the end are ignored.
    for (uint32_t first = 0; first + 2 < corners; first += 3)
    {
        const mivoVector4 p0 = element(positions, first);
        const mivoVector4 p1 = element(positions, first + 1);
        const mivoVector4 p2 = element(positions, first + 2);
        const mivoVector4 t0 = element(texCoords, first);
        const mivoVector4 t1 = element(texCoords, first + 1);
        const mivoVector4 t2 = element(texCoords, first + 2);
        float triangle[3];
        for (unsigned c = 0; c < 3; ++c)
        {
            // Each position component is solved separately as a plane over texture space: an edge
            // holds the change in that component, then the changes in u and v.
            const mivoVector4 e1(p1[c] - p0[c], t1.x - t0.x, t1.y - t0.y, 0.0f);
            const mivoVector4 e2(p2[c] - p0[c], t2.x - t0.x, t2.y - t0.y, 0.0f);
            mivoVector4 k = e1.cross(e2).normalized();
            // Negative values are replaced too, as the stored tangents expect.
            if (k.x < 0.0001f)
                k.x = 1.0f;
            // The slope of the component along u. With edges (2, 1, 0) and (0, 0, 1) the cross
            // product is (1, -2, 0), giving 2: the position moves 2 units per unit of u.
            // Normalising scales k.x and k.y alike, so it leaves their ratio unchanged but does
            // affect the threshold test above.
            triangle[c] = -k.y / k.x;
        }
        for (uint32_t corner = first; corner < first + 3; ++corner)
        {
            const mivoVector4 n = element(normals, corner);
            mivoVector4 t(triangle[0], triangle[1], triangle[2], 1.0f);
            // Subtracts the part along the corner's normal, so corners of one triangle can get
            // different tangents when their normals differ. The projection relies on normals of
            // unit length.
            t = (t - n * n.dot(t)).normalized();
            tangents[4 * corner] = t.x;
            tangents[4 * corner + 1] = t.y;
            tangents[4 * corner + 2] = t.z;
            // This w goes no further: calculate() sums only x, y and z and writes its own w.
            tangents[4 * corner + 3] = 1.0f;
        }
    }
    return true;
}

uint32_t tangentTaskId();

// Splits the corners into tasks and blocks until all are done. The task size is a multiple of
// three, so no triangle is cut in two: 2502 corners become tasks of 1020, 1020 and 462. Each task
// writes its own slice of cornerTangents, so the tasks need no locking among themselves.
void runOnWorker(std::vector<float>* corners, std::vector<float>& cornerTangents, int32_t cornerCount)
{
    const uint32_t taskId = tangentTaskId();
    std::vector<mivoTaskDesc*> tasks;
    for (int32_t first = 0; first < cornerCount; first += mivoTangentVertexAttribute::kCornersPerTask)
    {
        const int32_t count = std::min(mivoTangentVertexAttribute::kCornersPerTask, cornerCount - first);
        // Four floats of four bytes per corner, so a full task has 16320 bytes in each buffer.
        const uint32_t bytes = static_cast<uint32_t>(count) * 16;
        mivoTaskDesc* task = acquireTaskDesc();
        task->taskId = taskId;
        task->arguments[0] = static_cast<uint32_t>(count);
        task->inputCount = 3;
        for (int i = 0; i < 3; ++i)
        {
            task->inputs.pointers[i] = corners[i].data() + 4 * static_cast<size_t>(first);
            task->inputs.sizes[i] = bytes;
        }
        task->outputCount = 1;
        task->outputs.pointers[0] = cornerTangents.data() + 4 * static_cast<size_t>(first);
        task->outputs.sizes[0] = bytes;
        task->submit();
        tasks.push_back(task);
    }
    mivoTaskQueue::instance()->kick();
    for (mivoTaskDesc* task : tasks)
    {
        // Tasks hold pointers into the caller's vectors, so every one must finish before this
        // function returns and those vectors are read or freed.
        task->wait();
        task->release(2);
    }
}
} // namespace

mivoTangentCalculationTask::mivoTangentCalculationTask()
{
    // A function-local static is constructed once, however many objects pass through here, so the
    // kernel is registered a single time.
    static const mivoTaskRegistrar registrar(calculateTangentTask, "calculateTangentTask");
}

namespace
{
uint32_t tangentTaskId()
{
    // Constructing this guarantees the kernel is registered before the lookup by name, since the
    // static calculate() can run without any tangent attribute object having been created.
    const mivoTangentCalculationTask registration;
    return mivoTaskLibrary::instance()->findTask("calculateTangentTask");
}
} // namespace

// The three inputs and the output must each have room for four floats per vertex, and vertexCount
// must not be negative.
void mivoTangentVertexAttribute::calculate(const float* positions, const float* normals, const float* texCoords,
                                           int32_t vertexCount, const uint32_t* indices, int32_t indexCount,
                                           float* tangents, bool onWorker)
{
    // Needed because the corner results are added into this buffer rather than assigned.
    std::fill(tangents, tangents + 4 * static_cast<size_t>(vertexCount), 0.0f);
    // Whole triangles whose corners all name existing vertices.
    std::vector<uint32_t> used;
    // A negative count would turn into a huge size_t, so it is raised to 0 first.
    used.reserve(static_cast<size_t>(std::max(indexCount, 0)));
    // Seven indices give two triangles, and the seventh is ignored.
    for (int32_t t = 0; t + 2 < indexCount; t += 3)
        if (indices[t] < static_cast<uint32_t>(vertexCount) && indices[t + 1] < static_cast<uint32_t>(vertexCount) &&
            indices[t + 2] < static_cast<uint32_t>(vertexCount))
            used.insert(used.end(), indices + t, indices + t + 3);
    const int32_t cornerCount = static_cast<int32_t>(used.size());

    std::vector<float> corners[3];
    const float* sources[3] = {positions, normals, texCoords};
    for (int i = 0; i < 3; ++i)
    {
        corners[i].resize(4 * used.size());
        for (size_t c = 0; c < used.size(); ++c)
            std::memcpy(&corners[i][4 * c], sources[i] + 4 * static_cast<size_t>(used[c]), 16);
    }
    std::vector<float> cornerTangents(4 * used.size());
    if (onWorker)
        runOnWorker(corners, cornerTangents, cornerCount);
    else if (cornerCount > 0)
    {
        uint32_t arguments[16] = {static_cast<uint32_t>(cornerCount)};
        mivoTaskBufferTable inputs{};
        for (int i = 0; i < 3; ++i)
            inputs.pointers[i] = corners[i].data();
        mivoTaskBufferTable outputs{};
        outputs.pointers[0] = cornerTangents.data();
        calculateTangentTask(arguments, &inputs, 3, &outputs, 1, nullptr, 0);
    }

    // Corners are added without weighting by triangle area. Two corners with (1, 0, 0) and (0, 1,
    // 0) sum to (1, 1, 0), which the next loop scales to about (0.707, 0.707, 0).
    for (size_t c = 0; c < used.size(); ++c)
        for (int k = 0; k < 3; ++k)
            tangents[4 * used[c] + k] += cornerTangents[4 * c + k];
    for (int32_t v = 0; v < vertexCount; ++v)
    {
        float* t = tangents + 4 * v;
        const float length = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
        // A vertex no triangle uses keeps (0, 0, 0).
        if (length > 0.0f)
            for (int k = 0; k < 3; ++k)
                t[k] /= length;
        t[3] = 0.0f;
    }
}

mivoStatus mivoTangentVertexAttribute::generate(const mivoVertexStreams& meshStreams, const mivoIndexStreams& indexSet)
{
    mivoVertexStream* position = findVertexStream(meshStreams, "position");
    mivoVertexStream* normal = findVertexStream(meshStreams, "normal");
    mivoVertexStream* texCoord = findVertexStream(meshStreams, "texCoord0");
    mivoIndexStream* triangles = findIndexStream(indexSet, "triangles");
    if (!position || !normal || !texCoord || !triangles)
        return mivoStatus(mivoStatus::kFailure);

    // The position count decides the number of tangents; surplus normals or texture coordinates
    // are ignored.
    const int32_t n = position->count();
    if (normal->count() < n || texCoord->count() < n)
    {
        logError("tangent generation: fewer normals or texture coordinates than positions");
        return mivoStatus(mivoStatus::kFailure);
    }
    int32_t kind = position->storageKind();
    if (kind == eMivoStorageMemoryBuffer)
        kind = eMivoStorageDigestKeyed;
    auto* tangent = new mivoVertexStream("tangent", kind, 1);
    float* tangents = tangent->lock(n, true);
    const float* texCoords = texCoord->lock(n, true);
    const float* normals = normal->lock(n, true);
    const float* positions = position->lock(n, true);
    const uint32_t* indices = triangles->lock(triangles->count(), true);
    // Null indices are accepted only for an empty index stream, in which case every tangent comes
    // out as zero.
    if (!tangents || !texCoords || !normals || !positions || (!indices && triangles->count() > 0))
    {
        logError("tangent generation: the mesh's streams do not hold " + std::to_string(n) + " vertices");
        delete tangent;
        return mivoStatus(mivoStatus::kFailure);
    }
    // Returns only when the worker tasks are finished, so the tangents are complete before the
    // unlock.
    calculate(positions, normals, texCoords, n, indices, triangles->count(), tangents, true);
    tangent->unlock();
    // The new stream is handed over only on success; the failure path above deletes it.
    m_generated.push_back(tangent);
    // Has to follow the calculation, which reads the locked input data.
    if (kind == eMivoStorageDigestKeyed)
    {
        triangles->releaseSystemCopy();
        position->releaseSystemCopy();
        normal->releaseSystemCopy();
        texCoord->releaseSystemCopy();
    }
    return mivoStatus();
}
