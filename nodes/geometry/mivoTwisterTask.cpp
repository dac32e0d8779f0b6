/*
 * Holds two kernels that work on raw buffer tables: one moves a hanging chain a step onward, the
 * other bends a set of vertices along a row of frames. Each checks its counts, block sizes and
 * pointers before its first write, so a refused call returns false with the outputs unchanged. The
 * chain kernel reads its own outputs as the state left by the previous call, so those blocks must
 * persist between calls. The bending kernel keeps nothing and rebuilds its frames in the scratch
 * block each time.
 */
#include "nodes/geometry/mivoTwisterTask.h"

#include "core/mivoMatrix.h"
#include "core/mivoVector4.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace
{
constexpr uint64_t kVectorBytes = 16;

mivoVector4 wordsVector(const uint32_t* words)
{
    // The words carry the bit patterns of floats, so they are reinterpreted; a numeric conversion
    // would give quite different values.
    return {std::bit_cast<float>(words[0]), std::bit_cast<float>(words[1]), std::bit_cast<float>(words[2]),
            std::bit_cast<float>(words[3])};
}

mivoVector4 lerp(const mivoVector4& a, const mivoVector4& b, float f)
{
    return a * (1.0f - f) + b * f;
}

// A limited move from b toward a: by at most 0.2 of the way per unit apart.
mivoVector4 step(const mivoVector4& a, const mivoVector4& b)
{
    const mivoVector4 d = a - b;
    // At 0.1 apart the move is 0.1 of the way, 0.01; at 2 apart it is capped at 0.2 of the way,
    // 0.4. Small differences therefore fade slowly, which damps jitter.
    return b + d * std::min(d.length(), 0.2f);
}

// A block of zero bytes may have a null pointer, which lets a call with no vertices through. The
// caller must have compared the index with the table's count first.
bool holds(const mivoTaskBufferTable* table, uint32_t index, uint64_t bytes)
{
    return table->sizes[index] >= bytes && (bytes == 0 || table->pointers[index] != nullptr);
}
} // namespace

bool computeLineTask(uint32_t* arguments, mivoTaskBufferTable* inputs, uint32_t inputCount,
                     mivoTaskBufferTable* outputs, uint32_t outputCount, void*, uint32_t)
{
    const int32_t n = static_cast<int32_t>(arguments[0]);
    // The signed cast turns very large counts negative, so they fail here too. The input count is
    // tested before entry 2 of the table is read.
    if (n < 3 || inputCount < 3 || outputCount < 3 || !holds(inputs, 2, sizeof(mivoMatrix)))
        return false;
    const uint64_t bytes = kVectorBytes * static_cast<uint64_t>(n);
    for (uint32_t i = 0; i < 3; ++i)
        if (!holds(outputs, i, bytes))
            return false;
    const auto& t = *static_cast<const mivoMatrix*>(inputs->pointers[2]);
    auto* points = static_cast<mivoVector4*>(outputs->pointers[0]);
    auto* sides = static_cast<mivoVector4*>(outputs->pointers[1]);
    auto* binormals = static_cast<mivoVector4*>(outputs->pointers[2]);

    const mivoVector4 root = wordsVector(arguments + 4);
    const mivoVector4 first = wordsVector(arguments + 8);
    points[0] = t.transformVector(root);
    // The length of this first segment, after the matrix, becomes the length of the whole chain's
    // segments.
    points[1] = t.transformVector(root + first);
    for (int32_t s = 0; s + 2 < n; ++s)
    {
        // p and c are already this call's points, while next is still the previous call's value
        // and supplies the chain's inertia.
        const mivoVector4 p = points[s], c = points[s + 1], next = points[s + 2];
        const mivoVector4 segment = c - p;
        const mivoVector4 straight = c + segment;
        // The share of the way from the old point to the straight continuation: 1.0 at s 0, 0.94
        // at s 1, 0.76 at s 4 and 0.7 from s 5 on.
        const float stiffness = s < 5 ? 0.7f + 0.3f * static_cast<float>(5 - s) / 5.0f : 0.7f;
        const mivoVector4 goal = next + (straight - next) * stiffness + mivoVector4(0.0f, -0.004f, 0.0f, 0.0f);
        const mivoVector4 g = goal - c;
        // Rescales the step so that the new segment is as long as the one before it; the goal sets
        // only the direction.
        points[s + 2] = c + g * (segment.length() / g.length());
    }

    // The sum of the directions from point 1 to its two neighbours points to the inside of the
    // bend. The old side limits how far it may turn in one call.
    mivoVector4 v = step((points[0] - points[1]) + (points[2] - points[1]), sides[0]);
    sides[0] = v;
    mivoVector4 r;
    for (int32_t m = 0; m + 2 < n; ++m)
    {
        const mivoVector4 p = points[m], c = points[m + 1], next = points[m + 2];
        const mivoVector4 f = next - c;
        if (m == 0)
            r = f;
        const mivoVector4 e = p + v;
        // From e along r onto the plane through c perpendicular to f.
        const mivoVector4 b = e + r * (-f.dot(e - c) / f.dot(r));
        // Carried on before the length test, so the next joint projects along the right segment
        // even when this one is skipped.
        r = f;
        mivoVector4 q = (p - c) + (next - c);
        const float length = q.length();
        // On a nearly straight joint the two directions cancel and give no bend direction, so the
        // side of the previous call stays and v is carried on as it was.
        if (length >= 0.000001f)
        {
            // Half the bend direction and half the side carried from the joint before, so the
            // sides do not twist abruptly along the chain.
            q = (q / length) * 0.5f + (b - c) * 0.5f;
            v = step(q, sides[m + 1]);
            sides[m + 1] = v;
        }
    }
    sides[0] = sides[1];

    for (int32_t i = 0; i + 1 < n; ++i)
    {
        const mivoVector4 b = (points[i] - points[i + 1]).cross(sides[i]);
        // A near-zero cross product is stored as it is, since normalizing it would divide by
        // almost nothing.
        binormals[i] = b.length() > 0.000001f ? b.normalized() : b;
    }
    // The last point starts no segment, so it repeats its neighbour's binormal.
    binormals[n - 1] = binormals[n - 2];
    return true;
}

