#pragma once

#include "core/mivoMatrix.h"
#include "core/mivoVector4.h"

#include <gtest/gtest.h>

// Near-equality checks for the math types, naming the element that fails.

inline void expectVectorNear(const mivoVector4& actual, const mivoVector4& expected, float tolerance)
{
    for (unsigned i = 0; i < 4; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "component " << i;
}

inline void expectMatrixNear(const mivoMatrix& actual, const mivoMatrix& expected, float tolerance)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual.m[i], expected.m[i], tolerance) << "element " << i;
}

// Exact equality of every element (0 and -0 compare equal).
inline void expectMatrixEq(const mivoMatrix& actual, const mivoMatrix& expected)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(actual.m[i], expected.m[i]) << "element " << i;
}

inline mivoMatrix matrixFromElements(const float (&elements)[16])
{
    mivoMatrix out;
    for (int i = 0; i < 16; ++i)
        out.m[i] = elements[i];
    return out;
}
