#pragma once

#include "core/mivoQuaternion.h"
#include "core/mivoRandom.h"

#include <algorithm>
#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>
#include <vector>

// Diffusion-limited aggregation on an integer grid: walkers launched on a
// circle (plane) or sphere (space) of the launch radius around the seed
// wander until a neighbouring cell is occupied, then stick there. The
// launch radius starts at 2 and follows the aggregate. The caller owns the
// occupancy grid (size cells per axis, 0 free, non-zero occupied), gives it
// empty and keeps it for the generator's life; the working side N is
// size - 2.
//
// Motions ("mode"): 'R' random walk (the default: any other letter walks
// too), 'L' straight flight, 'S' (plane) straight launch drifting to the
// centre, 'P' (space) random walk launched with a polar-biased distribution.
template <class Point> class mivoDlaGenerator
{
public:
    // `cells`: the cells of the grid.
    mivoDlaGenerator(uint32_t* grid, int32_t size, char mode, size_t cells)
        : grid(grid), N(size - 2), mode(mode), size(size), m_nearbyWords((cells + 63) / 64),
          m_nearby(static_cast<uint64_t*>(std::calloc(m_nearbyWords, sizeof(uint64_t))))
    {
        if (!m_nearby)
            throw std::bad_alloc();
    }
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

    // The random walk of one walker from its launch cell `at`, at most
    // `steps` steps, each the move drawn by nextInt over the moves' count and
    // undone when it leaves the launch sphere: true when the walker stuck,
    // at `at`.
    template <size_t Axes, size_t Moves>
    bool wander(std::array<int32_t, Axes>& at, const std::array<std::array<int32_t, Axes>, Moves>& moves, int32_t steps)
    {
        return wander(at, moves, steps, std::make_index_sequence<Axes>());
    }

    // The answer of the neighbour test at every cell of the grid, one bit a
    // cell at the cell's grid index: a walker asks it at every step, so each
    // stick sets the answer of the cells around it and the test is one read.
    bool nearby(size_t cell) const { return ((m_nearby[cell >> 6] >> (cell & 63)) & 1) != 0; }
    void setNearby(size_t cell) { m_nearby[cell >> 6] |= uint64_t(1) << (cell & 63); }
    void clearNearby() { std::fill(m_nearby.get(), m_nearby.get() + m_nearbyWords, uint64_t(0)); }

    int32_t size;

private:
    // The walk runs on copies, which the compiler keeps in registers (the
    // axes are spelled out, not looped over), and moves its cell's grid
    // index with it; a move is a table entry, not a branch the processor
    // cannot foresee.
    template <size_t Axes, size_t Moves, size_t... Axis>
    bool wander(std::array<int32_t, Axes>& at, const std::array<std::array<int32_t, Axes>, Moves>& moves, int32_t steps,
                std::index_sequence<Axis...>)
    {
        mivoRandom walker = random;
        std::array<int32_t, Axes> position = at;
        size_t cell = 0;
        ((cell = cell * size_t(size) + size_t(position[Axis] + N / 2)), ...);
        std::array<ptrdiff_t, Moves> offsets{};
        for (size_t m = 0; m < Moves; ++m)
            ((offsets[m] = offsets[m] * size + moves[m][Axis]), ...);
        const int32_t r2 = radius * radius;
        for (int32_t step = 0; step < steps; ++step)
        {
            if (nearby(cell))
            {
                random = walker;
                at = position;
                return true;
            }
            const uint32_t d = walker.nextInt(uint32_t(Moves));
            const std::array<int32_t, Axes> next{(position[Axis] + moves[d][Axis])...};
            if (((next[Axis] * next[Axis]) + ...) < r2)
            {
                position = next;
                cell = size_t(ptrdiff_t(cell) + offsets[d]);
            }
        }
        random = walker;
        return false;
    }

    struct FreeWords
    {
        void operator()(uint64_t* words) const { std::free(words); }
    };
    size_t m_nearbyWords;
    // Zeroed lazily, as the grid: pages no walker reaches are never touched.
    std::unique_ptr<uint64_t[], FreeWords> m_nearby;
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
    // One of the 8 cells around (x, y) is occupied.
    bool touches(int32_t x, int32_t y) const { return nearby(cellIndex(x, y)); }
    void mark(int32_t x, int32_t y);
    size_t cellIndex(int32_t x, int32_t y) const { return size_t(x + N / 2) * size_t(size) + size_t(y + N / 2); }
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
    // One of the 27 cells of the block around (x, y, z) is occupied.
    bool touches(int32_t x, int32_t y, int32_t z) const { return nearby(cellIndex(x, y, z)); }
    void mark(int32_t x, int32_t y, int32_t z);
    size_t cellIndex(int32_t x, int32_t y, int32_t z) const
    {
        return (size_t(x + N / 2) * size_t(size) + size_t(y + N / 2)) * size_t(size) + size_t(z + N / 2);
    }
    // A launch direction drawn uniformly on the sphere (theta, phi).
    void sphereAngles(float& theta, float& phi);
};
