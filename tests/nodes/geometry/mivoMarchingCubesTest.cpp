#include "nodes/geometry/mivoMarchingCubes.h"

#include <algorithm>
#include <array>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace
{
using namespace mivoMarchingCubes;
using GridPoint = std::array<int, 3>;
using Segment = std::pair<GridPoint, GridPoint>;

bool above(int cube, int corner)
{
    return ((cube >> corner) & 1) != 0;
}

// Edge midpoints in doubled coordinates.
GridPoint edgePoint(int edge)
{
    GridPoint p;
    for (int axis = 0; axis < 3; ++axis)
        p[axis] = kCorner[kEdgeCorners[edge][0]][axis] + kCorner[kEdgeCorners[edge][1]][axis];
    return p;
}

std::vector<std::array<int, 3>> trianglesOf(const int8_t* row)
{
    std::vector<std::array<int, 3>> out;
    for (int k = 0; k + 2 < 16 && row[k] >= 0; k += 3)
        out.push_back({row[k], row[k + 1], row[k + 2]});
    return out;
}

// The half-edges of a row's triangles that no triangle of the row runs
// back along: the border of the cell's piece of surface, in space.
std::set<Segment> borderOf(const int8_t* row)
{
    std::map<std::pair<int, int>, int> halfEdges;
    for (const auto& t : trianglesOf(row))
        for (int k = 0; k < 3; ++k)
            ++halfEdges[{t[k], t[(k + 1) % 3]}];
    std::set<Segment> border;
    for (const auto& [edge, count] : halfEdges)
        if (halfEdges.count({edge.second, edge.first}) == 0)
            border.insert({edgePoint(edge.first), edgePoint(edge.second)});
    return border;
}

// The border segments lying in the face axis = side (0 or 2, doubled).
std::set<Segment> onFace(const std::set<Segment>& border, int axis, int side)
{
    std::set<Segment> out;
    for (const Segment& s : border)
        if (s.first[axis] == side && s.second[axis] == side)
            out.insert(s);
    return out;
}

TEST(MarchingCubesTables, EveryRowCoversItsCrossedEdgesOnceAroundClosedLoops)
{
    for (int cube = 0; cube < 256; ++cube)
    {
        SCOPED_TRACE(cube);
        const int8_t* row = triangleTable()[cube];
        int length = 0;
        while (length < 16 && row[length] >= 0)
            ++length;
        ASSERT_LT(length, 16);
        ASSERT_EQ(length % 3, 0);
        for (int k = length; k < 16; ++k)
            EXPECT_EQ(row[k], -1);

        std::set<int> crossed;
        for (int e = 0; e < 12; ++e)
            if (above(cube, kEdgeCorners[e][0]) != above(cube, kEdgeCorners[e][1]))
                crossed.insert(e);
        std::set<int> used(row, row + length);
        EXPECT_EQ(used, crossed);

        std::map<std::pair<int, int>, int> halfEdges;
        for (const auto& t : trianglesOf(row))
        {
            EXPECT_TRUE(t[0] != t[1] && t[1] != t[2] && t[0] != t[2]);
            for (int k = 0; k < 3; ++k)
                ++halfEdges[{t[k], t[(k + 1) % 3]}];
        }
        for (const auto& [edge, count] : halfEdges)
        {
            // Inside the cell every edge joins two triangles, once each way.
            EXPECT_EQ(count, 1) << edge.first << "-" << edge.second;
            // The rest lies on the cell's faces.
            if (halfEdges.count({edge.second, edge.first}) == 0)
            {
                const GridPoint a = edgePoint(edge.first);
                const GridPoint b = edgePoint(edge.second);
                bool sharesFace = false;
                for (int axis = 0; axis < 3; ++axis)
                    sharesFace = sharesFace || (a[axis] == b[axis] && (a[axis] == 0 || a[axis] == 2));
                EXPECT_TRUE(sharesFace) << edge.first << "-" << edge.second;
            }
        }
    }
}

TEST(MarchingCubesTables, TrianglesFaceAwayFromTheCornersAboveTheLevel)
{
    for (int cube = 1; cube < 255; ++cube)
        for (const auto& t : trianglesOf(triangleTable()[cube]))
        {
            const GridPoint a = edgePoint(t[0]), b = edgePoint(t[1]), c = edgePoint(t[2]);
            const GridPoint u = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
            const GridPoint v = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
            const GridPoint normal = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
            int outwards = 0;
            for (int e : t)
            {
                int along = 0;
                for (int axis = 0; axis < 3; ++axis)
                    along += normal[axis] * (kCorner[kEdgeCorners[e][1]][axis] - kCorner[kEdgeCorners[e][0]][axis]);
                outwards += above(cube, kEdgeCorners[e][0]) ? along : -along;
            }
            EXPECT_GT(outwards, 0) << "cube " << cube << " triangle " << t[0] << " " << t[1] << " " << t[2];
        }
}

// Two cells side by side whose shared face has the same corners: their
// borders on that face are the same segments run in opposite directions, so
// the surface of any grid is closed and consistently wound.
TEST(MarchingCubesTables, NeighbouringCellsMeetAlongTheSameSegments)
{
    for (int axis = 0; axis < 3; ++axis)
        for (int low = 0; low < 256; ++low)
            for (int high = 0; high < 256; ++high)
            {
                bool sameFace = true;
                for (int corner = 0; corner < 8 && sameFace; ++corner)
                    if (kCorner[corner][axis] == 1)
                    {
                        GridPoint other = {kCorner[corner][0], kCorner[corner][1], kCorner[corner][2]};
                        other[axis] = 0;
                        const int match =
                            int(std::find_if(std::begin(kCorner), std::end(kCorner),
                                             [&](const int(&c)[3])
                                             { return c[0] == other[0] && c[1] == other[1] && c[2] == other[2]; }) -
                                std::begin(kCorner));
                        sameFace = above(low, corner) == above(high, match);
                    }
                if (!sameFace)
                    continue;
                std::set<Segment> expected;
                for (Segment s : onFace(borderOf(triangleTable()[high]), axis, 0))
                {
                    s.first[axis] = 2;
                    s.second[axis] = 2;
                    expected.insert({s.second, s.first});
                }
                ASSERT_EQ(onFace(borderOf(triangleTable()[low]), axis, 2), expected)
                    << "axis " << axis << " cubes " << low << " and " << high;
            }
}

// The rows of the widely published table, in this cell's edge numbering
// (its edges 10 and 11 exchanged, each triangle from its third corner): the
// four rows quoted with the layout, the two empty ones, and rows of every
// kind of case, among them the ambiguous faces and the two-piece cells.
TEST(MarchingCubesTables, RowsAreThoseOfThePublishedTable)
{
    struct Case
    {
        int cube;
        std::vector<int> row;
    } const cases[] = {
        {0, {}},
        {1, {3, 0, 8}},
        {2, {9, 0, 1}},
        {3, {3, 1, 8, 1, 9, 8}},
        {6, {11, 9, 2, 9, 0, 2}},
        {7, {3, 2, 8, 8, 2, 11, 8, 11, 9}},
        {15, {11, 9, 8, 10, 11, 8}},
        {30, {8, 4, 7, 10, 9, 0, 11, 9, 10, 3, 10, 0}},
        {60, {8, 9, 5, 7, 8, 5, 3, 11, 1, 10, 11, 3}},
        {69, {5, 1, 6, 6, 1, 2, 8, 3, 0}},
        {105, {2, 0, 8, 10, 2, 8, 11, 4, 9, 6, 4, 11}},
        {129, {8, 3, 0, 6, 10, 7}},
        {150, {8, 4, 10, 10, 4, 6, 9, 0, 2, 9, 2, 11}},
        {195, {5, 11, 7, 7, 11, 10, 1, 9, 8, 1, 8, 3}},
        {232, {11, 2, 9, 9, 2, 7, 7, 2, 3, 9, 7, 4}},
        {253, {1, 0, 9}},
        {254, {8, 0, 3}},
        {255, {}},
    };
    for (const Case& c : cases)
    {
        const int8_t* row = triangleTable()[c.cube];
        std::vector<int> actual;
        for (int k = 0; k < 16 && row[k] >= 0; ++k)
            actual.push_back(row[k]);
        EXPECT_EQ(actual, c.row) << c.cube;
    }
}

TEST(MarchingCubesTables, NeighbourBitsNameTheFacesTheSurfaceCrosses)
{
    struct Case
    {
        int cube;
        uint8_t bits;
    } const cases[] = {
        {0, 0},           {255, 0}, {1, 0b101010}, // corner 0: -x, -y, -z
        {0x40, 0b010101},                          // corner 6: +x, +y, +z
        {0x0F, 0b110011},                          // the lower layer: all four sides, not +y or -y
        {0x66, 0b111100},                          // the +x half: the four sides around it
    };
    for (const Case& c : cases)
        EXPECT_EQ(neighbourTable()[c.cube], c.bits) << c.cube;
}
} // namespace
