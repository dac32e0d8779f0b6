/*
 * Grows point clusters on an integer grid, one class for the plane and one for space. Both grow
 * methods place the seed once and then call walk for each further point; walk launches walkers
 * until one sticks, marks its cell and widens the launch radius. Grid, neighbour bits, radius and
 * random generator persist between calls, so a second call continues the same cluster. reset
 * starts a new one but leaves the random generator where it stands.
 */
#include "nodes/geometry/mivoDlaGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr float kDlaTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;
constexpr int32_t kPlaneSteps = 1001;
constexpr int32_t kSpaceSteps = 1501;

// A walker's moves by the number drawn: +x, +y, -x, -y in the plane, and
// then -z, +z in space.
constexpr std::array<std::array<int32_t, 2>, 4> kPlaneMoves{{{1, 0}, {0, 1}, {-1, 0}, {0, -1}}};
// The order is part of the result: the drawn number indexes this table, so reordering it changes
// the cluster a given random sequence grows.
constexpr std::array<std::array<int32_t, 3>, 6> kSpaceMoves{
    {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}, {0, 0, 1}}};

int32_t truncate(float value)
{
    return static_cast<int32_t>(std::trunc(value));
}

// With n = 254, cell (3, 4, 0) gives position (0.0118, 0.0157, 0) and normal (0.6, 0.8, 0). The
// length is 0 at the origin, which is why the callers write the seed's values themselves.
void writePoint(float* position, float* normal, float x, float y, float z, float n)
{
    position[0] = x / n;
    position[1] = y / n;
    position[2] = z / n;
    position[3] = 1.0f;
    const float length = std::sqrt(x * x + y * y + z * z);
    normal[0] = x / length;
    normal[1] = y / length;
    normal[2] = z / length;
    normal[3] = 0.0f;
}
} // namespace

mivoComplexDlaGenerator::mivoComplexDlaGenerator(uint32_t* grid, int32_t size, char mode)
    : mivoDlaGenerator(grid, size, mode, size_t(size) * size_t(size))
{
}

// Grid and neighbour bits must be cleared together: bits left behind would make walkers stick to
// points that are gone.
void mivoComplexDlaGenerator::reset()
{
    std::memset(grid, 0, sizeof(uint32_t) * size_t(size) * size_t(size));
    clearNearby();
    firstPoint = true;
    radius = 2;
}

void mivoComplexDlaGenerator::mark(int32_t x, int32_t y)
{
    // Walkers do not read this cell; they test the neighbour bits set below, so the two must be
    // kept in step.
    grid[cellIndex(x, y)] = 1;
    // The plane's neighbour test leaves out the walker's own cell.
    for (int32_t dx = -1; dx <= 1; ++dx)
        for (int32_t dy = -1; dy <= 1; ++dy)
            if (dx != 0 || dy != 0)
                setNearby(cellIndex(x + dx, y + dy));
}

void mivoComplexDlaGenerator::placeSeed()
{
    mark(0, 0);
    firstPoint = false;
}

