/*
 * Fills an animation curve with fixed keys, for tests that need a known repeating curve.
 */
#pragma once

#include "graph/mivoAnimCurve.h"

// Keys (0, 0), (1, 6000), (3, 12000), smooth, cycling after the last key.
inline void mivoFillCyclingCurve(mivoAnimCurve& curve)
{
    curve.resizeKeys(3);
    const float times[] = {0.0f, 1.0f, 3.0f};
    const float values[] = {0.0f, 6000.0f, 12000.0f};
    for (int i = 0; i < 3; ++i)
        *curve.key(i) = mivoAnimCurveKey(times[i], values[i], 0, 0, 0, 0, kMivoTangentSmooth, kMivoTangentSmooth);
    curve.setPostInfinity(kMivoInfinityCycle);
    // Smooth tangents depend on neighbouring keys, so they are computed once all three are in
    // place.
    curve.computeTangents();
}
