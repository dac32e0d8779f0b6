/*
 * Checks boxes and the six-plane frustum that classifies them, against values that can be worked
 * out by hand. The box helpers compare all eight corners and both flags, so a corner in the wrong
 * slot fails even when the extents are right. Corner layout is tested first, then transforming and
 * merging. The frustum tests classify boxes and spheres against one cube, then carry that cube's
 * planes and a box through the same placement.
 */
#include "core/mivoBoundingBox.h"

#include "core/mivoFrustum.h"
#include "core/mivoMatrix.h"
#include "tests/support/mivoMathExpect.h"

#include <cmath>
#include <numbers>

namespace
{
mivoBoundingBox box(float x0, float y0, float z0, float x1, float y1, float z1)
{
    return mivoBoundingBox({x0, y0, z0, 1}, {x1, y1, z1, 1});
}

void expectBox(const mivoBoundingBox& b, const mivoVector4& min, const mivoVector4& max, float tolerance = 0.0f)
{
    const mivoBoundingBox expected(min, max);
    EXPECT_EQ(b.bounded, 1);
    EXPECT_EQ(b.nonEmpty, 1);
    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE(testing::Message() << "corner " << i);
        expectVectorNear(b.corners[i], expected.corners[i], tolerance);
    }
}

// The cube -1 <= x, y, z <= 1 as six inward-facing planes.
mivoFrustum unitCube()
{
    mivoFrustum f;
    // A plane (a, b, c, d) measures a*x + b*y + c*z + d, positive inside. At x = 1.5 the second
    // plane gives -1.5 + 1 = -0.5, so the point is outside.
    f.planes[0] = {1, 0, 0, 1};
    f.planes[1] = {-1, 0, 0, 1};
    f.planes[2] = {0, 1, 0, 1};
    f.planes[3] = {0, -1, 0, 1};
    f.planes[4] = {0, 0, 1, 1};
    f.planes[5] = {0, 0, -1, 1};
    return f;
}

TEST(BoundingBoxTest, CornersFollowTheFixedOrder)
{
    const mivoBoundingBox b({-1, -2, -3, 7}, {4, 5, 6, 8});
    // Corners 0 to 3 go round the face at minimum y, 4 to 7 round the one at maximum y in the same
    // order. Corners 0 and 6 keep the w passed in, 7 and 8; the other six get 1.
    const mivoVector4 expected[8] = {{-1, -2, -3, 7}, {-1, -2, 6, 1}, {4, -2, 6, 1}, {4, -2, -3, 1},
                                     {-1, 5, -3, 1},  {-1, 5, 6, 1},  {4, 5, 6, 8},  {4, 5, -3, 1}};
    for (int i = 0; i < 8; ++i)
        expectVectorNear(b.corners[i], expected[i], 0.0f);
    EXPECT_EQ(b.bounded, 1);
    EXPECT_EQ(b.nonEmpty, 1);

    mivoVector4 min, max;
    b.getMinMax(min, max);
    expectVectorNear(min, {-1, -2, -3, 7}, 0.0f);
    expectVectorNear(max, {4, 5, 6, 8}, 0.0f);

    const mivoBoundingBox empty;
    for (const mivoVector4& corner : empty.corners)
        expectVectorNear(corner, {0, 0, 0, 1}, 0.0f);
}

TEST(BoundingBoxTest, TransformedThenAxisAlignedEnclosesTheRotatedBox)
{
    mivoBoundingBox b = box(-1, -1, -1, 1, 1, 1);
    // Tells a copied flag from one set to 1: transformed keeps the 0, and makeAxisAligned must
    // raise it for expectBox to pass.
    b.nonEmpty = 0;
    mivoMatrix m;
    // The turn comes before the shift, or the 10 would be turned too. Corner 2, (1, -1, 1), turns
    // by 45 degrees to (sqrt 2, 0, 1) and then moves by 10 in x.
    m.rotateZ(std::numbers::pi_v<float> / 4.0f);
    m.translate(10, 0, 0);

    mivoBoundingBox t = b.transformed(m);
    EXPECT_EQ(t.nonEmpty, 0); // flags copied
    expectVectorNear(t.corners[2], {10 + std::sqrt(2.0f), 0, 1, 1}, 1e-5f);

    t.makeAxisAligned();
    const float r = std::sqrt(2.0f);
    expectBox(t, {10 - r, -r, -1, 1}, {10 + r, r, 1, 1}, 1e-5f);
}