bool computeTentacleTask(uint32_t* arguments, mivoTaskBufferTable* inputs, uint32_t inputCount,
                         mivoTaskBufferTable* outputs, uint32_t outputCount, void* scratch, uint32_t scratchSize)
{
    const int32_t frames = static_cast<int32_t>(arguments[0]);
    const int32_t vertices = static_cast<int32_t>(arguments[1]);
    if (frames < 2 || vertices < 0 || inputCount < 5 || outputCount < 4)
        return false;
    const uint64_t s = static_cast<uint64_t>(frames), v = static_cast<uint64_t>(vertices);
    // One more sample than frames is needed, because the direction of frame i runs from sample i
    // to sample i + 1.
    if (!holds(inputs, 0, kVectorBytes * (s + 1)) || !holds(inputs, 1, kVectorBytes * s) ||
        !holds(inputs, 2, kVectorBytes * s) || !holds(inputs, 3, kVectorBytes * v) ||
        !holds(inputs, 4, kVectorBytes * v) || !holds(outputs, 0, kVectorBytes * v) ||
        !holds(outputs, 1, kVectorBytes * v) || !holds(outputs, 2, kVectorBytes) || !holds(outputs, 3, kVectorBytes))
        return false;
    if (scratch == nullptr || scratchSize < sizeof(mivoMatrix) * s)
        return false;
    const auto* samples = static_cast<const mivoVector4*>(inputs->pointers[0]);
    const auto* firstAxes = static_cast<const mivoVector4*>(inputs->pointers[1]);
    const auto* secondAxes = static_cast<const mivoVector4*>(inputs->pointers[2]);
    const auto* positions = static_cast<const mivoVector4*>(inputs->pointers[3]);
    const auto* normals = static_cast<const mivoVector4*>(inputs->pointers[4]);
    auto* bentPositions = static_cast<mivoVector4*>(outputs->pointers[0]);
    auto* bentNormals = static_cast<mivoVector4*>(outputs->pointers[1]);
    auto* minimum = static_cast<mivoVector4*>(outputs->pointers[2]);
    auto* maximum = static_cast<mivoVector4*>(outputs->pointers[3]);
    auto* frame = static_cast<mivoMatrix*>(scratch);

    for (int32_t i = 0; i < frames; ++i)
    {
        const mivoVector4 along = (samples[i + 1] - samples[i]).normalized();
        // The rows send a vertex's x to the first axis and its z to the second. There is no
        // translation; the sample position is added after the blend.
        const mivoVector4 rows[4] = {firstAxes[i], along, secondAxes[i], mivoVector4(0.0f, 0.0f, 0.0f, 1.0f)};
        for (int32_t row = 0; row < 4; ++row)
        {
            float* m = frame[i].m + 4 * row;
            m[0] = rows[row].x;
            m[1] = rows[row].y;
            m[2] = rows[row].z;
            m[3] = row == 3 ? 1.0f : 0.0f;
        }
    }

    // Starting from the opposite extremes lets the first vertex replace both corners. With no
    // vertices they are written out as they are, the minimum above the maximum.
    mivoVector4 low(3.4028235e38f, 3.4028235e38f, 3.4028235e38f, 1.0f);
    mivoVector4 high(-3.4028235e38f, -3.4028235e38f, -3.4028235e38f, 1.0f);
    const float last = static_cast<float>(frames - 1);
    for (int32_t k = 0; k < vertices; ++k)
    {
        const mivoVector4& x = positions[k];
        float g = last * x.y;
        // The negated test catches a NaN as well as a negative value, either of which would make
        // the index below invalid.
        if (!(g >= 0.0f))
            g = 0.0f;
        // With 5 frames, y 0.6 gives g 2.4, so h 2 and f 0.4. The inner limit keeps the cast in
        // range, the outer one keeps h + 1 a valid frame: y 1 gives h 3 and f 1.
        const int32_t h = std::min(static_cast<int32_t>(std::min(g, last)), frames - 2);
        const float f = g - static_cast<float>(h);
        // y is dropped here because it has already chosen the place along the samples; keeping it
        // would count the length twice.
        const mivoVector4 p(x.x, 0.0f, x.z, 1.0f);
        const mivoVector4 nv(normals[k].x, normals[k].y, normals[k].z, 0.0f);
        mivoVector4 bent =
            lerp(frame[h].transformVector(p), frame[h + 1].transformVector(p), f) + lerp(samples[h], samples[h + 1], f);
        bent.w = 1.0f;
        mivoVector4 normal = lerp(frame[h].transformVector(nv), frame[h + 1].transformVector(nv), f);
        // The vector sums of the blend give a point's w; a normal is a direction.
        normal.w = 0.0f;
        bentPositions[k] = bent;
        bentNormals[k] = normal;
        low.set(std::min(low.x, bent.x), std::min(low.y, bent.y), std::min(low.z, bent.z), 1.0f);
        high.set(std::max(high.x, bent.x), std::max(high.y, bent.y), std::max(high.z, bent.z), 1.0f);
    }
    *minimum = low;
    *maximum = high;
    return true;
}