// Sets no limit on the number of walkers: one that leaves the circle or runs out of steps is
// replaced by a new launch, and the loop ends with a stick.
void mivoComplexDlaGenerator::walk(int32_t& x, int32_t& y)
{
    for (;;)
    {
        const float r = float(radius);
        if (mode == 'L' || mode == 'S')
        {
            const float a1 = uniform() * kDlaTwoPi;
            const float a2 = uniform() * kDlaTwoPi;
            x = truncate(std::cos(a1) * r);
            y = truncate(std::sin(a1) * r);
            float dx = std::cos(a2) * r - float(x), dy = std::sin(a2) * r - float(y);
            const float length = std::sqrt(dx * dx + dy * dy);
            // A length of 1.49, just above the square root of 2, truncates to -1, 0 or 1 per axis.
            // At 45 degrees each part is 1.05, giving a diagonal step; at 30 degrees 1.29 and
            // 0.745 give (1, 0).
            dx = length > 0.0f ? dx / length * 1.49f : 0.0f;
            dy = length > 0.0f ? dy / length * 1.49f : 0.0f;
            const int32_t stepX = truncate(dx), stepY = truncate(dy);
            while (x * x + y * y < radius * radius)
            {
                if (touches(x, y))
                    break;
                if (mode == 'S')
                {
                    // Moves each axis one cell towards 0: (5, -2) goes to (4, -1), (3, 0) and (2,
                    // 0).
                    x -= (x > 0) - (x < 0);
                    y -= (y > 0) - (y < 0);
                }
                else
                {
                    x += stepX;
                    y += stepY;
                }
            }
            // The loop above ends by touching or by leaving the circle; the distance is checked
            // first, so the neighbour test is asked only inside it.
            if (x * x + y * y < radius * radius && touches(x, y))
                break;
            continue;
        }

        const float a = uniform() * kDlaTwoPi;
        x = truncate(std::cos(a) * r);
        y = truncate(std::sin(a) * r);
        std::array<int32_t, 2> at{x, y};
        if (wander(at, kPlaneMoves, kPlaneSteps))
        {
            x = at[0];
            y = at[1];
            break;
        }
    }
    mark(x, y);
    // A stick near the rim pushes the launch circle outwards: at radius 2, a stick at (1, 1) makes
    // it 3.
    widen(std::sqrt(float(x * x + y * y)));
}

// The seed counts towards count here: on an empty grid a count of 10 writes the seed and 9 walked
// points, and a later call writes 10 walked ones. Both arrays need room for 4 * count floats.
void mivoComplexDlaGenerator::growInto(int32_t count, float* positions, float* normals)
{
    int32_t i = 0;
    if (firstPoint && count > 0)
    {
        placeSeed();
        std::fill(positions, positions + 4, 0.0f);
        positions[3] = 1.0f;
        std::fill(normals, normals + 4, 0.0f);
        i = 1;
    }
    const float n = float(N);
    for (; i < count; ++i)
    {
        int32_t x = 0, y = 0;
        walk(x, y);
        writePoint(positions + 4 * i, normals + 4 * i, float(x), float(y), 0.0f, n);
    }
}

// The seed comes on top of count here, so a count of 10 on an empty grid appends 11 points.
void mivoComplexDlaGenerator::growList(std::vector<std::complex<float>>& list, int32_t count)
{
    if (firstPoint)
    {
        placeSeed();
        list.emplace_back(0.0f, 0.0f);
    }
    const float n = float(N);
    for (int32_t i = 0; i < count; ++i)
    {
        int32_t x = 0, y = 0;
        walk(x, y);
        list.emplace_back(float(x) / n, float(y) / n);
    }
}

mivoQuaternionDlaGenerator::mivoQuaternionDlaGenerator(uint32_t* grid, int32_t size, char mode)
    : mivoDlaGenerator(grid, size, mode, size_t(size) * size_t(size) * size_t(size))
{
}

void mivoQuaternionDlaGenerator::reset()
{
    std::memset(grid, 0, sizeof(uint32_t) * size_t(size) * size_t(size) * size_t(size));
    clearNearby();
    firstPoint = true;
    radius = 2;
}

void mivoQuaternionDlaGenerator::mark(int32_t x, int32_t y, int32_t z)
{
    grid[cellIndex(x, y, z)] = 1;
    for (int32_t dx = -1; dx <= 1; ++dx)
        for (int32_t dy = -1; dy <= 1; ++dy)
            for (int32_t dz = -1; dz <= 1; ++dz)
                setNearby(cellIndex(x + dx, y + dy, z + dz));
}

void mivoQuaternionDlaGenerator::placeSeed()
{
    mark(0, 0, 0);
    firstPoint = false;
}

void mivoQuaternionDlaGenerator::sphereAngles(float& theta, float& phi)
{
    const float u1 = uniform();
    const float u2 = uniform();
    // Makes cos(theta) equal 1 - 2 * u1, which spreads launches evenly over the sphere's area: u1
    // = 0.25 gives 60 degrees and a height of half the radius.
    theta = 2.0f * std::acos(std::sqrt(1.0f - u1));
    phi = u2 * kDlaTwoPi;
}