TEST(BoundingBoxTest, MergeTable)
{
    struct Case
    {
        const char* name;
        mivoBoundingBox a;
        mivoBoundingBox b;
        mivoVector4 min;
        mivoVector4 max;
    };
    mivoBoundingBox emptyOther = box(2, 2, 2, 3, 3, 3);
    emptyOther.nonEmpty = 0;
    mivoBoundingBox unboundedThis = box(0, 0, 0, 1, 1, 1);
    unboundedThis.bounded = 0;
    // A default box has all its corners at the origin, so merging it pulls the minimum (2, 3, 4)
    // down to (0, 0, 0). In the last row the 4 and 5 of this box survive and the 9s of the other
    // are ignored.
    const Case cases[] = {
        {"disjoint", box(0, 0, 0, 1, 1, 1), box(2, 2, 2, 3, 3, 3), {0, 0, 0, 1}, {3, 3, 3, 1}},
        {"other empty still counts", box(0, 0, 0, 1, 1, 1), emptyOther, {0, 0, 0, 1}, {3, 3, 3, 1}},
        {"flags of this box become 1", unboundedThis, box(-1, 0, 0, 0, 1, 1), {-1, 0, 0, 1}, {1, 1, 1, 1}},
        {"inside leaves it", box(-5, -5, -5, 5, 5, 5), box(-1, 0, 1, 2, 3, 4), {-5, -5, -5, 1}, {5, 5, 5, 1}},
        {"default box adds the origin", box(2, 3, 4, 5, 6, 7), mivoBoundingBox(), {0, 0, 0, 1}, {5, 6, 7, 1}},
        {"w of corners 0 and 6 kept",
         mivoBoundingBox({0, 0, 0, 4}, {1, 1, 1, 5}),
         mivoBoundingBox({-1, -1, -1, 9}, {2, 2, 2, 9}),
         {-1, -1, -1, 4},
         {2, 2, 2, 5}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        mivoBoundingBox merged = c.a;
        merged.merge(c.b);
        expectBox(merged, c.min, c.max);
    }

    mivoBoundingBox self = box(1, 2, 3, 4, 5, 6);
    // The argument is the very box being written, so merging must not rely on two distinct
    // objects.
    self.merge(self);
    expectBox(self, {1, 2, 3, 1}, {4, 5, 6, 1});
}

TEST(FrustumTest, ClassifyBoxTable)
{
    struct Case
    {
        const char* name;
        mivoFrustum frustum;
        mivoBoundingBox box;
        int expected;
    };
    mivoBoundingBox unbounded = box(50, 50, 50, 60, 60, 60);
    unbounded.bounded = 0;
    // With both flags 0 the answer is still kPartlyInside, so bounded decides before nonEmpty and
    // before the planes.
    unbounded.nonEmpty = 0;
    mivoBoundingBox empty = box(-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f);
    empty.nonEmpty = 0;
    const mivoFrustum cube = unitCube();
    // Distance 0 counts as in front of a plane. The box from x = 1 to 3 has distances 0 and -2 to
    // the second plane, hence partly inside; the one ending at x = 1 goes no lower than 0 and is
    // inside.
    const Case cases[] = {
        {"unbounded, even for a zero frustum", mivoFrustum(), unbounded, mivoFrustum::kPartlyInside},
        {"unbounded", cube, unbounded, mivoFrustum::kPartlyInside},
        {"empty", cube, empty, mivoFrustum::kOutside},
        {"inside", cube, box(-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f), mivoFrustum::kInside},
        {"the whole cube touches every plane", cube, box(-1, -1, -1, 1, 1, 1), mivoFrustum::kInside},
        {"touching one plane with a face", cube, box(1, -0.5f, -0.5f, 3, 0.5f, 0.5f), mivoFrustum::kPartlyInside},
        {"inside touching with a face", cube, box(0, 0, 0, 1, 0.5f, 0.5f), mivoFrustum::kInside},
        {"straddling one plane", cube, box(0.5f, -0.5f, -0.5f, 1.5f, 0.5f, 0.5f), mivoFrustum::kPartlyInside},
        {"beyond one plane", cube, box(1.5f, -0.5f, -0.5f, 2, 0.5f, 0.5f), mivoFrustum::kOutside},
        {"beyond the last plane", cube, box(-0.5f, -0.5f, 2, 0.5f, 0.5f, 3), mivoFrustum::kOutside},
        {"enclosing the frustum", cube, box(-5, -5, -5, 5, 5, 5), mivoFrustum::kPartlyInside},
        // Outside near an edge but not wholly behind any one plane: kept.
        {"outside near an edge", cube, box(0.9f, 0.9f, -0.5f, 2.0f, 2.0f, 0.5f), mivoFrustum::kPartlyInside},
        {"zero frustum", mivoFrustum(), box(100, 100, 100, 200, 200, 200), mivoFrustum::kInside},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.frustum.classifyBox(c.box), c.expected);
    }
}

