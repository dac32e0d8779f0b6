#pragma once

#include <cmath>

// Single-precision wrappers of the C maths library: the argument is widened to
// double and the result rounded back to float.

inline float floatAbs(float v)
{
    return static_cast<float>(std::fabs(static_cast<double>(v)));
}

inline float floatSqrt(float v)
{
    return static_cast<float>(std::sqrt(static_cast<double>(v)));
}

inline float floatAsin(float v)
{
    return static_cast<float>(std::asin(static_cast<double>(v)));
}

inline float floatAcos(float v)
{
    return static_cast<float>(std::acos(static_cast<double>(v)));
}

inline float floatAtan2(float y, float x)
{
    return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
}
