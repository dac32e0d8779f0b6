/*
 * Checks the triangulation of flat polygons in space by ear clipping. Shapes are written in plane
 * coordinates (s, t), placed in 3D by place, triangulated there, and judged back in 2D through the
 * returned indices, which number the same corners in both forms. Some tests pin the exact index
 * order; expectCovered instead checks winding, position and total area, so it holds for whichever
 * ears are clipped. The remaining tests feed degenerate or crossing polygons and look at the
 * status and the log.
 */
#include "core/mivoTriangulation.h"

#include "tests/support/mivoTestDirectory.h"

#include <cmath>
#include <string>
#include <vector>

namespace
{
struct Point2
{
    float s, t;
};
using Shape = std::vector<Point2>;

// A plane through a point, spanned by u and v; the polygon faces u x v.
struct Facing
{
    const char* name;
    mivoVector4 u, v;
};

// Swapping u and v turns the plane round: for "-z", (0, 1, 0) x (1, 0, 0) = (0, 0, -1). The axis
// pairs make x, y and z in turn the main direction of the normal. The tilted vectors are
// perpendicular but not of unit length, so areas in space differ from those of the shape.
const Facing kFacings[] = {
    {"+z", {1, 0, 0, 1}, {0, 1, 0, 1}},
    {"-z", {0, 1, 0, 1}, {1, 0, 0, 1}},
    {"+x", {0, 1, 0, 1}, {0, 0, 1, 1}},
    {"-x", {0, 0, 1, 1}, {0, 1, 0, 1}},
    {"+y", {0, 0, 1, 1}, {1, 0, 0, 1}},
    {"-y", {1, 0, 0, 1}, {0, 0, 1, 1}},
    // Tilted, facing roughly (1, 2, 3) and its opposite.
    {"tilted", {0.8f, -0.4f, 0.0f, 1}, {-0.3f, -0.6f, 0.5f, 1}},
    {"-tilted", {-0.3f, -0.6f, 0.5f, 1}, {0.8f, -0.4f, 0.0f, 1}},
};

std::vector<mivoVector4> place(const Shape& shape, const Facing& facing)
{
    // An origin away from zero keeps these planes from passing through (0, 0, 0). With "+x", the
    // shape point (1, 0) lands on (5, -2, 2).
    const mivoVector4 origin(5.0f, -3.0f, 2.0f, 1.0f);
    std::vector<mivoVector4> points;
    for (const Point2& p : shape)
        points.push_back(origin + facing.u * p.s + facing.v * p.t);
    return points;
}

float signedArea(const Point2& a, const Point2& b, const Point2& c)
{
    // Half the cross product of b - a and c - a: positive when a, b, c run counter-clockwise, as
    // 0.5 for (0, 0), (1, 0), (0, 1).
    return 0.5f * ((b.s - a.s) * (c.t - a.t) - (c.s - a.s) * (b.t - a.t));
}

float polygonArea(const Shape& shape)
{
    // The shoelace sum is signed: the unit square gives 1 counter-clockwise and -1 when reversed,
    // which is how expectCovered learns the winding.
    float area = 0.0f;
    for (size_t i = 0; i < shape.size(); ++i)
    {
        const Point2& a = shape[i];
        const Point2& b = shape[(i + 1) % shape.size()];
        area += 0.5f * (a.s * b.t - b.s * a.t);
    }
    return area;
}

bool inside(const Shape& shape, Point2 p)
{
    // Even-odd rule: a ray from p towards larger s flips the answer at each edge it crosses, so an
    // odd number of crossings means inside.
    bool in = false;
    for (size_t i = 0, j = shape.size() - 1; i < shape.size(); j = i++)
    {
        const Point2& a = shape[i];
        const Point2& b = shape[j];
        // An edge counts when just one of its ends lies above p.t. That skips horizontal edges, so
        // b.t - a.t is not zero in the division, and counts a corner shared by two edges
        // consistently.
        if ((a.t > p.t) != (b.t > p.t) && p.s < (b.s - a.s) * (p.t - a.t) / (b.t - a.t) + a.s)
            in = !in;
    }
    return in;
}

// Triangulates the shape placed in 3D and checks, in the shape's own plane,
// that the triangles keep its winding, lie inside it and cover it.
void expectCovered(const Shape& shape, const Facing& facing, const char* label)
{
    const std::vector<mivoVector4> points = place(shape, facing);
    const int n = int(points.size());
    // Filled with -1 so that a slot left unwritten fails the range check below before it is used
    // to index the shape.
    std::vector<int> indices(size_t(triangulatedIndexCount(n)), -1);
    ASSERT_TRUE(mivoTriangulation::triangulate(indices.data(), points.data(), n).ok()) << label << " " << facing.name;

    const float area = polygonArea(shape);
    // Multiplying by the sign lets a clockwise shape pass the same test for positive area as a
    // counter-clockwise one.
    const float sign = area > 0 ? 1.0f : -1.0f;
    float covered = 0.0f;
    for (size_t k = 0; k < indices.size(); k += 3)
    {
        for (size_t m = 0; m < 3; ++m)
            ASSERT_TRUE(indices[k + m] >= 0 && indices[k + m] < n);
        const Point2& a = shape[size_t(indices[k])];
        const Point2& b = shape[size_t(indices[k + 1])];
        const Point2& c = shape[size_t(indices[k + 2])];
        const float part = signedArea(a, b, c) * sign;
        // Zero is refused too, so a sliver with three corners on one line counts as a failure.
        EXPECT_GT(part, 0.0f) << label << " " << facing.name << " triangle " << k / 3;
        covered += part;
        const Point2 centre = {(a.s + b.s + c.s) / 3.0f, (a.t + b.t + c.t) / 3.0f};
        EXPECT_TRUE(inside(shape, centre)) << label << " " << facing.name << " triangle " << k / 3;
    }
    // A gap makes the sum too small and an overlap makes it too large, which the centre test alone
    // would not show.
    EXPECT_NEAR(covered, std::fabs(area), 1e-4f) << label << " " << facing.name;
}

Shape reversed(Shape shape)
{
    return Shape(shape.rbegin(), shape.rend());
}

using TriangulationTest = mivoTestFixture;

TEST_F(TriangulationTest, IndexCount)
{
    // From three vertices on the count is 3 (n - 2), so 10 gives 24; below three, negative counts
    // included, it is 0.
    const int expected[][2] = {{-1, 0}, {0, 0}, {2, 0}, {3, 3}, {4, 6}, {5, 9}, {10, 24}};
    for (const auto& c : expected)
        EXPECT_EQ(triangulatedIndexCount(c[0]), c[1]) << c[0];
}

TEST_F(TriangulationTest, WorkedCases)
{
    struct Case
    {
        const char* name;
        Shape shape;
        std::vector<int> indices;
    };
    // The triples read as previous, tip, next: the square loses corner 0 as (3, 0, 1), and the
    // remaining 1, 2, 3 give (2, 3, 1).
    const Case cases[] = {
        {"triangle", {{0, 0}, {1, 0}, {0, 1}}, {2, 0, 1}},
        {"counter-clockwise square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {3, 0, 1, 2, 3, 1}},
    };
    for (const Case& c : cases)
    {
        const std::vector<mivoVector4> points = place(c.shape, kFacings[0]);
        std::vector<int> indices(c.indices.size(), -1);
        EXPECT_TRUE(mivoTriangulation::triangulate(indices.data(), points.data(), int(points.size())).ok());
        EXPECT_EQ(indices, c.indices) << c.name;
    }
    EXPECT_EQ(logText(), "");
}

TEST_F(TriangulationTest, FewerThanThreeVerticesFail)
{
    const mivoVector4 points[2] = {{0, 0, 0, 1}, {1, 0, 0, 1}};
    // The value -7 is no valid index, so it shows that a refused call has not written to the first
    // slot.
    int indices[3] = {-7, -7, -7};
    EXPECT_TRUE(mivoTriangulation::triangulate(indices, points, 2).failed());
    EXPECT_TRUE(mivoTriangulation::triangulate(indices, points, 0).failed());
    EXPECT_EQ(indices[0], -7);
}

TEST_F(TriangulationTest, CollinearTriangleWarnsAndStillTriangulates)
{
    // Points on one line have no normal, hence the warning, but three vertices are still returned
    // as the last triangle. Four such points fail, as the last test shows.
    const mivoVector4 points[3] = {{0, 0, 0, 1}, {1, 1, 1, 1}, {2, 2, 2, 1}};
    int indices[3] = {};
    EXPECT_TRUE(mivoTriangulation::triangulate(indices, points, 3).ok());
    EXPECT_EQ(indices[0], 2);
    EXPECT_EQ(indices[1], 0);
    EXPECT_EQ(indices[2], 1);
    EXPECT_EQ(logText(), "mivoEngine v2.8 WARNING: mivoTriangulation::NewellNormal: polygon normal corrupted\n<br>\n");
}

TEST_F(TriangulationTest, NewellNormalFacesTheCounterClockwiseSide)
{
    for (const Facing& facing : kFacings)
    {
        const std::vector<mivoVector4> square = place({{0, 0}, {2, 0}, {2, 2}, {0, 2}}, facing);
        const mivoVector4 normal = mivoTriangulation::NewellNormal(4, square.data());
        // The square runs counter-clockwise in (s, t), so its normal must be u x v, scaled to
        // length 1.
        const mivoVector4 expected = facing.u.cross(facing.v).normalized();
        EXPECT_NEAR(normal.x, expected.x, 1e-5f) << facing.name;
        EXPECT_NEAR(normal.y, expected.y, 1e-5f) << facing.name;
        EXPECT_NEAR(normal.z, expected.z, 1e-5f) << facing.name;
    }
}

TEST_F(TriangulationTest, ConvexAndConcavePolygonsFacingAnyWay)
{
    Shape pentagon;
    // 1.2566371 is a fifth of a full turn in radians.
    for (int i = 0; i < 5; ++i)
        pentagon.push_back({std::cos(float(i) * 1.2566371f), std::sin(float(i) * 1.2566371f)});
    Shape star;
    for (int i = 0; i < 10; ++i)
    {
        // Tips at radius 1 alternate with inner corners at 0.4, well inside the line between
        // neighbouring tips, which makes the inner corners reflex.
        const float radius = i % 2 ? 0.4f : 1.0f;
        star.push_back({radius * std::cos(float(i) * 0.6283185f), radius * std::sin(float(i) * 0.6283185f)});
    }
    struct Case
    {
        const char* name;
        Shape shape;
    };
    const Case cases[] = {
        {"square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
        {"pentagon", pentagon},
        {"L hexagon", {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}},
        {"comb", {{0, 0}, {5, 0}, {5, 3}, {4, 3}, {4, 1}, {3, 1}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}}},
        {"star", star},
        {"spiral", {{0, 0}, {4, 0}, {4, 4}, {1, 4}, {1, 2}, {2, 2}, {2, 3}, {3, 3}, {3, 1}, {0, 1}}},
    };
    // Six shapes, eight facings and two windings make 96 polygons.
    for (const Case& c : cases)
    {
        for (const Facing& facing : kFacings)
        {
            expectCovered(c.shape, facing, c.name);
            expectCovered(reversed(c.shape), facing, (std::string(c.name) + " reversed").c_str());
        }
    }
}

TEST_F(TriangulationTest, ClockwiseSquareKeepsItsWinding)
{
    // Facing -z, so clockwise in the (x, y) plane it is projected onto; the
    // triangles come out in the same order as from the counter-clockwise one.
    const mivoVector4 points[4] = {{0, 0, 0, 1}, {0, 1, 0, 1}, {1, 1, 0, 1}, {1, 0, 0, 1}};
    int indices[6] = {};
    EXPECT_TRUE(mivoTriangulation::triangulate(indices, points, 4).ok());
    // Corner 1 is (0, 1) here, so (3, 0, 1) runs clockwise in (x, y), just as the polygon does.
    const std::vector<int> expected = {3, 0, 1, 2, 3, 1};
    EXPECT_EQ(std::vector<int>(indices, indices + 6), expected);
}

TEST_F(TriangulationTest, SelfIntersectingPolygonsTerminate)
{
    // A bow-tie still yields two triangles; the crossing pentagon leaves no
    // ear to clip and fails with a logged error.
    const mivoVector4 bowTie[4] = {{0, 0, 0, 1}, {1, 1, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}};
    // Nine indices are what the pentagon needs; the bow-tie fills the first six.
    int indices[9] = {};
    EXPECT_TRUE(mivoTriangulation::triangulate(indices, bowTie, 4).ok());
    EXPECT_EQ(std::vector<int>(indices, indices + 6), (std::vector<int>{3, 0, 1, 2, 3, 1}));

    const mivoVector4 crossing[5] = {{4, 0, 0, 1}, {3, 0, 0, 1}, {3, 4, 0, 1}, {4, 4, 0, 1}, {0, 1, 0, 1}};
    EXPECT_TRUE(mivoTriangulation::triangulate(indices, crossing, 5).failed());
    // Searching instead of comparing the whole log makes this independent of what the bow-tie call
    // logged before.
    EXPECT_NE(logText().find("mivoEngine v2.8 ERROR: mivoTriangulation::triangulate: no ear left to clip among "),
              std::string::npos)
        << logText();

    // A figure of eight facing the other way and a polygon folded onto
    // itself end one way or the other.
    const mivoVector4 eight[6] = {{0, 0, 0, 1}, {0, 2, 0, 1}, {2, 0, 0, 1}, {4, 0, 0, 1}, {4, 2, 0, 1}, {2, 2, 0, 1}};
    const mivoVector4 folded[4] = {{0, 0, 0, 1}, {2, 0, 0, 1}, {1, 0, 0, 1}, {3, 0, 0, 1}};
    // Twelve indices fit the six vertices. The two statuses are ignored on purpose: the check is
    // that both calls return.
    int more[12] = {};
    mivoTriangulation::triangulate(more, eight, 6);
    mivoTriangulation::triangulate(more, folded, 4);
}

// A polygon that leaves no ear fails, and its error names why: the vertices
// left cross or lie on one line.
TEST_F(TriangulationTest, APolygonWithoutAnEarNamesTheCause)
{
    // The number in the message counts the vertices left, not those passed in: the crossing
    // pentagon has lost one ear by the time it gets stuck with 4.
    const struct
    {
        const char* name;
        std::vector<mivoVector4> points;
        const char* cause;
    } kCases[] = {
        {"crossing",
         {{4, 0, 0, 1}, {3, 0, 0, 1}, {3, 4, 0, 1}, {4, 4, 0, 1}, {0, 1, 0, 1}},
         "4 vertices; the polygon crosses itself"},
        {"on a line in space",
         {{0, 0, 0, 1}, {1, 1, 1, 1}, {2, 2, 2, 1}, {3, 3, 3, 1}},
         "4 vertices; they lie on one line"},
        {"folded onto itself",
         {{0, 0, 0, 1}, {2, 0, 0, 1}, {1, 0, 0, 1}, {3, 0, 0, 1}},
         "4 vertices; they lie on one line"},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        clearLog();
        const int n = int(c.points.size());
        std::vector<int> indices(size_t(triangulatedIndexCount(n)));
        EXPECT_TRUE(mivoTriangulation::triangulate(indices.data(), c.points.data(), n).failed());
        std::vector<std::string> errors = logLines();
        // Warnings are dropped first, because points on one line can also log the one about their
        // normal.
        std::erase_if(errors, [](const std::string& line) { return line.rfind("ERROR: ", 0) != 0; });
        EXPECT_EQ(errors,
                  (std::vector<std::string>{
                      std::string("ERROR: mivoTriangulation::triangulate: no ear left to clip among ") + c.cause}));
    }
}
} // namespace
