/*
 * Sorts the triangles of an index stream by their distance along the view direction.
 * sortTrianglesByDepth gives each triangle a float depth and a 16-bit key, lets radixSortByDepth
 * permute the triangle numbers, and only then rewrites the index stream from a copy. The radix
 * sort works down from the key's high byte and hands short ranges to the insertion sort. The
 * working arrays come from the caller's buffers, so reserve has to succeed before they are used.
 */
#include "nodes/materials/mivoDepthSort.h"

#include "core/mivoLog.h"
#include "core/mivoMatrix.h"
#include "core/mivoVector4.h"
#include "graph/mivoDagPath.h"
#include "graph/mivoView.h"
#include "render/mivoIndexStream.h"
#include "render/mivoVertexStream.h"

#include <cmath>
#include <new>

namespace
{
constexpr uint32_t kInsertionSortRange = 32;
constexpr float kNear = 0.001f;
constexpr float kFar = 1000.0f;
} // namespace

int depthKeyDigit(uint16_t key, int level)
{
    if (level == 0)
        return key >> 8;
    if (level == 1)
        return key & 255;
    return 0;
}

void insertionSortByDepth(uint32_t* order, const float* depths, uint32_t lo, uint32_t hi)
{
    for (uint32_t i = lo + 1; i < hi; ++i)
    {
        const uint32_t v = order[i];
        const float depth = depths[v];
        uint32_t j = i;
        // The strict comparison is what leaves equal depths in their old order. Depths 5, 9, 7 end
        // as 9, 7, 5.
        while (j > lo && depths[order[j - 1]] < depth)
        {
            order[j] = order[j - 1];
            --j;
        }
        order[j] = v;
    }
}

void radixSortByDepth(uint32_t* order, uint32_t* scratch, const uint16_t* keys, const float* depths, uint32_t lo,
                      uint32_t hi, int level)
{
    if (lo >= hi || level > 2)
        return;
    if (hi - lo <= kInsertionSortRange)
    {
        insertionSortByDepth(order, depths, lo, hi);
        return;
    }

    // Counts are stored one slot up, so after the running sum counts[d] is where bucket d starts.
    // Digits 2, 0, 2 give starts 0, 1, 1 for buckets 0, 1, 2.
    uint32_t counts[257] = {};
    for (uint32_t i = lo; i < hi; ++i)
        ++counts[depthKeyDigit(keys[order[i]], level) + 1];
    for (int k = 1; k < 256; ++k)
        counts[k] += counts[k - 1];
    for (uint32_t i = lo; i < hi; ++i)
    {
        const int digit = depthKeyDigit(keys[order[i]], level);
        scratch[counts[digit]++] = order[i];
    }
    for (uint32_t j = 0; j < hi - lo; ++j)
        order[lo + j] = scratch[j];

    // The scatter has moved each start to its bucket's end, which is also the next bucket's start.
    // At level 2 everything falls in bucket 0 and the call at level 3 returns at once, so long
    // runs of equal keys keep their order.
    radixSortByDepth(order, scratch, keys, depths, lo, lo + counts[0], level + 1);
    for (int k = 1; k < 256; ++k)
        radixSortByDepth(order, scratch, keys, depths, lo + counts[k - 1], lo + counts[k], level + 1);
}

uint16_t depthKeyBits(float scaled)
{
    // 2^63 is exactly representable; every float below it converts in range.
    constexpr float kInt64Limit = 9223372036854775808.0f;
    int64_t whole = 0;
    // Tested first because a NaN fails both range comparisons and would reach the cast.
    if (std::isnan(scaled))
        whole = 0;
    else if (scaled >= kInt64Limit)
        whole = INT64_MAX;
    else if (scaled < -kInt64Limit)
        whole = INT64_MIN;
    else
        whole = static_cast<int64_t>(scaled);
    return static_cast<uint16_t>(static_cast<uint64_t>(whole) & 0xFFFFu);
}

bool mivoDepthSortBuffers::reserve(uint32_t triangles)
{
    if (triangles <= m_capacity)
        return true;
    // The old arrays go first, so old and new are not held together; nothing is copied over, since
    // each sort refills what it reads.
    release();
    m_depths.reset(new (std::nothrow) float[triangles]);
    m_order.reset(new (std::nothrow) uint32_t[triangles]);
    m_indexCopies.reset(new (std::nothrow) uint32_t[3 * static_cast<size_t>(triangles)]);
    m_keys.reset(new (std::nothrow) uint16_t[triangles]);
    if (!m_depths || !m_order || !m_indexCopies || !m_keys)
    {
        release();
        return false;
    }
    m_capacity = triangles;
    return true;
}

