#include "core/mivoNoise.h"

#include <cmath>

namespace
{
struct NoiseTables
{
    uint8_t permutation[512];
    uint8_t gradient[512]; // permutation & 15: the gradient selector per hash
};

NoiseTables makeTables()
{
    NoiseTables t;
    for (int i = 0; i < 256; ++i)
        t.permutation[i] = uint8_t(i);
    // The shuffle's own generator is part of the table's definition, so the
    // permutation never depends on the platform's rand().
    uint32_t s = 1;
    for (uint32_t i = 255; i >= 1; --i)
    {
        s = s * 214013u + 2531011u;
        const uint32_t r = (s >> 16) & 32767u;
        const uint32_t j = ((i + 1) * r) >> 15;
        const uint8_t swapped = t.permutation[i];
        t.permutation[i] = t.permutation[j];
        t.permutation[j] = swapped;
    }
    for (int k = 0; k < 256; ++k)
        t.permutation[256 + k] = t.permutation[k];
    for (int k = 0; k < 512; ++k)
        t.gradient[k] = t.permutation[k] & 15;
    return t;
}

// Built once, even when two threads ask first.
const NoiseTables& tables()
{
    static const NoiseTables t = makeTables();
    return t;
}

float fade(float t)
{
    return t * t * (3.0f - 2.0f * t);
}

float lerp(float a, float b, float t)
{
    return a + (b - a) * t;
}
} // namespace

void buildNoisePermutation()
{
    tables();
}

const uint8_t* noisePermutation()
{
    return tables().permutation;
}

float noiseGradient(int h, float x, float y, float z)
{
    switch (h)
    {
    case 0:
        return x + y;
    case 1:
        return -x + y;
    case 2:
        return x - y;
    case 3:
        return -x - y;
    case 4:
        return x + z;
    case 5:
        return -x + z;
    case 6:
        return x - z;
    case 7:
        return -x - z;
    case 8:
        return y + z;
    case 9:
        return -y + z;
    case 10:
        return y - z;
    case 11:
        return -y - z;
    case 12:
        return x + y;
    case 13:
        return -x + y;
    case 14:
        return y - z;
    case 15:
        return -y - z;
    default:
        return 0.0f;
    }
}

namespace
{
// The lattice cell of a whole-number coordinate, modulo 256. A float of 2^31
// or more in size is a multiple of 256, so its cell is 0; only smaller ones
// are converted to int (beyond its range the conversion is undefined).
int latticeCell(float floored)
{
    return std::fabs(floored) < 2147483648.0f ? int(floored) & 255 : 0;
}
} // namespace

float perlinNoise3(float x, float y, float z)
{
    // A NaN or an infinite coordinate has no cell and no place within one.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
        return 0.0f;
    const NoiseTables& t = tables();
    const uint8_t* P = t.permutation;
    const uint8_t* G = t.gradient;

    const float floorX = std::floor(x);
    const float floorY = std::floor(y);
    const float floorZ = std::floor(z);
    const int X = latticeCell(floorX);
    const int Y = latticeCell(floorY);
    const int Z = latticeCell(floorZ);
    const int X1 = (X + 1) & 255;
    const int Y1 = (Y + 1) & 255;
    const int Z1 = (Z + 1) & 255;
    const float fx = x - floorX;
    const float fy = y - floorY;
    const float fz = z - floorZ;

    const int A = P[X];
    const int AA = P[A + Y];
    const int AB = P[A + Y1];
    const int B = P[X1];
    const int BA = P[B + Y];
    const int BB = P[B + Y1];

    const float u = fade(fx);
    const float v = fade(fy);
    const float w = fade(fz);

    // Corners differing only in z first, then in y, then in x.
    const float c00 = lerp(noiseGradient(G[AA + Z], fx, fy, fz), noiseGradient(G[AA + Z1], fx, fy, fz - 1.0f), w);
    const float c10 =
        lerp(noiseGradient(G[BA + Z], fx - 1.0f, fy, fz), noiseGradient(G[BA + Z1], fx - 1.0f, fy, fz - 1.0f), w);
    const float c01 =
        lerp(noiseGradient(G[AB + Z], fx, fy - 1.0f, fz), noiseGradient(G[AB + Z1], fx, fy - 1.0f, fz - 1.0f), w);
    const float c11 = lerp(noiseGradient(G[BB + Z], fx - 1.0f, fy - 1.0f, fz),
                           noiseGradient(G[BB + Z1], fx - 1.0f, fy - 1.0f, fz - 1.0f), w);
    const float c0 = lerp(c00, c01, v);
    const float c1 = lerp(c10, c11, v);
    return lerp(c0, c1, u);
}

float perlinTurbulence(float x, float y, float z, float frequency, int octaves)
{
    float sum = 0.0f;
    float amplitude = 1.0f;
    float f = frequency;
    for (int octave = 0; octave < octaves; ++octave)
    {
        sum += std::fabs(perlinNoise3(x * f, y * f, z * f)) * amplitude;
        amplitude = float(double(amplitude) * double(0.57f));
        f = float(double(f) * double(2.07f));
    }
    return sum;
}
