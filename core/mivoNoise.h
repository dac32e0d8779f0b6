#pragma once

#include <cstdint>

// Three-dimensional gradient noise over a permutation shuffled identically in
// every run, so procedural content looks the same each time.

// Noise at a point; 0 at every lattice point, and 0 where a coordinate is NaN
// or infinite. The lattice repeats every 256 cells along each axis, at any
// coordinate a float holds. Builds the tables on first use.
float perlinNoise3(float x, float y, float z);

// Sum of |noise| over octaves, each at 2.07 times the frequency and 0.57 times
// the amplitude of the one before; 0 for fewer than one octave.
float perlinTurbulence(float x, float y, float z, float frequency, int octaves);

// Builds the permutation and gradient-selector tables (once; later calls do
// nothing, since the tables never change).
void buildNoisePermutation();

// The gradient of hash value h (0 to 15) applied to a corner's offsets; 0 for
// any other h.
float noiseGradient(int h, float x, float y, float z);

// The 512-entry permutation table, P[256 + k] = P[k]; built when needed.
const uint8_t* noisePermutation();