void mivoDepthSortBuffers::release()
{
    m_depths.reset();
    m_order.reset();
    m_indexCopies.reset();
    m_keys.reset();
    m_capacity = 0;
}

void sortTrianglesByDepth(mivoDepthSortBuffers& buffers, mivoVertexStream* positions, mivoIndexStream* indices,
                          mivoDagPath* path, const mivoView* view)
{
    if (positions == nullptr || indices == nullptr)
        return;
    const uint32_t indexCount = static_cast<uint32_t>(indices->count());
    const uint32_t triangles = indexCount / 3;
    if (!buffers.reserve(triangles))
    {
        logError("out of memory sorting the triangles of " + indices->name());
        return;
    }

    const int32_t vertexCount = positions->count();
    const float* points = positions->lock(vertexCount, false);
    uint32_t* stream = indices->lock(static_cast<int32_t>(indexCount), true);
    if (stream == nullptr || (points == nullptr && triangles > 0))
    {
        indices->unlock();
        return;
    }

    mivoVector4 eye(0.0f, 0.0f, 0.0f, 1.0f);
    mivoVector4 direction(0.0f, 0.0f, 0.0f, 1.0f);
    if (view != nullptr)
    {
        view->position(eye);
        view->viewDirection(direction);
    }
    direction.w = 0.0f;
    const mivoMatrix parent = path != nullptr ? path->parentWorldMatrix() : mivoMatrix::identity;
    eye = parent.inverse().transformVector(eye);
    // The direction goes through the transposed matrix because dot(d, M v) = dot(transpose(M) d,
    // v). This keeps the depth order right under uneven scale; normalising only rescales all
    // depths alike.
    direction = parent.transposed().transformVector(direction);
    direction.normalize();

    const float scale = 1.0f / (kFar - kNear);
    float* depths = buffers.depths();
    uint16_t* keys = buffers.keys();
    uint32_t* order = buffers.order();
    for (uint32_t t = 0; t < triangles; ++t)
    {
        const uint32_t* corners = stream + 3 * t;
        // Checked before any index is written, so returning here leaves the stream as it was.
        if (corners[0] >= static_cast<uint32_t>(vertexCount) || corners[1] >= static_cast<uint32_t>(vertexCount) ||
            corners[2] >= static_cast<uint32_t>(vertexCount))
        {
            logWarning("triangle " + std::to_string(t) + " of " + indices->name() +
                       " names a vertex past the positions; left unsorted");
            indices->unlock();
            return;
        }
        const float* a = points + 4 * corners[0];
        const float* b = points + 4 * corners[1];
        const float* c = points + 4 * corners[2];
        const float la = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
        const float lb = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
        const float lc = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
        const float weight = la + lb + lc;
        // All three corners at the origin: the centre is the origin too.
        float centre[3] = {0.0f, 0.0f, 0.0f};
        if (weight > 0.0f)
            for (int k = 0; k < 3; ++k)
                centre[k] = (a[k] * la + b[k] * lb + c[k] * lc) / weight;
        const float depth =
            (centre[0] - eye.x) * direction.x + (centre[1] - eye.y) * direction.y + (centre[2] - eye.z) * direction.z;
        depths[t] = depth;
        // The near distance maps to 65535 and the far one to 0, so ascending keys run from far to
        // near; halfway gives 32767.
        keys[t] = depthKeyBits((1.0f - (depth - kNear) * scale) * 65535.0f);
        order[t] = t;
    }

    // The index copies serve first as the radix sort's scratch, which needs one entry per
    // triangle, and are refilled with the old indices only after the sort.
    uint32_t* copies = buffers.indexCopies();
    radixSortByDepth(order, copies, keys, depths, 0, triangles, 0);

    for (uint32_t i = 0; i < 3 * triangles; ++i)
        copies[i] = stream[i];
    for (uint32_t j = 0; j < triangles; ++j)
        for (uint32_t k = 0; k < 3; ++k)
            stream[3 * j + k] = copies[3 * order[j] + k];
    indices->unlock();
}
