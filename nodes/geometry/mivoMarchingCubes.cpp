#include "nodes/geometry/mivoMarchingCubes.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace mivoMarchingCubes
{
namespace
{
struct Face
{
    int corners[4]; // in cyclic order around the face
    int normal[3];  // pointing out of the cube
};

constexpr Face kFaces[6] = {
    {{0, 3, 7, 4}, {-1, 0, 0}}, {{1, 2, 6, 5}, {1, 0, 0}},  {{0, 1, 2, 3}, {0, -1, 0}},
    {{4, 5, 6, 7}, {0, 1, 0}},  {{0, 1, 5, 4}, {0, 0, -1}}, {{3, 2, 6, 7}, {0, 0, 1}},
};

using Point = std::array<int, 3>;

// Positions in doubled coordinates so that edge midpoints stay integral.
Point cornerPoint(int corner)
{
    return {2 * kCorner[corner][0], 2 * kCorner[corner][1], 2 * kCorner[corner][2]};
}

Point edgePoint(int edge)
{
    const Point a = cornerPoint(kEdgeCorners[edge][0]);
    const Point b = cornerPoint(kEdgeCorners[edge][1]);
    return {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2};
}

Point minus(const Point& a, const Point& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

Point cross(const Point& a, const Point& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

int dot(const Point& a, const Point& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

int edgeBetween(int a, int b)
{
    for (int e = 0; e < 12; ++e)
        if ((kEdgeCorners[e][0] == a && kEdgeCorners[e][1] == b) ||
            (kEdgeCorners[e][0] == b && kEdgeCorners[e][1] == a))
            return e;
    return -1;
}

bool inside(int cubeIndex, int corner)
{
    return ((cubeIndex >> corner) & 1) != 0;
}

// Where the surface crosses the face, as segments a -> b (next[a] = b)
// directed so that (b - a) x (towards what the segment cuts off) points into
// the cube when what it cuts off lies above the level, out of it otherwise.
void faceSegments(int cubeIndex, const Face& face, int next[12])
{
    int above[4];
    int count = 0;
    for (int k = 0; k < 4; ++k)
        count += above[k] = inside(cubeIndex, face.corners[k]) ? 1 : 0;
    if (count == 0 || count == 4)
        return;

    const Point normal = {face.normal[0], face.normal[1], face.normal[2]};
    auto addSegment = [&](int a, int b, const Point& towards, int sign)
    {
        const Point pa = edgePoint(a);
        const Point pb = edgePoint(b);
        // Doubled midpoint of the segment against doubled target.
        const Point middle = {pa[0] + pb[0], pa[1] + pb[1], pa[2] + pb[2]};
        const Point target = {2 * towards[0], 2 * towards[1], 2 * towards[2]};
        if (sign * dot(cross(minus(pb, pa), minus(target, middle)), normal) < 0)
            next[a] = b;
        else
            next[b] = a;
    };
    // The segment cutting off corner k of the face.
    auto cutCorner = [&](int k, int sign)
    {
        const int corner = face.corners[k];
        const int a = edgeBetween(corner, face.corners[(k + 3) % 4]);
        const int b = edgeBetween(corner, face.corners[(k + 1) % 4]);
        addSegment(a, b, cornerPoint(corner), sign);
    };

    if (count == 1 || count == 3)
    {
        const int lone = count == 1 ? 1 : 0;
        for (int k = 0; k < 4; ++k)
            if (above[k] == lone)
                cutCorner(k, lone == 1 ? 1 : -1);
    }
    else if (above[0] == above[2])
    {
        // Diagonal: each corner above the level is cut off on its own.
        for (int k = 0; k < 4; ++k)
            if (above[k] == 1)
                cutCorner(k, 1);
    }
    else
    {
        for (int k = 0; k < 4; ++k)
            if (above[k] == 1 && above[(k + 1) % 4] == 1)
            {
                const int c0 = face.corners[k];
                const int c1 = face.corners[(k + 1) % 4];
                const int a = edgeBetween(c0, face.corners[(k + 3) % 4]);
                const int b = edgeBetween(c1, face.corners[(k + 2) % 4]);
                const Point p0 = cornerPoint(c0);
                const Point p1 = cornerPoint(c1);
                // Halfway between the two corners (doubled coordinates stay even).
                addSegment(a, b, {(p0[0] + p1[0]) / 2, (p0[1] + p1[1]) / 2, (p0[2] + p1[2]) / 2}, 1);
            }
    }
}

bool onOneFace(int a, int b, int c)
{
    for (const Face& face : kFaces)
    {
        auto onFace = [&](int edge)
        {
            const int* corners = face.corners;
            return std::count(corners, corners + 4, kEdgeCorners[edge][0]) == 1 &&
                   std::count(corners, corners + 4, kEdgeCorners[edge][1]) == 1;
        };
        if (onFace(a) && onFace(b) && onFace(c))
            return true;
    }
    return false;
}

// The triangle's normal leans out of the surface: along the edges it
// crosses, from the corner above the level to the one below.
bool leansOutwards(int cubeIndex, int a, int b, int c)
{
    const Point pa = edgePoint(a);
    const Point normal = cross(minus(edgePoint(b), pa), minus(edgePoint(c), pa));
    int sum = 0;
    for (int edge : {a, b, c})
    {
        const int from = kEdgeCorners[edge][0];
        const int to = kEdgeCorners[edge][1];
        const Point along = minus(cornerPoint(to), cornerPoint(from));
        sum += inside(cubeIndex, from) ? dot(normal, along) : -dot(normal, along);
    }
    return sum > 0;
}

struct Tables
{
    int8_t triangles[256][16];
    uint8_t neighbours[256];

    Tables()
    {
        for (int c = 0; c < 256; ++c)
            deriveTriangleRow(c, triangles[c]);
        // The conventional corner order of four rows; the same triangles.
        const int8_t conventional[4][16] = {
            {3, 0, 8, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
            {3, 1, 8, 1, 9, 8, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
            {3, 2, 8, 8, 2, 11, 8, 11, 9, -1, -1, -1, -1, -1, -1, -1},
            {8, 0, 3, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
        };
        const int rows[4] = {1, 3, 7, 254};
        for (int k = 0; k < 4; ++k)
            std::memcpy(triangles[rows[k]], conventional[k], 16);

        auto mixed = [](int c, int mask) { return (c & mask) != 0 && (c & mask) != mask; };
        const int masks[6] = {0x66, 0x99, 0xF0, 0x0F, 0xCC, 0x33};
        for (int c = 0; c < 256; ++c)
        {
            neighbours[c] = 0;
            for (int bit = 0; bit < 6; ++bit)
                if (mixed(c, masks[bit]))
                    neighbours[c] = static_cast<uint8_t>(neighbours[c] | (1 << bit));
        }
    }
};

const Tables& tables()
{
    static const Tables instance;
    return instance;
}
} // namespace

void deriveTriangleRow(int cubeIndex, int8_t row[16])
{
    std::fill(row, row + 16, int8_t(-1));
    int next[12];
    std::fill(next, next + 12, -1);
    for (const Face& face : kFaces)
        faceSegments(cubeIndex, face, next);

    int written = 0;
    bool seen[12] = {};
    for (int start = 0; start < 12; ++start)
    {
        if (next[start] < 0 || seen[start])
            continue;
        std::vector<int> loop;
        for (int e = start; !seen[e]; e = next[e])
        {
            seen[e] = true;
            loop.push_back(e);
        }
        // A fan from the first corner that gives no triangle lying in a cube
        // face and none leaning inwards, trying edge 8 first.
        std::vector<int> apexes;
        const auto eight = std::find(loop.begin(), loop.end(), 8);
        if (eight != loop.end())
            apexes.push_back(static_cast<int>(eight - loop.begin()));
        for (int k = 0; k < static_cast<int>(loop.size()); ++k)
            apexes.push_back(k);
        const int n = static_cast<int>(loop.size());
        for (int apex : apexes)
        {
            bool sound = true;
            for (int k = 1; k + 1 < n && sound; ++k)
            {
                const int a = loop[(apex + k) % n];
                const int b = loop[(apex + k + 1) % n];
                sound = !onOneFace(a, b, loop[apex]) && leansOutwards(cubeIndex, a, b, loop[apex]);
            }
            if (!sound)
                continue;
            for (int k = 1; k + 1 < n && written + 3 <= 15; ++k)
            {
                row[written++] = static_cast<int8_t>(loop[(apex + k) % n]);
                row[written++] = static_cast<int8_t>(loop[(apex + k + 1) % n]);
                row[written++] = static_cast<int8_t>(loop[apex]);
            }
            break;
        }
    }
}

const int8_t (&triangleTable())[256][16]
{
    return tables().triangles;
}

const uint8_t (&neighbourTable())[256]
{
    return tables().neighbours;
}
} // namespace mivoMarchingCubes
