#pragma once

#include "core/mivoQuaternion.h"
#include "core/mivoRandom.h"

#include <complex>
#include <cstdint>
#include <vector>

// Diffusion-limited aggregation on an integer grid: walkers launched on a
// circle (plane) or sphere (space) of the launch radius around the seed
// wander until a neighbouring cell is occupied, then stick there. The
// launch radius starts at 2 and follows the aggregate. The caller owns the
// occupancy grid (size cells per axis, 0 free, non-zero occupied) and keeps
// it for the generator's life; the working side N is size - 2.
//
// Motions ("mode"): 'R' random walk (the default: any other letter walks
// too), 'L' straight flight, 'S' (plane) straight launch drifting to the
// centre, 'P' (space) random walk launched with a polar-biased distribution.
template <class Point> class mivoDlaGenerator
{
public:
    mivoDlaGenerator(uint32_t* grid, int32_t size, char mode) : grid(grid), N(size - 2), mode(mode), size(size) {}
    virtual ~mivoDlaGenerator() = default;

    // Places count points, the seed included while it is not yet placed, as
    // (x / N, y / N, z / N, 1) with the unit normal pointing away from the
    // seed (the seed's normal is 0).
    virtual void growInto(int32_t count, float* positions, float* normals) = 0;
    // Appends the seed while it is not yet placed, then count walked points,
    // each as its coordinates divided by N.
    virtual void growList(std::vector<Point>& list, int32_t count) = 0;
    // Empties the grid and starts again from the seed with radius 2.
    virtual void reset() = 0;

    // The launch radius stays one cell inside the grid's outermost cells, so
    // the neighbour test of a walker never leaves the grid.
    int32_t maximumRadius() const { return N / 2 - 1; }

    mivoRandom random{0};
    uint32_t* grid;
    int32_t N;
    bool firstPoint = true;
    int32_t radius = 2;
    char mode;

protected:
    // Grows the radius after a stick at distance r.
    void widen(float r)
    {
        if (r >= float(radius - 2))
            radius = r < float(radius) ? radius + 1 : int32_t(r + 1.0f);
        if (radius > maximumRadius())
            radius = maximumRadius();
    }
    float uniform() { return float(random.next()) / 1770874.0f; }

    int32_t size;
};

// The plane aggregate: cell (x, y) of the walker at grid index
// (x + N/2) * size + (y + N/2).
class mivoComplexDlaGenerator : public mivoDlaGenerator<std::complex<float>>
{
public:
    mivoComplexDlaGenerator(uint32_t* grid, int32_t size, char mode);

    void growInto(int32_t count, float* positions, float* normals) override;
    void growList(std::vector<std::complex<float>>& list, int32_t count) override;
    void reset() override;

private:
    void placeSeed();
    // Walks until a walker sticks; marks its cell and returns it.
    void walk(int32_t& x, int32_t& y);
    bool touches(int32_t x, int32_t y) const;
    void mark(int32_t x, int32_t y);
};

// The space aggregate: cell (x, y, z) at grid index
// (x + N/2) * size² + (y + N/2) * size + (z + N/2). Points carry w = 0.
class mivoQuaternionDlaGenerator : public mivoDlaGenerator<mivoQuaternion>
{
public:
    mivoQuaternionDlaGenerator(uint32_t* grid, int32_t size, char mode);

    void growInto(int32_t count, float* positions, float* normals) override;
    void growList(std::vector<mivoQuaternion>& list, int32_t count) override;
    void reset() override;

private:
    void placeSeed();
    void walk(int32_t& x, int32_t& y, int32_t& z);
    bool touches(int32_t x, int32_t y, int32_t z) const;
    void mark(int32_t x, int32_t y, int32_t z);
    // A launch direction drawn uniformly on the sphere (theta, phi).
    void sphereAngles(float& theta, float& phi);
};