TEST(FrustumTest, SphereIsRejectedOnlyBeyondItsRadius)
{
    const mivoFrustum cube = unitCube();
    struct Case
    {
        mivoVector4 centre;
        float radius;
        int expected;
    };
    // A sphere is kept while its distance to each plane is at least -radius: x = -1.5 gives -0.5,
    // just enough for radius 0.5. In the last row z = -1.25 gives -0.25; scaling the plane's last
    // term by w = 0 would give -1.25 and reject it.
    const Case cases[] = {
        {{0, 0, 0, 1}, 0.0f, 1}, {{-1.5f, 0, 0, 1}, 0.5f, 1}, {{-1.5001f, 0, 0, 1}, 0.5f, 0}, {{0, 0, 3, 1}, 2.0f, 1},
        {{0, 0, 3, 1}, 1.9f, 0}, {{5, 5, 5, 1}, 100.0f, 1},   {{0, 0, -1.25f, 0}, 0.25f, 1}, // w is ignored
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.centre.x << " " << c.centre.z << " r " << c.radius);
        EXPECT_EQ(cube.intersectsSphere(c.centre, c.radius), c.expected);
    }
    EXPECT_EQ(mivoFrustum().intersectsSphere({9, 9, 9, 1}, 0.0f), 1);
}

// Planes carried by the transpose of the inverse follow the points.
TEST(FrustumTest, TransformFrustumMovesPlanesWithPoints)
{
    mivoMatrix placement;
    placement.rotateY(0.6f);
    placement.translate(10, 0, 0);
    const mivoFrustum cube = unitCube();
    // Moving points by M and planes by its transposed inverse makes the two cancel in the dot
    // product, which keeps the distances.
    const mivoFrustum moved = placement.inverse().transposed().transformFrustum(cube);

    const mivoVector4 points[] = {{0, 0, 0, 1}, {0.5f, -0.9f, 0.2f, 1}, {3, 0, 0, 1}};
    for (const mivoVector4& p : points)
    {
        const mivoVector4 q = placement.transformVector(p);
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(mivoFrustum::distance(moved.planes[i], q), mivoFrustum::distance(cube.planes[i], p), 1e-5f);
    }

    const mivoBoundingBox small = box(-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f);
    EXPECT_EQ(cube.classifyBox(small), mivoFrustum::kInside);
    // The moved cube is centred on x = 10, so a box left at the origin is outside it until it
    // takes the same placement.
    EXPECT_EQ(moved.classifyBox(small), mivoFrustum::kOutside);
    EXPECT_EQ(moved.classifyBox(small.transformed(placement)), mivoFrustum::kInside);
}
} // namespace