void mivoQuaternionDlaGenerator::walk(int32_t& x, int32_t& y, int32_t& z)
{
    const auto onSphere = [](float theta, float phi, float r, float out[3])
    {
        out[0] = std::sin(theta) * std::cos(phi) * r;
        out[1] = std::sin(theta) * std::sin(phi) * r;
        out[2] = std::cos(theta) * r;
    };
    for (;;)
    {
        const float r = float(radius);
        const int32_t r2 = radius * radius;
        if (mode == 'L')
        {
            float theta1 = 0.0f, phi1 = 0.0f, theta2 = 0.0f, phi2 = 0.0f;
            sphereAngles(theta1, phi1);
            sphereAngles(theta2, phi2);
            float start[3], target[3];
            onSphere(theta1, phi1, r, start);
            onSphere(theta2, phi2, r, target);
            x = truncate(start[0]);
            y = truncate(start[1]);
            z = truncate(start[2]);
            float d[3] = {target[0] - float(x), target[1] - float(y), target[2] - float(z)};
            const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            int32_t s[3];
            // 1.74 is just above the square root of 3, so a flight along the space diagonal has
            // parts of 1.0046 and still steps on all three axes.
            for (int k = 0; k < 3; ++k)
                s[k] = length > 0.0f ? truncate(d[k] / length * 1.74f) : 0;
            // A zero step would hold the walker in the loop below for good, so it is launched
            // again.
            if (s[0] == 0 && s[1] == 0 && s[2] == 0)
                continue;
            bool stuck = false;
            while (x * x + y * y + z * z < r2)
            {
                if (touches(x, y, z))
                {
                    stuck = true;
                    break;
                }
                x += s[0];
                y += s[1];
                z += s[2];
            }
            if (stuck)
                break;
            continue;
        }

        float theta = 0.0f, phi = 0.0f;
        if (mode == 'P')
        {
            // An even theta favours the poles: the cap within 30 degrees of one gets a sixth of
            // the launches but has about 6.7% of the area.
            phi = uniform() * kDlaTwoPi;
            theta = uniform() * kPi;
        }
        else
            sphereAngles(theta, phi);
        float start[3];
        onSphere(theta, phi, r, start);
        x = truncate(start[0]);
        y = truncate(start[1]);
        z = truncate(start[2]);
        std::array<int32_t, 3> at{x, y, z};
        // A walker that used up its steps leaves the position unchanged, and the loop draws a new
        // launch direction.
        if (wander(at, kSpaceMoves, kSpaceSteps))
        {
            x = at[0];
            y = at[1];
            z = at[2];
            break;
        }
    }
    mark(x, y, z);
    widen(std::sqrt(float(x * x + y * y + z * z)));
}

void mivoQuaternionDlaGenerator::growInto(int32_t count, float* positions, float* normals)
{
    int32_t i = 0;
    if (firstPoint && count > 0)
    {
        placeSeed();
        std::fill(positions, positions + 4, 0.0f);
        positions[3] = 1.0f;
        std::fill(normals, normals + 4, 0.0f);
        i = 1;
    }
    const float n = float(N);
    for (; i < count; ++i)
    {
        int32_t x = 0, y = 0, z = 0;
        walk(x, y, z);
        writePoint(positions + 4 * i, normals + 4 * i, float(x), float(y), float(z), n);
    }
}

void mivoQuaternionDlaGenerator::growList(std::vector<mivoQuaternion>& list, int32_t count)
{
    if (firstPoint)
    {
        placeSeed();
        list.emplace_back(0.0f, 0.0f, 0.0f, 0.0f);
    }
    const float n = float(N);
    for (int32_t i = 0; i < count; ++i)
    {
        int32_t x = 0, y = 0, z = 0;
        walk(x, y, z);
        list.emplace_back(float(x) / n, float(y) / n, float(z) / n, 0.0f / n);
    }
}
