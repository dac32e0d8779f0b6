/*
 * Pins the arithmetic of the four-float vector and the normalization of the quaternion to exact
 * results. For the vector, length, dot product and cross product look at x, y and z, while w is
 * reset, kept or scaled depending on the operation; the quaternion counts w as a full component.
 * Zero and NaN lengths and indices past the end are covered because they must not disturb the
 * stored values.
 */
#include "core/mivoVector4.h"

#include "core/mivoQuaternion.h"
#include "tests/support/mivoMathExpect.h"

#include <functional>
#include <limits>
#include <sstream>

namespace
{
// New vectors get w = 1; in-place operations keep w.
TEST(Vector4Test, OperationTable)
{
    struct Case
    {
        const char* name;
        std::function<mivoVector4()> compute;
        mivoVector4 expected;
    };
    // A w of 9 tells the cases apart: a fresh sum must show 1 and an in-place sum 9, whereas
    // adding w as well would give 18.
    const mivoVector4 a(1, 2, 3, 9);
    const mivoVector4 b(1, 1, 1, 9);
    const Case cases[] = {
        {"default", [] { return mivoVector4(); }, {0, 0, 0, 1}},
        {"sum", [&] { return a + b; }, {2, 3, 4, 1}},
        {"sum in place",
         [&]
         {
             mivoVector4 v = a;
             v += b;
             return v;
         },
         {2, 3, 4, 9}},
        {"difference", [&] { return a - b; }, {0, 1, 2, 1}},
        {"difference in place",
         [&]
         {
             mivoVector4 v = a;
             v -= b;
             return v;
         },
         {0, 1, 2, 9}},
        {"times", [&] { return a * 2.0f; }, {2, 4, 6, 1}},
        {"times in place",
         [&]
         {
             mivoVector4 v = a;
             v *= 2.0f;
             return v;
         },
         {2, 4, 6, 9}},
        {"divided", [&] { return a / 4.0f; }, {0.25f, 0.5f, 0.75f, 1}},
        {"divided in place",
         [&]
         {
             mivoVector4 v = a;
             v /= 4.0f;
             return v;
         },
         {0.25f, 0.5f, 0.75f, 9}},
        {"cross",
         [] {
             return mivoVector4(1, 0, 0, 5).cross({0, 1, 0, 5});
         },
         {0, 0, 1, 1}},
        {"cross of general vectors",
         [&] {
             // 2*6 - 3*5 = -3, 3*4 - 1*6 = 6 and 1*5 - 2*4 = -3.
             return a.cross({4, 5, 6, 0});
         },
         {-3, 6, -3, 1}},
        {"normalized keeps w", [] { return mivoVector4(3, 0, 4, 7).normalized(); }, {0.6f, 0, 0.8f, 7}},
        {"normalized zero is unchanged", [] { return mivoVector4(0, 0, 0, 5).normalized(); }, {0, 0, 0, 5}},
        {"normalize keeps w",
         []
         {
             mivoVector4 v(0, -5, 0, 3);
             v.normalize();
             return v;
         },
         {0, -1, 0, 3}},
        {"normalize zero is unchanged",
         []
         {
             // Dividing by a length of zero would give NaN, so such a vector has to come back as
             // it was.
             mivoVector4 v(0, 0, 0, 5);
             v.normalize();
             return v;
         },
         {0, 0, 0, 5}},
        {"normalizePlane scales d too",
         []
         {
             // 2z - 6 = 0 and z - 3 = 0 are the same plane; scaling the normal without w would
             // move it.
             mivoVector4 v(0, 0, 2, -6);
             v.normalizePlane();
             return v;
         },
         {0, 0, 1, -3}},
        {"normalizePlane of a zero normal is unchanged",
         []
         {
             // The -6 does not count towards the length, so this still is a zero normal.
             mivoVector4 v(0, 0, 0, -6);
             v.normalizePlane();
             return v;
         },
         {0, 0, 0, -6}},
        {"maximum over all four, ties to a",
         []
         {
             mivoVector4 v;
             v.setMaximum({1, 5, 0, 1}, {2, 4, -0.0f, 3});
             return v;
         },
         {2, 5, 0, 3}},
        {"minimum over all four",
         []
         {
             // Here w takes part like the others: the smaller of 1 and 3 is 1.
             mivoVector4 v;
             v.setMinimum({1, 5, 0, 1}, {2, 4, -1, 3});
             return v;
         },
         {1, 4, -1, 1}},
        {"set",
         []
         {
             mivoVector4 v;
             v.set(4, 3, 2, 1);
             return v;
         },
         {4, 3, 2, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A tolerance of zero demands exact results.
        expectVectorNear(c.compute(), c.expected, 0.0f);
    }
    // 1 + 2 + 3; the two w of 9 would add 81.
    EXPECT_EQ(a.dot(b), 6.0f);
    EXPECT_EQ(mivoVector4(3, 0, 4, 100).length(), 5.0f);
}

TEST(Vector4Test, NotANumberLengthLeavesTheVector)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const mivoVector4 v = mivoVector4(nan, 1, 2, 3).normalized();
    // NaN is the one value that differs from itself.
    EXPECT_TRUE(v.x != v.x);
    EXPECT_EQ(v.y, 1.0f);
    EXPECT_EQ(v.z, 2.0f);
    mivoVector4 m;
    // Comparisons with NaN are false, so x and z keep the value of the first operand, while y
    // still takes the larger 2.
    m.setMaximum({1, 1, 1, 1}, {nan, 2, nan, 0});
    expectVectorNear(m, {1, 2, 1, 1}, 0.0f);
}

TEST(Vector4Test, IndexOutsideTheComponentsReachesScratch)
{
    mivoVector4 v(1, 2, 3, 4);
    for (unsigned i = 0; i < 4; ++i)
        EXPECT_EQ(v[i], static_cast<float>(i + 1));
    v[2] = 30.0f;
    // Indices from 4 up share one scratch float, so these two writes miss the vector and the
    // second replaces the first.
    v[4] = 50.0f;
    v[1000] = 60.0f;
    expectVectorNear(v, {1, 2, 30, 4}, 0.0f);
    EXPECT_EQ(&v[4], &v[7]);
    const mivoVector4& constant = v;
    EXPECT_EQ(constant[3], 4.0f);
}

TEST(Vector4Test, WriteSeparatesWithBlanks)
{
    std::ostringstream out;
    writeVector4(out, {1.5f, -2, 0, 1});
    // The blanks stand between the numbers; none follows the last.
    EXPECT_EQ(out.str(), "1.5 -2 0 1");
}

TEST(QuaternionTest, Normalized)
{
    struct Case
    {
        mivoQuaternion q;
        mivoQuaternion expected;
    };
    // Unlike the vector, a zero quaternion becomes the identity. (2, 2, 2, 2) has length 4 because
    // w counts, hence the halves.
    const Case cases[] = {
        {{0, 0, 0, 0}, {0, 0, 0, 1}},
        {{0, 0, 0, 2}, {0, 0, 0, 1}},
        {{0, 3, 0, 4}, {0, 0.6f, 0, 0.8f}},
        {{2, 2, 2, 2}, {0.5f, 0.5f, 0.5f, 0.5f}},
    };
    for (const Case& c : cases)
    {
        const mivoQuaternion n = c.q.normalized();
        EXPECT_EQ(n.x, c.expected.x);
        EXPECT_EQ(n.y, c.expected.y);
        EXPECT_EQ(n.z, c.expected.z);
        EXPECT_EQ(n.w, c.expected.w);
    }
    EXPECT_EQ(mivoQuaternion::identity.w, 1.0f);
    EXPECT_EQ(mivoQuaternion::identity.x, 0.0f);
}
} // namespace
