/*
 * Times four small operations of the core math types: matrix product, matrix inverse, vector
 * transform and the culling test of a box. Each case builds its inputs from one shared sample
 * matrix before its loop, so the setup is not timed.
 */
#include "core/mivoBoundingBox.h"
#include "core/mivoFrustum.h"
#include "core/mivoMatrix.h"

#include <benchmark/benchmark.h>

namespace
{
// The scale factors multiply to 3, so an inverse exists, and being unequal they keep it from being
// a mere transpose.
mivoMatrix sampleMatrix()
{
    mivoMatrix m;
    m.rotate(0.7f, 1, 2, 3);
    m.scale(2, 0.5f, 3);
    m.translate(4, -5, 6);
    return m;
}

void matrixMultiply(benchmark::State& state)
{
    mivoMatrix m = sampleMatrix();
    const mivoMatrix r = sampleMatrix().transposed();
    for (auto _ : state)
    {
        // Each product feeds the next, so iterations cannot overlap.
        m = m.multiply(r);
        benchmark::DoNotOptimize(m);
    }
}
BENCHMARK(matrixMultiply);

void matrixInverse(benchmark::State& state)
{
    const mivoMatrix m = sampleMatrix();
    for (auto _ : state)
        benchmark::DoNotOptimize(m.inverse());
}
BENCHMARK(matrixInverse);

void transformVector(benchmark::State& state)
{
    const mivoMatrix m = sampleMatrix();
    mivoVector4 v(1, 2, 3, 1);
    for (auto _ : state)
    {
        v = m.transformVector(v);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(transformVector);

// The draw traversal's per-path test: a world-space box against a view.
void classifyTransformedBox(benchmark::State& state)
{
    mivoFrustum view;
    // Each pair bounds one axis: x + 1 = 0 and -x + 1 = 0 give x from -1 to 1.
    view.planes[0] = {1, 0, 0, 1};
    view.planes[1] = {-1, 0, 0, 1};
    view.planes[2] = {0, 1, 0, 1};
    view.planes[3] = {0, -1, 0, 1};
    view.planes[4] = {0, 0, 1, 1};
    view.planes[5] = {0, 0, -1, 1};
    const mivoMatrix world = sampleMatrix();
    const mivoBoundingBox box({-0.1f, -0.1f, -0.1f, 1}, {0.1f, 0.1f, 0.1f, 1});
    for (auto _ : state)
    {
        mivoBoundingBox worldBox = box.transformed(world);
        worldBox.makeAxisAligned();
        benchmark::DoNotOptimize(view.classifyBox(worldBox));
    }
}
BENCHMARK(classifyTransformedBox);
} // namespace

BENCHMARK_MAIN();
